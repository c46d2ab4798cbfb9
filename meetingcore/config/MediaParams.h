// Media records the room pushes or the user sets for overlays: the on-screen text on video and
// the default parameters of mixed audio and video.
#pragma once

#include <cstdint>

struct OSDSetting
{
    int32_t nPos = 0;
    int32_t nSize = 0;
    uint32_t dwColor = 0;
};

struct VideoOSDParam
{
    OSDSetting DateTime;
    OSDSetting UserName;
};

struct AudioMixParam
{
    int32_t nEncoderID = 8;
    int32_t nFecType = 0;
};

struct VideoMixParam
{
    int32_t nWidth = 320;
    int32_t nHeight = 240;
    int32_t nFrameRate = 10;
    int32_t nEncoderID = 3;
    int32_t nEncoderMode = 1;
    int32_t nBitrate = 64000;
    int32_t nVBRQuality = 80;
    int32_t nKeyFrameInterval = 10;
};
