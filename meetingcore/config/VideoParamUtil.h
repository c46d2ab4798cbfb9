// The four standard camera sizes with their frame rates and bitrates, and the functions that
// bring a video parameter record in line with them.
#pragma once

#include "meetingcore/config/DeviceParams.h"

#include <cstdint>

struct VideoDefaultParam
{
    uint32_t width;
    uint32_t height;
    char name[32];
    uint32_t frameRate;
    uint32_t bitrate; // bit/s
};

namespace VideoParamUtil {

int GetParamsCount();
const VideoDefaultParam* GetParamsTable();
// Null for an index outside the table: indexes reach here from rooms and devices.
const VideoDefaultParam* GetDefaultParams(int index);
// Landscape (width >= height) unless vertical, then portrait.
VideoParam& AdjustSize(VideoParam& param, bool vertical);
// The size of the largest row whose width does not exceed the record's; frame rate and
// bitrate stay.
VideoParam& MatchDefaultSize(VideoParam& param);
// 10000 bit/s per frame per second at 320 x 240, doubling each time the pixel count triples.
uint32_t CalcBitrate(uint32_t width, uint32_t height, uint32_t frameRate);

} // namespace VideoParamUtil
