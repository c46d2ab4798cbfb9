// The capture and encoder parameter record of a video device, shared by the device, its capture
// objects, the encoder and the media sessions' parameter adaptation.
#pragma once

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

struct Video_Encoder_Param
{
    int32_t nEncoderID = 3; // H.264
    int32_t nEncoderMode = 1;
    int32_t nFrameRate = 15;
    int32_t nVBRQuality = 80;
    int32_t nQuality = 100;
    int32_t nBitRate = 256000; // bit/s
    int32_t nKeyFrameInterval = 15;
    int32_t nSliceMaxSize = 0;
    int32_t nSpeedLevel = 0;
    int32_t nRotation = 0;
};

struct Video_CapEnc_Param
{
    int32_t nProfile = 0;
    Video_Capture_Param capParam;
    Video_Encoder_Param encParam;
};
