// The capture and encoder parameter record of a video device, shared by the device, its capture
// objects, the encoder and the media sessions' parameter adaptation.
#pragma once

#include "WVideo/VideoEncoderParam.h"

#include <cstdint>

struct Video_Capture_Param
{
    int32_t nCapDevIndex = 0;
    int32_t nWidth = 320;
    int32_t nHeight = 240;
    int32_t nFrameRate = 15;
    int32_t nVideoInputIndex = 0;
    int32_t nVideoStandand = 1;
    uint8_t bVideoDenoise = 1;
    uint8_t bVFlip = 0;
    int32_t nVideoCsp = 9;
};

struct Video_CapEnc_Param
{
    int32_t nProfile = 0;
    Video_Capture_Param capParam;
    // H.264 in average-bitrate mode, 15 frames a second, 256 kbit/s, a key frame every 15.
    Video_Encoder_Param encParam{3, 1, 15, 80, 100, 256000, 15, 0, 0, 0};
};
