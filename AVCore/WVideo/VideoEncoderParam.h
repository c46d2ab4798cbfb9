// The encoder parameter record: what the codec layer encodes with, and the encoder part of a
// video device's parameters. One definition for both, so that a device's record reaches the
// processor as it is.
#pragma once

#include <cstdint>

struct Video_Encoder_Param
{
    int32_t nEncoderID;        // requested codec
    int32_t nEncoderMode;      // 0 rate factor, 1 average bitrate, 2 constant QP + correction
    int32_t nFrameRate;        // frames per second
    int32_t nVBRQuality;       // 0-100, modes 0 and 2
    int32_t nQuality;          // carried only
    int32_t nBitRate;          // bits per second
    int32_t nKeyFrameInterval; // frames
    int32_t nSliceMaxSize;     // bytes, 0 = no limit
    int32_t nSpeedLevel;       // 1-10
    int32_t nRotation;         // 0, 90, 180, 270
};
