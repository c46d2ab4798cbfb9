/*
 * Checks the table of default video sizes and the helpers around it: the bitrate formula, picking
 * a row by width and turning a size upright or flat. The tests use static functions and keep no
 * state between them. The size helpers change the VideoParam passed in, so inputs are set first
 * and the same object is inspected afterwards.
 */
#include "meetingcore/config/VideoParamUtil.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(VideoParamUtil, TableIsExact)
{
    struct Row
    {
        uint32_t width, height;
        const char* name;
        uint32_t frameRate, bitrate;
    };
    const Row expected[] = {
        {352, 288, "352 * 288", 10, 119144},
        {640, 480, "640 * 480", 20, 479609},
        {1280, 720, "1280 * 720", 30, 1438827},
        {1920, 1080, "1920 * 1080", 30, 2400000},
    };
    ASSERT_EQ(VideoParamUtil::GetParamsCount(), 4);
    const VideoDefaultParam* table = VideoParamUtil::GetParamsTable();
    for (int i = 0; i < 4; ++i)
    {
        const VideoDefaultParam* row = VideoParamUtil::GetDefaultParams(i);
        ASSERT_EQ(row, &table[i]);
        EXPECT_EQ(row->width, expected[i].width);
        EXPECT_EQ(row->height, expected[i].height);
        EXPECT_STREQ(row->name, expected[i].name);
        EXPECT_EQ(row->frameRate, expected[i].frameRate);
        EXPECT_EQ(row->bitrate, expected[i].bitrate) << i;
    }
    // 320 x 240 is the formula's unit; 960 x 720 is one tripling.
    EXPECT_EQ(VideoParamUtil::CalcBitrate(320, 240, 1), 10000u);
    EXPECT_EQ(VideoParamUtil::CalcBitrate(960, 720, 1), 40000u);
}

TEST(VideoParamUtil, IndexOutsideTheTableIsRefused)
{
    EXPECT_EQ(VideoParamUtil::GetDefaultParams(-1), nullptr);
    EXPECT_EQ(VideoParamUtil::GetDefaultParams(4), nullptr);
}

// Width alone picks the widest row that still fits, so 1279 stays on 640; widths under 352,
// negative ones too, take row 0. The height of 1 shows that height plays no part, and rate and
// bitrate must survive.
TEST(VideoParamUtil, MatchDefaultSize)
{
    const std::pair<int32_t, int> cases[] = {{100, 0},  {352, 0},  {639, 0},  {640, 1},  {1279, 1},
                                             {1280, 2}, {1919, 2}, {1920, 3}, {4000, 3}, {-5, 0}};
    for (auto [width, row] : cases)
    {
        VideoParam param;
        param.nWidth = width;
        param.nHeigth = 1;
        param.nFrameRate = 7;
        param.nBitrate = 1234;
        VideoParamUtil::MatchDefaultSize(param);
        const VideoDefaultParam* expected = VideoParamUtil::GetDefaultParams(row);
        EXPECT_EQ(param.nWidth, static_cast<int32_t>(expected->width)) << width;
        EXPECT_EQ(param.nHeigth, static_cast<int32_t>(expected->height)) << width;
        EXPECT_EQ(param.nFrameRate, 7);
        EXPECT_EQ(param.nBitrate, 1234);
    }
}

// The sides are swapped only when they disagree with the wanted orientation. A square fits both
// and stays, and the returned reference is the argument itself.
TEST(VideoParamUtil, AdjustSize)
{
    struct Case
    {
        int32_t w, h;
        bool vertical;
        int32_t outW, outH;
    };
    const Case cases[] = {{480, 640, false, 640, 480}, {640, 480, true, 480, 640},
                          {640, 480, false, 640, 480}, {480, 640, true, 480, 640},
                          {500, 500, false, 500, 500}, {500, 500, true, 500, 500}};
    for (const Case& c : cases)
    {
        VideoParam param;
        param.nWidth = c.w;
        param.nHeigth = c.h;
        VideoParam& same = VideoParamUtil::AdjustSize(param, c.vertical);
        EXPECT_EQ(&same, &param);
        EXPECT_EQ(param.nWidth, c.outW);
        EXPECT_EQ(param.nHeigth, c.outH);
    }
}
