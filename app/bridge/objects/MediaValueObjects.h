// Media facts from the core for the windows: the audio device's playback data format, field for
// field as the core's WaveFormatEx, and the media processor's packet-loss rates (percent) over
// the streams this client sends (up) and receives (down). A new object holds zeros.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QtGlobal>

struct WaveFormatExObj : ValueObject
{
    quint16 wFormatTag = 0;
    quint16 nChannels = 0;
    quint32 nSamplesPerSec = 0;
    quint32 nAvgBytesPerSec = 0;
    quint16 nBlockAlign = 0;
    quint16 wBitsPerSample = 0;
    quint16 cbSize = 0;
};

struct MultiavQosStateObj : ValueObject
{
    qint32 nUpMaxLostRate = 0;
    qint32 nUpMinLostRate = 0;
    qint32 nUpAvgLostRate = 0;
    qint32 nDownMaxLostRate = 0;
    qint32 nDownMinLostRate = 0;
    qint32 nDownAvgLostRate = 0;
};
