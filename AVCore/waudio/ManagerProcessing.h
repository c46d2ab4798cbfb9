// The audio manager's converters, energy filters and probe file, all guarded by its lock.
#pragma once

#include "waudio/AudioManagerBase.h"
#include "waudio/ProbeFile.h"
#include "waudiofilter/analysis/EnergyFilter.h"
#include "waudiofilter/conversion/AudioWaveFormatTrans.h"

namespace waudio {

struct CAudioManagerBase::Processing
{
    audio_filter::AudioWaveFormatTrans capTrans; // capture device format to echo canceller
    audio_filter::AudioWaveFormatTrans playTrans; // application format to play device
    audio_filter::AudioWaveFormatTrans outTrans; // echo canceller to application format
    audio_filter::AudioWaveFormatTrans refTrans; // application format to echo canceller
    audio_filter::CEnergyFilter capEnergy;
    audio_filter::CEnergyFilter playEnergy;
    ProbeFile probe;
};

} // namespace waudio
