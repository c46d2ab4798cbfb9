#include "meetingcore/config/VideoParamUtil.h"

#include <cmath>
#include <utility>

namespace {

constexpr int g_paramsCount = 4;

struct ParamsTable
{
    VideoDefaultParam rows[g_paramsCount] = {
        {352, 288, "352 * 288", 10, 0},
        {640, 480, "640 * 480", 20, 0},
        {1280, 720, "1280 * 720", 30, 0},
        {1920, 1080, "1920 * 1080", 30, 0},
    };

    ParamsTable()
    {
        for (VideoDefaultParam& row : rows)
            row.bitrate = VideoParamUtil::CalcBitrate(row.width, row.height, row.frameRate);
    }
};

// Built on first use, so no caller sees the rows before their bitrates exist.
const ParamsTable& Table()
{
    static const ParamsTable table;
    return table;
}

} // namespace

namespace VideoParamUtil {

uint32_t CalcBitrate(uint32_t width, uint32_t height, uint32_t frameRate)
{
    const double pixels = static_cast<double>(width) * height;
    const double doublings = std::log10(pixels / 76800.0) / std::log10(3.0);
    const double bitrate = frameRate * 10000.0 * std::pow(2.0, doublings);
    // Truncation as the formula asks, but a result a rounding error below a whole number
    // (1920 x 1080 is exactly three triplings) must not lose that unit.
    return static_cast<uint32_t>(bitrate + 1e-6);
}

int GetParamsCount()
{
    return g_paramsCount;
}

const VideoDefaultParam* GetParamsTable()
{
    return Table().rows;
}

const VideoDefaultParam* GetDefaultParams(int index)
{
    if (index < 0 || index >= g_paramsCount)
        return nullptr;
    return &Table().rows[index];
}

VideoParam& AdjustSize(VideoParam& param, bool vertical)
{
    if (vertical ? param.nHeigth < param.nWidth : param.nWidth < param.nHeigth)
        std::swap(param.nWidth, param.nHeigth);
    return param;
}

VideoParam& MatchDefaultSize(VideoParam& param)
{
    const VideoDefaultParam* rows = Table().rows;
    const VideoDefaultParam* match = &rows[0];
    if (param.nWidth > static_cast<int32_t>(rows[0].width))
    {
        for (int i = g_paramsCount - 1; i >= 1; --i)
        {
            if (static_cast<int32_t>(rows[i].width) <= param.nWidth)
            {
                match = &rows[i];
                break;
            }
        }
    }
    param.nWidth = static_cast<int32_t>(match->width);
    param.nHeigth = static_cast<int32_t>(match->height);
    return param;
}

} // namespace VideoParamUtil
