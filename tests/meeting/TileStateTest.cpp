// The tile's stream states for the local and a remote user, with the reception requests the
// fake media processor saw; the own camera's loading time-out on the test clock; the figures;
// the views each state shows; the waiting tiles' indicators on one timer, on screen only; the name
// label; the participant record's receiving mark and the queries on it.
#include "TileFixture.h"

#include "bridge/objects/SettingsParamObjects.h"
#include "meeting/video/VideoSurfaceView.h"
#include "platform/ui/Geometry.h"
#include "uikit/windows/TQLoading.h"
#include "uikit/windows/TQWidgetView.h"

#include <QLabel>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace tiletest {
namespace {

// Drives single tiles through their stream states and checks four kinds of result: the state
// number, the requests recorded from the fake media processor, the figures text and which child
// views are hidden. A table test runs each action from a given state, and the tests after it take
// one rule at a time. Time moves only when a test advances the shared test clock, and render
// notifications count only once they have been raised and then drained on the main thread. Most
// tiles have no parent window, so the view checks read hidden flags, not what is on screen.
struct Transition
{
    const char* what;
    qint64 user;
    // State numbers as the rows use them: 0 empty, 1 loading, 2 playing, 3 paused, 4 stopped.
    qint32 from;
    std::function<bool(TQViewVideoItem&)> action;
    qint32 to;
    // An empty list means the action must make no reception request at all. The entry "*start"
    // stands for a start request whose render number is known only after the action has run.
    std::vector<std::string> requests;
};

// Each lambda has a type of its own, and the table test relies on that to recognise the kStop
// rows.
const auto kStart = [](TQViewVideoItem& t) { return t.startVideo(); };
const auto kPause = [](TQViewVideoItem& t) { return t.pauseVideo(); };
const auto kStop = [](TQViewVideoItem& t) { return t.stopVideo(); };
const auto kRemove = [](TQViewVideoItem& t) { return t.removeVideo(); };
// The three Keep actions change the tile but leave reception alone, so their rows expect no
// request, while kStop from state 2 expects one stop.
const auto kStopKeep = [](TQViewVideoItem& t) { return t.stopVideoWithOutStopRecvMedia(); };
const auto kRemoveKeep = [](TQViewVideoItem& t) { return t.removeVideoWithOutStopRecvMedia(); };
// From stopped this goes straight to playing, 4 to 2, where kPause from 4 goes through loading; a
// tile already loading stays at 1.
const auto kStartKeep = [](TQViewVideoItem& t) { return t.startVideoWithOutRecvMedia(); };

// The last number is the render's. A fixed 1 fits the first row only, and later starts use the
// "*start" entry.
const std::string kStartRemote = "MultiAVMP.StartRecvMedia(601,2,0,1)";
const std::string kStopRemote = "MultiAVMP.StopRecvMedia(601,2,0)";

TEST_F(TileTest, StateMachineWithTheReceptionRequests)
{
    // The remote render manager numbers its renders from 1, and each row starts a fresh tile;
    // the rows that start from a bound render start again and get the next number.
    const std::vector<Transition> rows = {
        {"remote start", kRemote, 0, kStart, 1, {kStartRemote}},
        {"remote pause", kRemote, 2, kPause, 3, {"MultiAVMP.PauseRecvMedia(601,2,0,true)"}},
        {"remote resume", kRemote, 3, kPause, 2, {"MultiAVMP.PauseRecvMedia(601,2,0,false)"}},
        {"remote stop", kRemote, 2, kStop, 4, {kStopRemote}},
        {"remote stop while loading", kRemote, 1, kStop, 4, {kStopRemote}},
        {"remote stop while paused", kRemote, 3, kStop, 4, {kStopRemote}},
        {"remote stop when stopped", kRemote, 4, kStop, 4, {}},
        {"remote pause when stopped restarts", kRemote, 4, kPause, 1, {"*start"}},
        {"remote start when playing", kRemote, 2, kStart, 2, {}},
        {"remote start when paused", kRemote, 3, kStart, 1, {kStopRemote, "*start"}},
        {"remote remove", kRemote, 2, kRemove, 0, {kStopRemote}},
        {"remote remove when stopped", kRemote, 4, kRemove, 0, {}},
        {"remote stop without reception", kRemote, 2, kStopKeep, 4, {}},
        {"remote remove without reception", kRemote, 2, kRemoveKeep, 0, {}},
        {"remote start without reception while loading", kRemote, 1, kStartKeep, 1, {}},
        {"remote start without reception when stopped", kRemote, 4, kStartKeep, 2, {}},
        {"local start", kLocal, 0, kStart, 1, {}},
        {"local pause stops", kLocal, 2, kPause, 4, {}},
        {"local pause when stopped restarts", kLocal, 4, kPause, 1, {}},
        {"local stop", kLocal, 2, kStop, 4, {}},
        {"local remove", kLocal, 2, kRemove, 0, {}},
        {"pause of an empty tile", kRemote, 0, kPause, 0, {}},
    };
    for (const Transition& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A fresh tile for each row, so no state, user or render carries over from the row before.
        TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
        Bring(tile, row.user, row.from);
        // Every row expects true, including those that change nothing, such as stopping a stopped
        // tile: true does not mean that a request was made.
        EXPECT_EQ(row.action(tile), true);
        EXPECT_EQ(tile.state(), row.to);
        std::vector<std::string> expected = row.requests;
        // The number is read from the tile after the action. For "remote start when paused" the
        // list becomes the stop followed by a start carrying the tile's new render number.
        for (std::string& request : expected)
            if (request == "*start")
                request = "MultiAVMP.StartRecvMedia(601,2,0," + std::to_string(tile.userRenderID()) + ")";
        // The whole list is compared, in order. Requests made by Bring on the way to the starting
        // state must not appear: "remote pause" expects the pause alone, not the start before it.
        EXPECT_EQ(Requests(), expected);
        // Removal must also clear the user. The row that pauses an empty tile ends at 0 as well
        // but removes nothing, so it is left out.
        if (row.to == 0 && row.from != 0)
        {
            EXPECT_EQ(tile.userID(), 0);
        }
        // target_type gives the type of the lambda held by the std::function, and typeid ignores
        // the const of kStop, so this picks the kStop rows only. Rows that reach 4 through kPause
        // or kStopKeep are not checked for a removed render.
        if (row.to == 4 && row.action.target_type() == typeid(kStop))
        {
            EXPECT_EQ(tile.userRenderID(), 0u) << "the render is removed";
        }
    }
}

TEST_F(TileTest, LocalPauseRestartsOnTheFirstCamera)
{
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
    ASSERT_TRUE(tile.setUserVideo(kLocal, 0));
    // The tile is put on camera 1 and into the stopped state by hand, without a start, so that the
    // pause below takes the restart path.
    tile.setMediaID(1);
    tile.setState(4);
    EXPECT_TRUE(tile.pauseVideo());
    // The restart drops the camera set above, 1, back to 0 and keeps the user.
    EXPECT_EQ(tile.mediaID(), 0);
    EXPECT_EQ(tile.userID(), kLocal);
    EXPECT_EQ(tile.state(), 1);
}

TEST_F(TileTest, StartBindsARenderAndForcesDisplayModeThree)
{
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
    ASSERT_TRUE(tile.setUserVideo(kRemote, 0));
    ASSERT_TRUE(tile.startVideo());
    EXPECT_EQ(CallsOf({"VideoRenderManager1.AddRender", "VideoRenderManager1.SetDisplayMode"}),
              (std::vector<std::string>{"VideoRenderManager1.AddRender(ptr,5,200,1)",
                                        "VideoRenderManager1.SetDisplayMode(1,3)"}));
    // The forced mode must reach the meeting's configuration as well as the render, so it is read
    // back through the adaptor.
    auto display = std::make_shared<AVParamObj>();
    ASSERT_TRUE(ConfConfigAdaptor(container.GetConfConfig()).ReadAVParam(display));
    EXPECT_EQ(display->nVideoDispMode, 3);
    EXPECT_EQ(tile.view_VideoParent()->BoundRenderID(), 1u);
    EXPECT_EQ(tile.isRecvVideo(), 1) << "the channel is marked received";
    EXPECT_TRUE(tile.stopVideo());
    EXPECT_EQ(tile.isRecvVideo(), 0);
    // The number removed must be the one AddRender gave out and the surface was bound to, here 1.
    EXPECT_EQ(CallsOf({"VideoRenderManager1.RemoveRender"}),
              std::vector<std::string>{"VideoRenderManager1.RemoveRender(1)"});
}

TEST_F(TileTest, StartFailsWithoutARenderManager)
{
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
    ASSERT_TRUE(tile.setUserVideo(kRemote, 0));
    // The meeting's render manager is out of the container's hands for the call only, so that
    // the container still releases it.
    IVideoRenderManager* const manager = std::exchange(container.m_pRemoteRenderManager, nullptr);
    // EXPECT and not ASSERT: an ASSERT that failed would return from the test before the manager
    // is put back.
    EXPECT_FALSE(tile.startVideo());
    container.m_pRemoteRenderManager = manager;
    EXPECT_EQ(tile.state(), 0);
    EXPECT_FALSE(tile.view_NoVideo()->isHidden());
    EXPECT_TRUE(Requests().empty());
}

TEST_F(TileTest, AUserMissingFromTheParticipantsClearsTheIds)
{
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
    ASSERT_TRUE(tile.setUserVideo(kRemote, 1));
    EXPECT_EQ(tile.audioID(), 9);
    EXPECT_EQ(tile.isHaveAudioData(), 1);
    EXPECT_EQ(tile.isHaveVideoData(), 1);
    // A failed lookup also wipes the ids of the user bound before it, so the tile does not go on
    // pointing at kRemote.
    EXPECT_FALSE(tile.setUserVideo(777, 1));
    EXPECT_EQ(tile.userID(), 0);
    EXPECT_EQ(tile.mediaID(), 0);
    EXPECT_EQ(tile.audioID(), 0);
    // Sets the unknown id directly, past the lookup in setUserVideo, so that the queries below run
    // with no participant record. They differ in their answer: -1 for the receiving mark and for
    // audio, 0 for video.
    tile.setUserID(777);
    EXPECT_EQ(tile.isRecvVideo(), -1);
    EXPECT_EQ(tile.isHaveVideoData(), 0);
    EXPECT_EQ(tile.isHaveAudioData(), -1);
    // Nothing is left to compare; the call only has to return when there is no record to mark.
    tile.modifyUserVideoRecvFlag(true);
}

TEST_F(TileTest, TheOwnCameraLoadsForTwoSecondsEvenWhenFramesComeEarlier)
{
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
    ASSERT_TRUE(tile.setUserVideo(kLocal, 0));
    ASSERT_TRUE(tile.startVideo());
    EXPECT_TRUE(tile.isLoadingTimerSet());
    EXPECT_FALSE(tile.imgView_NoVideo_Loading()->isHidden());
    LocalPreview().SetState(RenderState{25, 512000, 0, 640, 480});
    LocalPreview().StartRaising(tile.userRenderID(), 0, 3);
    // Wait first, then drain: a drain that ran before everything was raised could miss
    // notifications, and the check for state 1 would then prove nothing.
    LocalPreview().WaitRaised();
    Drain();
    EXPECT_EQ(tile.state(), 1) << "a grid tile of the own camera leaves loading only by the time-out";
    // The figures are filled, so the notifications did arrive and the tile stayed in loading in
    // spite of them.
    EXPECT_FALSE(tile.getVideoInfo().isEmpty());
    // Tests both sides of the limit: at 1999 ms still loading, at 1999 + 1 = 2000 ms playing.
    clock.Advance(1999);
    EXPECT_EQ(tile.state(), 1);
    clock.Advance(1);
    EXPECT_EQ(tile.state(), 2);
    EXPECT_FALSE(tile.isLoadingTimerSet());
    EXPECT_TRUE(tile.imgView_NoVideo_Loading()->isHidden());
    EXPECT_FALSE(tile.view_VideoData()->isHidden());
}

TEST_F(TileTest, WaitingTilesTurnTheirIndicatorsOnOneTimerAndOnlyOnScreen)
{
    // A screen of participants whose cameras send nothing: one wake-up a step for all of them.
    QWidget area;
    area.resize(640, 480);
    // Declared after area, so the tiles are destroyed first. In the other order the parent widget
    // would delete its children and the pointers would delete them again.
    std::vector<std::unique_ptr<TQViewVideoItem>> tiles;
    for (int i = 0; i < 4; ++i)
    {
        tiles.push_back(std::make_unique<TQViewVideoItem>(QRectF(0, 0, 320, 240), &area, &clock));
        ASSERT_TRUE(tiles.back()->setUserVideo(kRemote, 0));
        ASSERT_TRUE(tiles.back()->startVideo());
        ASSERT_EQ(tiles.back()->state(), 1);
    }
    EXPECT_EQ(TQLoading::SteppingOn(nullptr), 0) << "nothing on screen yet";
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // One indicator for each of the four loading tiles. Hiding the parent takes all of them off,
    // though the tiles themselves stay in state 1.
    EXPECT_EQ(TQLoading::SteppingOn(nullptr), 4);
    area.hide();
    EXPECT_EQ(TQLoading::SteppingOn(nullptr), 0);
    area.show();
    // Stopping one tile leaves 4 - 1 = 3 stepping; destroying the tiles must take the rest off
    // too.
    tiles.front()->stopVideo();
    EXPECT_EQ(TQLoading::SteppingOn(nullptr), 3);
    tiles.clear();
    EXPECT_EQ(TQLoading::SteppingOn(nullptr), 0);
}

TEST_F(TileTest, TheOwnCameraInTheSingleVideoTilePlaysAtTheFirstPicture)
{
    DelegateRecorder area;
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
    // This is the only difference from a grid tile: the delegate names this tile as the single
    // one. One notification then ends loading, and the clock is never advanced.
    area.single = &tile;
    tile.setViewDelegate(&area);
    ASSERT_TRUE(tile.setUserVideo(kLocal, 0));
    ASSERT_TRUE(tile.startVideo());
    LocalPreview().SetState(RenderState{25, 512000, 0, 640, 480});
    LocalPreview().StartRaising(tile.userRenderID(), 0, 1);
    LocalPreview().WaitRaised();
    Drain();
    EXPECT_EQ(tile.state(), 2);
}

TEST_F(TileTest, ARemoteTilePlaysAtTheFirstNotificationWithASize)
{
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
    ASSERT_TRUE(tile.setUserVideo(kRemote, 0));
    ASSERT_TRUE(tile.startVideo());
    // A width with a height of 0 does not count as a size, so the notification changes neither the
    // state nor the figures.
    Remote().SetState(RenderState{25, 512000, 0, 1920, 0});
    Remote().StartRaising(tile.userRenderID(), 0, 1);
    Remote().WaitRaised();
    Drain();
    EXPECT_EQ(tile.state(), 1) << "no size yet";
    EXPECT_TRUE(tile.getVideoInfo().isEmpty());
    Remote().SetState(RenderState{25, 512000, 0, 1920, 1080});
    Remote().StartRaising(tile.userRenderID(), 1, 1);
    Remote().WaitRaised();
    Drain();
    EXPECT_EQ(tile.state(), 2);
    // The render reports 1920 by 1080 and the text is expected to say 1280 * 720, while 640 by 360
    // appears unchanged in the refresh test. Bits per second are shown in thousands, 512000 as
    // 512K.
    EXPECT_EQ(tile.getVideoInfo(), QStringLiteral("512K 25F 1280 * 720"));
}

TEST_F(TileTest, TheFiguresOfTheOwnCameraShowTheConfiguredSize)
{
    auto param = std::make_shared<VideoParamObj>();
    ConfConfigAdaptor config(container.GetConfConfig());
    ASSERT_TRUE(config.ReadVideoParam(param, 0));
    // A size unlike the render's 320 by 240, so the text shows which of the two was used.
    param->nWidth = 600;
    param->nHeigth = 400;
    ASSERT_TRUE(config.WriteVideoParam(param, 0));
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
    ASSERT_TRUE(tile.setUserVideo(kLocal, 0));
    ASSERT_TRUE(tile.startVideo());
    LocalPreview().SetState(RenderState{15, 300999, 0, 320, 240});
    // Called directly, so no notification has to be raised or drained. The rate is cut, not
    // rounded: 300999 gives 300K.
    tile.videoDataCallback();
    // The configured capture size, not the render's.
    EXPECT_EQ(tile.getVideoInfo(), QStringLiteral("300K 15F 600 * 400"));
}

TEST_F(TileTest, TheFiguresRefreshEveryTwoSecondsUntilStopped)
{
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
    ASSERT_TRUE(tile.setUserVideo(kRemote, 0));
    ASSERT_TRUE(tile.startVideo());
    Remote().SetState(RenderState{25, 512000, 0, 640, 360});
    // Showing the figures fills them at once; the clock has not moved when the text is checked.
    tile.setHiddenVideoInfo(false);
    EXPECT_EQ(tile.getVideoInfo(), QStringLiteral("512K 25F 640 * 360"));
    EXPECT_FALSE(tile.lab_VideoInfo()->isHidden());
    Remote().SetState(RenderState{30, 1000000, 0, 320, 180});
    // One full interval: the changed render state appears only with this refresh.
    clock.Advance(2000);
    EXPECT_EQ(tile.getVideoInfo(), QStringLiteral("1000K 30F 320 * 180"));
    // The ids the timer was named after change, and the stop still ends it.
    tile.setUserID(kLocal);
    ASSERT_TRUE(tile.stopVideo());
    // Cleared after the stop, so any GetState found below would come from a timer still running.
    // The 10000 ms would hold five refreshes.
    components.log.Clear();
    clock.Advance(10000);
    EXPECT_TRUE(CallsOf({"VideoRenderManager1.GetState"}).empty());
}

struct Shown
{
    // The order matters: the table rows and ShownBy both fill these nine flags by position.
    bool noVideo, logo, loading, pause, video, surface, name, figures, strip;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument type and uses it in failure messages. A playing tile with
// everything on prints as "010011 111".
void PrintTo(const Shown& s, std::ostream* out)
{
    *out << s.noVideo << s.logo << s.loading << s.pause << s.video << s.surface << " " << s.name << s.figures
         << s.strip;
}

// Reads each widget's own hidden flag, which holds even though the tile is never shown. The flags
// are independent: in state 2 the logo counts as shown while view_NoVideo is hidden.
Shown ShownBy(TQViewVideoItem& tile)
{
    return {!tile.view_NoVideo()->isHidden(),    !tile.imgView_NoVideo_Logo()->isHidden(),
            !tile.imgView_NoVideo_Loading()->isHidden(), !tile.view_PauseVideo()->isHidden(),
            !tile.view_VideoData()->isHidden(),  !tile.view_VideoParent()->isHidden(),
            !tile.lab_UserName()->isHidden(),    !tile.lab_VideoInfo()->isHidden(),
            !tile.isFunctionHidden()};
}

// States 0 and 7 ignore the show flags, and state 4 shows the name and the strip but no figures.
// The first six flags depend on the state alone, so they match in both columns.
TEST_F(TileTest, WhatEachStateShows)
{
    // State, then what shows with every flag set to show, and with every flag set to hide.
    const std::vector<std::tuple<qint32, Shown, Shown>> rows = {
        {0, {1, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {1, {1, 0, 1, 0, 0, 0, 1, 1, 1}, {1, 0, 1, 0, 0, 0, 0, 0, 0}},
        {2, {0, 1, 0, 0, 1, 1, 1, 1, 1}, {0, 1, 0, 0, 1, 1, 0, 0, 0}},
        {3, {1, 1, 0, 1, 0, 0, 1, 1, 1}, {1, 1, 0, 1, 0, 0, 0, 0, 0}},
        {4, {1, 1, 0, 0, 0, 0, 1, 0, 1}, {1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {7, {1, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& [state, shown, hidden] : rows)
        for (bool show : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "state " << state << (show ? " shown" : " hidden"));
            TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
            ASSERT_TRUE(tile.setUserVideo(kRemote, 0));
            // Two setters take "hide" and the third takes "show", hence the negation on the first
            // two only.
            tile.setIsHideUserName(!show);
            tile.setIsHideVideoInfo(!show);
            tile.setIsShowFunctionArea(show);
            tile.setState(state);
            tile.updateViewArea();
            EXPECT_EQ(ShownBy(tile), show ? shown : hidden);
            // The figures flag of state 4 and both of an unknown state stay stored.
            if (show && (state == 4 || state == 7 || state == 0))
            {
                // The flag was set to false above, so true here means that entering or laying out
                // these states turned it on.
                EXPECT_TRUE(tile.isHideVideoInfo());
            }
        }
}

TEST_F(TileTest, ANewTileIsEmptyAndAFreedTileForgetsItsUser)
{
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
    EXPECT_EQ(tile.state(), 0);
    EXPECT_EQ(tile.index(), -1);
    EXPECT_EQ(ShownBy(tile), (Shown{1, 1, 0, 0, 0, 0, 0, 0, 0}));
    // A playing state without a user does not last: after the layout the tile is back at 0.
    tile.setState(2);
    tile.updateViewArea();
    EXPECT_EQ(tile.state(), 0) << "no user";
    EXPECT_EQ(tile.getMediaDataSink(), nullptr);
}

TEST_F(TileTest, TheNameLabelCountsCamerasFromOne)
{
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
    ASSERT_TRUE(tile.setUserVideo(kRemote, 1));
    // The second argument decides on the suffix: 2 adds the bracketed number, 1 leaves the bare
    // name, and 0 leaves the old text, name included.
    tile.setUserName(QStringLiteral("Ada"), 2);
    EXPECT_EQ(tile.lab_UserName()->text(), QStringLiteral("Ada [2]"));
    tile.setUserName(QStringLiteral("Bob"), 0);
    EXPECT_EQ(tile.lab_UserName()->text(), QStringLiteral("Ada [2]")) << "a count of 0 changes nothing";
    tile.setUserName(QStringLiteral("Bob"), 1);
    EXPECT_EQ(tile.lab_UserName()->text(), QStringLiteral("Bob"));
}

TEST_F(TileTest, TheInfoBackgroundFramesTheShownLabels)
{
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), nullptr, &clock);
    ASSERT_TRUE(tile.setUserVideo(kRemote, 0));
    tile.setUserName(QStringLiteral("A rather long participant name"), 1);
    // Shows the name and hides the figures, so the background has to frame the name alone.
    tile.setHiddenUserNameAndVideoInfo(false, true);
    const QRectF name = platform::ui::Frame(*tile.lab_UserName());
    const QRectF figures = platform::ui::Frame(*tile.lab_VideoInfo());
    const QRectF background = platform::ui::Frame(*tile.imgView_InfoBg());
    EXPECT_FALSE(tile.imgView_InfoBg()->isHidden());
    EXPECT_EQ(background.x(), 4);
    // The margin is 2 on each side, which makes the width the name's plus 4. The height comes from
    // the figures label plus 4, even though that label is hidden here.
    EXPECT_EQ(background.y(), name.y() - 2);
    EXPECT_EQ(background.height(), figures.height() + 4);
    EXPECT_EQ(background.width(), name.width() + 4);
    tile.setHiddenUserNameAndVideoInfo(true, true);
    EXPECT_TRUE(tile.imgView_InfoBg()->isHidden());
}

} // namespace
} // namespace tiletest
