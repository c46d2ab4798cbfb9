// The tile's video surface: the fake render manager paints its test pattern through the render
// target interface; moving the surface to another tile keeps the render, which then draws in the
// receiving tile; swapping exchanges places; destroying a tile while its render still notifies
// and paints touches nothing freed.
#include "TileFixture.h"

#include "UiTestImages.h"
#include "meeting/video/VideoSurfaceView.h"
#include "platform/ui/Geometry.h"
#include "uikit/buttons/TQImageButton.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace tiletest {
namespace {

class TileSurfaceTest : public TileTest
{
protected:
    void SetUp() override
    {
        TileTest::SetUp();
        window.resize(400, 300);
    }
    // A remote tile playing, its strip and labels off so that only the video shows.
    void Play(TQViewVideoItem& tile)
    {
        tile.setIsShowFunctionArea(false);
        tile.setIsHideUserName(true);
        Bring(tile, kRemote, 2);
        tile.updateViewArea();
    }
    // Waits until the surface holds a picture.
    void WaitForPicture(VideoSurfaceView& surface)
    {
        ASSERT_TRUE(ProcessMainThreadEventsUntil([&surface] { return !surface.LastPicture().isNull(); }));
    }

    QWidget window;
};

TEST_F(TileSurfaceTest, TheRenderPaintsThePatternIntoTheTile)
{
    TQViewVideoItem tile(QRectF(0, 0, 160, 120), &window, &clock);
    Play(tile);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(Remote().PaintPattern(tile.userRenderID()));
    WaitForPicture(*tile.view_VideoParent());
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_TRUE(tile.view_VideoParent()->GetSize(&w, &h));
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    const QImage shot = uitest::Grab(tile);
    EXPECT_EQ(shot.pixelColor(5, 60), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(155, 60), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(75, 60), QColor(Qt::green));
}

TEST_F(TileSurfaceTest, MovingTheSurfaceKeepsTheRenderDrawingInTheReceivingTile)
{
    TQViewVideoItem grid(QRectF(0, 150, 200, 150), &window, &clock);
    TQViewVideoItem single(QRectF(200, 0, 200, 150), &window, &clock);
    DelegateRecorder area;
    grid.setViewDelegate(&area);
    Play(grid);
    grid.lab_VideoInfo()->setText(QStringLiteral("512K 25F 640 * 360"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    VideoSurfaceView* surface = grid.view_VideoParent();
    const quint32 render = grid.userRenderID();
    components.log.Clear();

    single.setVideoViewWithOther(&grid);
    single.updateViewArea();
    EXPECT_EQ(single.view_VideoParent(), surface);
    EXPECT_EQ(single.videoRender(), grid.videoRender());
    EXPECT_EQ(single.userRenderID(), render);
    EXPECT_EQ(single.userID(), kRemote);
    EXPECT_EQ(single.state(), 2);
    EXPECT_EQ(single.getVideoInfo(), QStringLiteral("512K 25F 640 * 360"));
    EXPECT_EQ(single.viewDelegate(), &area);
    EXPECT_EQ(grid.viewDelegate(), nullptr);
    EXPECT_NE(grid.view_VideoParent(), surface);
    ASSERT_TRUE(Remote().PaintPattern(render));
    WaitForPicture(*surface);
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(single), qEnvironmentVariable("KES_UI_IMAGE_DIR"), QStringLiteral("moved-surface")));
    EXPECT_TRUE(CallsOf({"VideoRenderManager1.AddRender", "VideoRenderManager1.RemoveRender"}).empty())
        << "no render made again";
    EXPECT_TRUE(Requests().empty()) << "reception untouched";
    // Moving onto itself or from nothing changes nothing.
    single.setVideoViewWithOther(&single);
    single.setVideoViewWithOther(nullptr);
    EXPECT_EQ(single.view_VideoParent(), surface);
}

TEST_F(TileSurfaceTest, NotificationsFollowTheTileTheyAreHandedTo)
{
    TQViewVideoItem grid(QRectF(0, 0, 200, 150), nullptr, &clock);
    TQViewVideoItem single(QRectF(0, 0, 200, 150), nullptr, &clock);
    ASSERT_TRUE(grid.setUserVideo(kRemote, 0));
    ASSERT_TRUE(grid.startVideo());
    single.setVideoViewWithOther(&grid);
    single.setVideoInfoCallBackFromOther(&grid);
    Remote().SetState(RenderState{25, 512000, 0, 640, 360});
    Remote().StartRaising(grid.userRenderID(), 0, 1);
    Remote().WaitRaised();
    Drain();
    EXPECT_EQ(single.getVideoInfo(), QStringLiteral("512K 25F 640 * 360"));
    EXPECT_EQ(single.state(), 2);
    EXPECT_TRUE(grid.getVideoInfo().isEmpty());
}

TEST_F(TileSurfaceTest, SwappingExchangesIndexesFramesAndCoverLists)
{
    TQViewVideoItem a(QRectF(0, 0, 100, 100), &window, &clock);
    TQViewVideoItem b(QRectF(100, 0, 50, 50), &window, &clock);
    TQViewVideoItem c(QRectF(0, 0, 10, 10), &window, &clock);
    a.setIndex(0);
    b.setIndex(1);
    a.array_CoverItem().append(&b);
    a.array_CoverItem().append(&c);
    ASSERT_TRUE(a.setUserVideo(kRemote, 0));
    ASSERT_TRUE(a.startVideo());
    components.log.Clear();
    a.swapWithOther(&b);
    EXPECT_EQ(a.index(), 1);
    EXPECT_EQ(b.index(), 0);
    EXPECT_EQ(a.frame(), QRectF(100, 0, 50, 50));
    EXPECT_EQ(b.frame(), QRectF(0, 0, 100, 100));
    EXPECT_TRUE(a.array_CoverItem().isEmpty());
    // b now lies where a was; a reference to b itself becomes a reference to a.
    ASSERT_EQ(b.array_CoverItem().size(), 2);
    EXPECT_EQ(b.array_CoverItem()[0], &a);
    EXPECT_EQ(b.array_CoverItem()[1], &c);
    // The moved tile told its render its new place.
    EXPECT_EQ(CallsOf({"VideoRenderManager1.SetRenderPos"}),
              std::vector<std::string>{"VideoRenderManager1.SetRenderPos(1,0,0,50,50)"});
}

TEST_F(TileSurfaceTest, DestroyingATileWhileItsRenderNotifiesAndPaintsIsSafe)
{
    for (int round = 0; round < 20; ++round)
    {
        auto* tile = new TQViewVideoItem(QRectF(0, 0, 160, 120), &window, &clock);
        ASSERT_TRUE(tile->setUserVideo(kRemote, 0));
        ASSERT_TRUE(tile->startVideo());
        tile->setHiddenVideoInfo(false);
        Remote().SetState(RenderState{25, 512000, 0, 640, 360});
        const quint32 render = tile->userRenderID();
        Remote().StartRaising(render, 0, 200, true);
        // Some notifications and pictures are on their way to the main thread, others not yet
        // raised, when the tile goes.
        QCoreApplication::processEvents();
        delete tile;
        Remote().WaitRaised();
        Drain();
        EXPECT_FALSE(Remote().PaintPattern(render)) << "the render went with the tile";
        clock.Advance(5000);
    }
}

} // namespace
} // namespace tiletest

namespace tiletest {
namespace {

TEST(VideoSurfaceView, KeepsOnlyWholePicturesAndReportsItsSize)
{
    VideoSurfaceView surface;
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_FALSE(surface.GetSize(&w, &h)) << "no size before it is laid out";
    surface.resize(40, 30);
    QResizeEvent resized(QSize(40, 30), QSize());
    QCoreApplication::sendEvent(&surface, &resized);
    ASSERT_TRUE(surface.GetSize(&w, &h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    std::vector<uint8_t> bytes(4 * 4 * 2, 0x80);
    // Fewer bytes than the size says, no size, no bytes: dropped.
    surface.Present(bytes.data(), static_cast<uint32_t>(bytes.size() - 1), 4, 2);
    surface.Present(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 2);
    surface.Present(nullptr, 32, 4, 2);
    EXPECT_TRUE(surface.LastPicture().isNull());
    surface.Present(bytes.data(), static_cast<uint32_t>(bytes.size()), 4, 2);
    // A copy: the renderer's bytes change after the call.
    bytes.assign(bytes.size(), 0);
    const QImage kept = surface.LastPicture();
    ASSERT_EQ(kept.size(), QSize(4, 2));
    EXPECT_EQ(kept.pixelColor(3, 1), QColor(0x80, 0x80, 0x80));
    surface.ClearPicture();
    EXPECT_TRUE(surface.LastPicture().isNull());
}

// The surface rewrites its picture in place as frames arrive: a picture a paint (or any caller)
// still holds keeps the pixels it had, each size change makes a picture of the new size, and
// what shows is always the newest frame.
TEST(VideoSurfaceView, EachFrameReplacesThePictureWithoutTouchingOnesStillHeld)
{
    VideoSurfaceView surface;
    const auto frame = [](int width, int height, uint8_t shade) {
        return std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, shade);
    };
    const auto present = [&surface](const std::vector<uint8_t>& bytes, int width, int height) {
        surface.Present(bytes.data(), static_cast<uint32_t>(bytes.size()), width, height);
    };
    const auto shade = [](const QImage& picture) { return picture.pixelColor(picture.width() - 1, picture.height() - 1).red(); };

    present(frame(4, 2, 0x10), 4, 2);
    const QImage held = surface.LastPicture();
    present(frame(4, 2, 0x20), 4, 2);
    EXPECT_EQ(shade(held), 0x10) << "a held picture is never written over";
    EXPECT_EQ(shade(surface.LastPicture()), 0x20);

    // Nobody holds the picture between these frames: each is written over the last.
    struct Step
    {
        int width;
        int height;
        uint8_t shade;
    };
    for (const Step step : {Step{4, 2, 0x30}, Step{4, 2, 0x40}, Step{2, 4, 0x50}, Step{6, 3, 0x60}, Step{6, 3, 0x70}})
    {
        present(frame(step.width, step.height, step.shade), step.width, step.height);
        const QImage shown = surface.LastPicture();
        ASSERT_EQ(shown.size(), QSize(step.width, step.height));
        EXPECT_EQ(shade(shown), step.shade);
        EXPECT_EQ(shown.pixelColor(0, 0).red(), step.shade);
    }
    EXPECT_EQ(shade(held), 0x10);
}

TEST_F(TileSurfaceTest, AResizedTileKeepsItsLabelsAtTheTopAndItsStripAtTheBottom)
{
    TQViewVideoItem tile(QRectF(0, 0, 200, 150), &window, &clock);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRectF name = platform::ui::Frame(*tile.lab_UserName());
    tile.setFrame(QRectF(0, 0, 300, 250));
    QCoreApplication::processEvents();
    const QRectF moved = platform::ui::Frame(*tile.lab_UserName());
    EXPECT_EQ(moved.x(), name.x());
    EXPECT_EQ(moved.y(), name.y() + 100);
    EXPECT_EQ(platform::ui::Frame(*tile.imgView_FunctionArea()), QRectF(0, 0, 300, 24));
    EXPECT_EQ(platform::ui::Frame(*tile.btn_More()), QRectF(150, 0, 150, 24));
    EXPECT_EQ(platform::ui::Frame(*tile.view_VideoParent()), QRectF(0, 0, 300, 250));
    EXPECT_EQ(platform::ui::Frame(*tile.imgView_NoVideo_Logo()), QRectF(132, 107, 36, 36));
}

} // namespace
} // namespace tiletest
