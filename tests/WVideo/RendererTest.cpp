// The renderers on the headless render target: the factory, the view renderer's formats,
// conversion and presentation, and the renderers that accept everything.
#include "BgraReference.h"
#include "MediaTestUtil.h"
#include "VideoModuleFixture.h"
#include "WVideo/render/DecoderBuiltInRender.h"
#include "WVideo/render/HeadlessRenderTarget.h"
#include "WVideo/render/NullRender.h"
#include "WVideo/render/VideoRenderView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace wvideo_test;
using wvideo::CVideoRenderView;
using wvideo::HeadlessRenderTarget;
using wvideo::IRenderTarget;

namespace {

// Drives the renderers directly on the test's own thread, so the result of a draw can be checked
// as soon as the call returns. A test hands the view a headless target as its window, sets an
// input format built here, draws a picture and reads the target's counters and last picture back.
// The tests set both a window and an accepted format before they expect Draw to return 0; with no
// window or no picture it returns -1 and nothing is presented. Converted pictures are judged by
// PSNR against swscale, while BGRA input must arrive byte for byte.
BitmapInfoHeader RendererFormat(uint32_t compression, uint16_t bitCount, int32_t width, int32_t height)
{
    BitmapInfoHeader f{};
    f.biSize = sizeof(BitmapInfoHeader);
    f.biWidth = width;
    f.biHeight = height;
    f.biPlanes = compression == kFourCC_I420 ? 3 : 1;
    f.biBitCount = bitCount;
    f.biCompression = compression;
    // Unsigned arithmetic keeps odd sizes well defined: 64 x 48 at 12 bits gives 4608 bytes, while
    // 32768 x 32768 at 12 bits wraps to 0 before the division.
    f.biSizeImage = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * bitCount / 8;
    return f;
}

// The upcast comes before the type is erased, so the void pointer addresses the IRenderTarget part
// of the object whatever the layout of the class.
void* WindowOf(HeadlessRenderTarget& target)
{
    return static_cast<IRenderTarget*>(&target);
}

// Counts lines that contain the text, not occurrences within a line. Earlier lines count too, so
// clear the log before the calls to be measured.
size_t CountLines(const std::string& text)
{
    const std::vector<std::string> lines = LoggedLines();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

class RendererTest : public VideoModuleFixture
{
};

TEST_F(RendererTest, FactoryMakesTheRendererOfEachType)
{
    struct Case
    {
        int type;
        const char* kind;
    };
    // Types outside the two known ones, negative included, must still yield a usable object: the
    // factory falls back to the null renderer rather than returning a null pointer.
    for (const Case& c : {Case{0, "view"}, Case{1, "builtin"}, Case{2, "null"}, Case{3, "null"}, Case{-1, "null"}})
    {
        std::unique_ptr<wvideo::RenderBase> render(wvideo::CreateRender(c.type));
        ASSERT_NE(render, nullptr) << c.type;
        const std::string kind = dynamic_cast<CVideoRenderView*>(render.get())        ? "view"
                                 : dynamic_cast<wvideo::CDecoderBuiltInRender*>(render.get()) ? "builtin"
                                 : dynamic_cast<wvideo::CNullRender*>(render.get())           ? "null"
                                                                                             : "?";
        EXPECT_EQ(kind, c.kind) << c.type;
    }
}

TEST_F(RendererTest, BgraInputIsPresentedAsItIsWithoutAConverter)
{
    // The window is deliberately larger than the 16 x 8 picture: the target must receive the
    // picture's own size, not one scaled to the window.
    HeadlessRenderTarget target(320, 180);
    CVideoRenderView view;
    ASSERT_TRUE(view.Create(WindowOf(target)));
    EXPECT_EQ(target.Attaches(), 1u);
    ASSERT_TRUE(view.SetVideoFormat(RendererFormat(kFourCC_BGRA, 32, 16, 8)));
    EXPECT_FALSE(view.HasConverter());
    const std::vector<uint8_t> picture = MakePacked(16, 8, 4, 7);
    EXPECT_EQ(view.Draw(picture.data()), 0);
    ASSERT_EQ(target.Presents(), 1u) << "a picture shows when it is drawn, not one picture later";
    const HeadlessRenderTarget::Picture shown = target.LastPicture();
    EXPECT_EQ(shown.width, 16);
    EXPECT_EQ(shown.height, 8);
    EXPECT_EQ(shown.bgra, picture);
}

TEST_F(RendererTest, I420InputIsConvertedTopRowFirstAsSwscaleDoes)
{
    const int w = 64, h = 48;
    HeadlessRenderTarget target;
    CVideoRenderView view;
    view.Create(WindowOf(target));
    ASSERT_TRUE(view.SetVideoFormat(RendererFormat(kFourCC_I420, 12, w, h)));
    EXPECT_TRUE(view.HasConverter());
    EXPECT_EQ(view.OutputFormat().biCompression, kFourCC_BGRA);
    // Four bytes a pixel after conversion: 64 x 48 gives 12288, against 4608 for the I420 input.
    EXPECT_EQ(view.OutputFormat().biSizeImage, static_cast<uint32_t>(w * h * 4));
    for (int frame = 0; frame < 3; ++frame)
    {
        const std::vector<uint8_t> i420 = MakeI420(w, h, frame * 5);
        ASSERT_EQ(view.Draw(i420.data()), 0);
        ASSERT_EQ(target.Presents(), static_cast<uint64_t>(frame + 1));
        const std::vector<uint8_t> reference = SwscaleI420ToBgra(i420, w, h);
        EXPECT_GE(Psnr(target.LastPicture().bgra, reference), 33.0) << "frame " << frame;
    }
    // Upside down would still match a vertically symmetric picture: rows must differ in order.
    const std::vector<uint8_t> i420 = MakeI420(w, h, 0);
    std::vector<uint8_t> flipped = SwscaleI420ToBgra(i420, w, h);
    // Swaps row r with row h - 1 - r over the top half. Rows are 256 bytes here, so row 0 trades
    // places with row 47, which starts at byte 12032.
    for (int r = 0; r < h / 2; ++r)
        std::swap_ranges(flipped.begin() + r * w * 4, flipped.begin() + (r + 1) * w * 4,
                         flipped.begin() + (h - 1 - r) * w * 4);
    // The loop ended on another picture, so picture 0 is drawn again to match the one the flipped
    // reference was made from.
    view.Draw(i420.data());
    EXPECT_LT(Psnr(target.LastPicture().bgra, flipped), 25.0) << "not flipped";
}

TEST_F(RendererTest, SameFormatAgainChangesNothingAndBadFormatsAreRefused)
{
    HeadlessRenderTarget target;
    CVideoRenderView view;
    view.Create(WindowOf(target));
    const BitmapInfoHeader i420 = RendererFormat(kFourCC_I420, 12, 32, 16);
    // Drops what earlier steps logged, so the count below covers just the two calls that follow.
    ClearLoggedLines();
    ASSERT_TRUE(view.SetVideoFormat(i420));
    ASSERT_TRUE(view.SetVideoFormat(i420));
    EXPECT_EQ(CountLines("CVideoRenderMac: Set render video input format"), 1u) << "the second call returns at once";

    struct Case
    {
        const char* why;
        BitmapInfoHeader format;
    };
    // The 4 GiB case is chosen by its output: 32768 x 32768 x 4 is exactly 2^32, one more than a
    // 32-bit size can hold.
    const Case refused[] = {
        {"zero width", RendererFormat(kFourCC_I420, 12, 0, 16)},
        {"zero height", RendererFormat(kFourCC_I420, 12, 32, 0)},
        {"no converter takes it", RendererFormat(kFourCC_YUY2, 16, 32, 16)},
        {"a BGRA picture beyond 4 GiB", RendererFormat(kFourCC_I420, 12, 32768, 32768)},
        {"negative width", RendererFormat(kFourCC_I420, 12, -32, 16)},
    };
    // All cases run on the same view, so each refusal must leave the accepted 32 x 16 format in
    // place for the next one.
    for (const Case& c : refused)
    {
        EXPECT_FALSE(view.SetVideoFormat(c.format)) << c.why;
        EXPECT_EQ(view.InputFormat().biCompression, kFourCC_I420) << c.why << ": the previous format stays";
        EXPECT_EQ(view.InputFormat().biWidth, 32) << c.why;
    }
}

TEST_F(RendererTest, WindowRectangleComesFromTheTargetOnceAttached)
{
    HeadlessRenderTarget target(640, 360);
    HeadlessRenderTarget sizeless;
    CVideoRenderView view;
    // Four distinct values, so a write to the wrong field shows up.
    const WRect untouched{7, 8, 9, 10};
    WRect rect = untouched;
    view.GetWndRect(&rect);
    EXPECT_EQ(rect.right, 9) << "before Create the rectangle is left as it was";
    view.Create(WindowOf(sizeless));
    view.GetWndRect(&rect);
    EXPECT_EQ(rect.left, 7) << "a window without a size leaves it too";
    view.SetRenderWnd(WindowOf(target));
    view.GetWndRect(&rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 360);
    WRect draw = untouched;
    view.GetDrawRect(&draw);
    EXPECT_EQ(draw.right, 640);
    EXPECT_EQ(draw.bottom, 360);
    wvideo::VideoOrigin origin{5, 5};
    view.GetVideoOrg(&origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    // A null rectangle must be tolerated; returning without a crash is the whole check.
    view.GetWndRect(nullptr);
}

TEST_F(RendererTest, WindowChangeKeepsTheFormatAndMovesThePictures)
{
    const int w = 32, h = 16;
    // The view gets bare pointers to these targets, so they are declared before it and thereby
    // destroyed after it.
    HeadlessRenderTarget first;
    HeadlessRenderTarget second;
    CVideoRenderView view;
    view.Create(WindowOf(first));
    ASSERT_TRUE(view.SetVideoFormat(RendererFormat(kFourCC_I420, 12, w, h)));
    const std::vector<uint8_t> i420 = MakeI420(w, h, 1);
    view.Draw(i420.data());
    // No format is set after this call: the view must rebuild its converter from the format it
    // kept, or the next draw would show nothing in the second window.
    view.SetRenderWnd(WindowOf(second));
    EXPECT_EQ(first.Detaches(), 1u);
    EXPECT_EQ(second.Attaches(), 1u);
    EXPECT_EQ(view.InputFormat().biCompression, kFourCC_I420) << "rebuilt for the kept format";
    EXPECT_TRUE(view.HasConverter());
    view.Draw(i420.data());
    EXPECT_EQ(first.Presents(), 1u);
    ASSERT_EQ(second.Presents(), 1u);
    // The same input through the same conversion must give identical bytes, so no tolerance is
    // needed.
    EXPECT_EQ(second.LastPicture().bgra, first.LastPicture().bgra);
}

TEST_F(RendererTest, DrawWithoutWindowOrPictureShowsNothing)
{
    HeadlessRenderTarget target;
    CVideoRenderView view;
    ASSERT_TRUE(view.SetVideoFormat(RendererFormat(kFourCC_BGRA, 32, 4, 4)));
    // 4 x 4 pixels of 4 bytes: exactly the 64 bytes one picture takes.
    const std::vector<uint8_t> picture(64, 1);
    EXPECT_EQ(view.Draw(picture.data()), -1) << "no window yet";
    view.Create(WindowOf(target));
    // With window and format both in place, the missing picture is the one reason left for the -1
    // below.
    ASSERT_TRUE(view.SetVideoFormat(RendererFormat(kFourCC_BGRA, 32, 4, 4)));
    EXPECT_EQ(view.Draw(nullptr), -1);
    EXPECT_EQ(target.Presents(), 0u);
    view.Destroy();
    EXPECT_EQ(target.Detaches(), 1u);
    EXPECT_EQ(view.Draw(picture.data()), -1) << "destroyed: no window";
    EXPECT_EQ(target.Presents(), 0u);
}

TEST_F(RendererTest, NullAndBuiltInRenderersAcceptAnyFormat)
{
    wvideo::CNullRender null;
    wvideo::CDecoderBuiltInRender builtIn;
    // The middle format has no pixels and an odd bit depth, which shows that these renderers do
    // not validate what they are given.
    for (const BitmapInfoHeader& f : {RendererFormat(kFourCC_YUY2, 16, 8, 8), RendererFormat(0x12345678, 7, 0, 0),
                                      RendererFormat(kFourCC_I420, 12, 176, 144)})
    {
        EXPECT_TRUE(null.SetVideoFormat(f));
        EXPECT_TRUE(builtIn.SetVideoFormat(f));
        EXPECT_EQ(builtIn.InputFormat().biCompression, f.biCompression) << "kept";
    }
    EXPECT_TRUE(null.Create(nullptr));
    EXPECT_TRUE(builtIn.Create(nullptr));
    WRect rect{1, 2, 3, 4};
    builtIn.GetWndRect(&rect);
    builtIn.SetDisplayMode(2);
    EXPECT_EQ(rect.right, 3) << "no decoder: nothing asked, nothing changed";
}

} // namespace
