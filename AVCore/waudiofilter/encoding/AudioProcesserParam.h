// What an encode chain is created with: the codec and the two PCM formats it converts between.
#pragma once

#include "waudiofilter/conversion/WaveFormat.h"

#include <cstdint>

struct AudioProcesserParam
{
    uint8_t codecId;         // 0 PCM, 1 Opus, 2 G.722.1, 3 AMR-WB
    WaveFormatEx inFormat;   // the capture format
    WaveFormatEx encFormat;  // the encoder's format (chosen anew when auto-selecting)
};
