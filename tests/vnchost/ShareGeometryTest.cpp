/*
 * Pins down the arithmetic that turns a display size into a scale step and an aligned share
 * rectangle, the volume conversion in both directions, and the defaults of a fresh host
 * configuration.
 */
#include "vnchost/ShareGeometry.h"
#include "vnchost/VncHostConfig.h"

#include <gtest/gtest.h>

namespace vnchost
{
namespace
{

struct DisplayCase
{
    int32_t width, height;
    int32_t step;
    int32_t shareWidth, shareHeight;
};

TEST(ShareGeometry, ShareRectangleOfDisplay)
{
    // The step brings the picture within 1920x1080, then width is cut to a multiple of 16 and
    // height to one of 8: 1023x767 gives 1008x760. 5120x2880 takes step 4, although 3 would
    // already fit.
    const DisplayCase cases[] = {
        {2560, 1440, 2, 1280, 720},  {3840, 2160, 2, 1920, 1080}, {5120, 2880, 4, 1280, 720},
        {1920, 1080, 1, 1920, 1080}, {1366, 768, 1, 1360, 768},   {1920, 1200, 2, 960, 600},
        {1023, 767, 1, 1008, 760},
    };
    for (const DisplayCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(ScaleStep(c.width, c.height), c.step);
        EXPECT_EQ(ShareRectOfDisplay(c.width, c.height),
                  (ShareRect{0, 0, c.shareWidth, c.shareHeight}));
    }
}

TEST(ShareGeometry, ChosenRectangleIsRoundedDown)
{
    // All four values are rounded on their own, the first and third to 16, the others to 8: 1923
    // becomes 1920, 1085 becomes 1080.
    EXPECT_EQ(RoundShareRect({10, 7, 1923, 1085}), (ShareRect{0, 0, 1920, 1080}));
    EXPECT_EQ(RoundShareRect({31, 15, 47, 23}), (ShareRect{16, 8, 32, 16}));
}

TEST(ShareGeometry, VolumeConversions)
{
    struct Case
    {
        int32_t volume, percent, back;
    };
    // Volume runs from -10000 to 0, so -5000 is 50 percent. Values outside are clamped and come
    // back as the nearest end.
    const Case cases[] = {
        {-5000, 50, -5000}, {1000, 100, 0}, {-20000, 0, -10000}, {0, 100, 0}, {-10000, 0, -10000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(VolumeToPercent(c.volume), c.percent);
        EXPECT_EQ(PercentToVolume(VolumeToPercent(c.volume)), c.back);
    }
}

TEST(VncHostConfigRecord, RemoteInputIsOffUntilTheOwnerTurnsItOn)
{
    const VncHostConfig config;
    EXPECT_EQ(config.bAcceptKeyboardEvent, 0);
    EXPECT_EQ(config.bAcceptPointerEvent, 0);
    EXPECT_EQ(config.bAcceptClipboard, 1);
    EXPECT_EQ(config.bShareSound, 1);
    EXPECT_EQ(config.nShareMode, 0);
}

} // namespace
} // namespace vnchost
