// The meeting window's window state: how a received state is completed against the state in
// force, states held while full screen changes, and leaving full screen by Esc.
#include "FrameFixture.h"
#include "HeldFullScreen.h"
#include "QuietPanels.h"

#include "meeting/chat/TQViewChatCtrl.h"
#include "meeting/hosts/MeetingPanelHost.h"
#include "meeting/window/MainFrameHosts.h"
#include "meeting/hosts/MarkToolOrigin.h"
#include "platform/ui/FullScreenSwitch.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWidget>

namespace frametest {
namespace {

// Runs the meeting window against a full-screen switch whose changes stay open until a test ends
// them, so that the time between the start and the end of a change can be examined. Tests build
// states with State(), hand them to OnWndState or toggle full screen directly, end the change with
// held->Finish(), and then read the window's state. Taking a state and applying it to the widgets
// are separate steps. The second waits for the event loop, so checks on widgets or on changes
// started by a state come after Settle().
class WndStateTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_previous = platform::ui::SetFullScreenSwitch(held);
    }
    void TearDown() override
    {
        // The base tears down while the held switch is still installed, so a full-screen change
        // made on the way out does not reach the previous switch. That one goes back last.
        FrameTest::TearDown();
        platform::ui::SetFullScreenSwitch(m_previous);
    }
    static std::shared_ptr<RoomWndStateObj> State(qint32 mode, qint32 split, QList<quint8> full = {},
                                                  quint64 fullVideo = 0)
    {
        auto state = std::make_shared<RoomWndStateObj>();
        state->layoutMode = mode;
        state->splitArea->userData = split;
        state->fullArea->idSet = std::move(full);
        // Reads the stored set and not the parameter, which has been moved from by now.
        state->fullArea->style = state->fullArea->idSet.isEmpty() ? 0 : 1;
        // The type is set even when fullVideo is 0, so in these states it is dataID alone that
        // tells whether one video is full.
        state->fullDataBlock->dataType = DataBlockObj::kVideoDataType;
        state->fullDataBlock->dataID = fullVideo;
        return state;
    }
    // Runs the events already queued. It does not end a held full-screen change; that takes
    // held->Finish().
    static void Settle() { QCoreApplication::processEvents(); }
    qsizetype Count(const char* call) const { return journal->count(QLatin1String(call)); }

    std::shared_ptr<HeldFullScreen> held = std::make_shared<HeldFullScreen>();

private:
    std::shared_ptr<platform::ui::IFullScreenSwitch> m_previous;
};

// One case of completion: inForce is copied into the window, received and validFullMode go to
// OnWndState, and the remaining fields are what the window must then hold.
struct CompletionRow
{
    const char* name;
    std::shared_ptr<RoomWndStateObj> inForce;
    std::shared_ptr<RoomWndStateObj> received;
    // When false, the received full area is ignored but the received full video is still taken.
    // The first row has {1} in force and receives {2} with kRemote, and ends with {1} and kRemote.
    bool validFullMode;
    qint32 mode;
    qint32 split;
    QList<quint8> full;
    quint64 fullVideo;
};

TEST_F(WndStateTest, AReceivedStateIsCompletedAgainstTheStateInForce)
{
    constexpr quint64 kDeparted = 999;
    // A full area holding both 1 and 2 is reduced to one by the received layout: 3 leaves {2},
    // while 2 and 1 leave {1}. The split depends on the layout too: 0 in layout 3 becomes 4, and 9
    // in layout 1 becomes 0 unless a full area is set.
    const CompletionRow rows[] = {
        {"valid-full-mode NO keeps the local full area, takes the full video", State(2, 3, {1}),
         State(2, 3, {2}, kRemote), false, 2, 3, {1}, kRemote},
        {"valid-full-mode YES takes the sender's full area", State(2, 3, {1}), State(2, 3, {2}), true, 2, 3, {2}, 0},
        {"{1, 2} in the split layout loses the data area", State(2, 3), State(3, 4, {1, 2}), true, 3, 4, {2}, 0},
        {"{1, 2} in the train layout becomes the data area", State(3, 4), State(2, 3, {1, 2}), true, 2, 3, {1}, 0},
        {"{1, 2} in the standard layout becomes the data area", State(3, 4), State(1, 0, {1, 2}), true, 1, 0, {1},
         0},
        {"a split above the maximum keeps the local layout", State(2, 3), State(3, 25), true, 2, 3, {}, 0},
        {"the maximum split itself is taken", State(2, 3), State(3, 16), true, 3, 16, {}, 0},
        {"a departed user's full video is cleared", State(2, 3), State(2, 3, {}, kDeparted), true, 2, 3, {}, 0},
        {"a present user's full video stays", State(2, 3), State(2, 3, {}, kRemote), true, 2, 3, {}, kRemote},
        {"split 0 in the split layout becomes four", State(2, 3), State(3, 0), true, 3, 4, {}, 0},
        {"the standard layout without a full area uses the side column", State(2, 3), State(1, 9), true, 1, 0, {},
         0},
        {"the standard layout with a full area keeps its split", State(2, 3), State(1, 9, {2}), true, 1, 9, {2}, 0},
    };
    TQWndMainFrameCtrl& frame = Enter();
    // Sets the bound that two rows test from both sides: 16 is taken, while 25 is refused together
    // with its layout, so mode 2 and split 3 both stay.
    video->maxSplit = 16;
    for (const CompletionRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Overwrites the state in force without going through OnWndState, so a row does not start
        // from what the row before it left.
        frame.MainframeWndState()->copy(row.inForce);
        frame.OnWndState(row.received, row.validFullMode, true);
        // Read without Settle(), since completion is done when OnWndState returns. Settling here
        // could start a full-screen change for a row with a full area, and the states of later
        // rows would then be held instead of taken.
        const std::shared_ptr<RoomWndStateObj> state = frame.MainframeWndState();
        EXPECT_EQ(state->layoutMode, row.mode);
        EXPECT_EQ(state->splitArea->userData, row.split);
        EXPECT_EQ(state->fullArea->idSet, row.full);
        EXPECT_EQ(state->fullDataBlock->dataID, row.fullVideo);
        // Picks the rows where {1, 2} was cut down to one area. State() gave the received style 1,
        // so finding 0 shows that the cut also resets the style.
        if (row.full.size() == 1 && row.received->fullArea->idSet.size() == 2)
        {
            EXPECT_EQ(state->fullArea->style, 0);
        }
    }
}

TEST_F(WndStateTest, TheSingleLayoutProductShowsTheTrainLayoutWhateverIsReceived)
{
    // Has to come before Enter(), which brings the window up. The ASSERT below stops the test if
    // this setup does not give product type 1, as the loop would then test another product.
    Configure(true, 2, 0);
    TQWndMainFrameCtrl& frame = Enter();
    ASSERT_EQ(frame.productType(), 1);
    // The last state already has layout 2 but split 16, which shows that the split is forced to 3
    // as well as the layout.
    for (const auto& received : {State(3, 9), State(1, 0), State(2, 16)})
    {
        frame.OnWndState(received, true, true);
        EXPECT_EQ(frame.MainframeWndState()->layoutMode, 2);
        EXPECT_EQ(frame.MainframeWndState()->splitArea->userData, 3);
    }
}

TEST_F(WndStateTest, OnlyTheNewestStateHeldDuringATransitionIsApplied)
{
    TQWndMainFrameCtrl& frame = Enter();
    frame.willEnterOrExitFullScreen();
    ASSERT_TRUE(frame.isWorkingToFullScreen());
    // Drops what entering the room and starting the change recorded, so the counts below cover the
    // three held states alone.
    journal->clear();
    // The three states differ only in their split, so the final value tells which of them was
    // applied.
    frame.OnWndState(State(3, 4), true, true);
    frame.OnWndState(State(3, 9), true, true);
    frame.OnWndState(State(3, 16), true, true);
    EXPECT_EQ(frame.MainframeWndState()->layoutMode, 1) << "nothing is taken during the transition";
    EXPECT_EQ(Count("Window.onWndStateChanged(state)"), 0);
    // Reports the end of the change, and the held state is taken inside this call: the checks
    // below need no Settle(). A count of 1 shows that 4 and 9 were dropped and not replayed before
    // 16.
    held->Finish();
    EXPECT_FALSE(frame.isWorkingToFullScreen());
    EXPECT_TRUE(frame.isMainframeFullScreen());
    EXPECT_EQ(Count("Window.onWndStateChanged(state)"), 1);
    EXPECT_EQ(frame.MainframeWndState()->layoutMode, 3);
    EXPECT_EQ(frame.MainframeWndState()->splitArea->userData, 16);
}

TEST_F(WndStateTest, AFailedTransitionStillTakesTheHeldState)
{
    TQWndMainFrameCtrl& frame = Enter();
    frame.willEnterOrExitFullScreen();
    frame.OnWndState(State(3, 9), true, true);
    // The switch leaves the window as it was and reports DidFailToEnter. The held state must be
    // released on this path too, or it would wait for a change that is already over.
    held->Finish(false);
    EXPECT_FALSE(frame.isWorkingToFullScreen());
    EXPECT_FALSE(frame.isMainframeFullScreen());
    EXPECT_EQ(frame.MainframeWndState()->splitArea->userData, 9);
    // A later state is not overridden by the held one at the next transition.
    frame.OnWndState(State(3, 16), true, true);
    // If the state with split 9 were still kept from the failed change, finishing this one would
    // put 9 back over 16.
    frame.willEnterOrExitFullScreen();
    held->Finish();
    EXPECT_EQ(frame.MainframeWndState()->splitArea->userData, 16);
}

TEST_F(WndStateTest, AFullStateEntersFullScreenAndAnEmptyOneLeavesIt)
{
    TQWndMainFrameCtrl& frame = Enter();
    frame.OnWndState(State(2, 3, {2}), true, true);
    EXPECT_EQ(held->open(), 0u) << "applying waits for the event loop";
    Settle();
    // Finish() on an empty queue fails but returns only from itself, so the test has to stop here
    // if no change was started.
    ASSERT_EQ(held->open(), 1u);
    held->Finish();
    EXPECT_TRUE(frame.isMainframeFullScreen());
    EXPECT_TRUE(frame.toolbarItem_Chat()->isVisible()) << "the chat item is offered in full screen";
    frame.OnWndState(State(2, 3), true, true);
    Settle();
    ASSERT_EQ(held->open(), 1u);
    held->Finish();
    Settle();
    EXPECT_FALSE(frame.isMainframeFullScreen());
    EXPECT_FALSE(frame.toolbarItem_Chat()->isVisible());
}

TEST_F(WndStateTest, EscLeavesFullScreenAndAPresenterSendsTheClearedStateOnce)
{
    // The next test leaves this call out and expects no state to be sent.
    SetLocalRight(2, 2);
    TQWndMainFrameCtrl& frame = Enter();
    // Placed directly, so that the test itself starts the full-screen change. Full area, full
    // video and split all differ from their cleared values, which makes the clearing of each
    // visible below.
    frame.MainframeWndState()->copy(State(1, 9, {2}, kRemote));
    frame.willEnterOrExitFullScreen();
    held->Finish();
    ASSERT_TRUE(frame.isMainframeFullScreen());
    // Lets work queued by entering run before the journal is cleared, so that a send it causes is
    // not counted as the one from Esc.
    Settle();
    journal->clear();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.window(), &other);
    EXPECT_EQ(held->open(), 0u) << "other keys are ignored";
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.window(), &esc);
    ASSERT_EQ(held->open(), 1u);
    // Checked before Finish(): the flag drops at the key press, not when the change ends.
    EXPECT_FALSE(frame.isMaxSizeOnFullScreen());
    held->Finish();
    Settle();
    EXPECT_FALSE(frame.isMainframeFullScreen());
    const std::shared_ptr<RoomWndStateObj> state = frame.MainframeWndState();
    EXPECT_TRUE(state->fullArea->idSet.isEmpty());
    EXPECT_EQ(state->fullArea->style, 0);
    EXPECT_EQ(state->fullDataBlock->dataID, 0u);
    EXPECT_EQ(state->fullDataBlock->dataType, 0);
    // Split 9 stands in layout 1 only beside a full area. With that area cleared the split falls
    // to 0, the same result as in the completion table.
    EXPECT_EQ(state->splitArea->userData, 0);
    EXPECT_EQ(Count("Room.OnWndState(state)"), 1);
    EXPECT_EQ(held->open(), 0u) << "the cleared state does not switch again";
}

TEST_F(WndStateTest, ANonPresenterLeavingFullScreenSendsNothing)
{
    TQWndMainFrameCtrl& frame = Enter();
    frame.MainframeWndState()->copy(State(2, 3, {1}));
    frame.willEnterOrExitFullScreen();
    held->Finish();
    frame.keyDown(Qt::Key_Escape);
    held->Finish();
    Settle();
    EXPECT_TRUE(frame.MainframeWndState()->fullArea->idSet.isEmpty());
    // The journal is not cleared in this test, so a send made while entering full screen would
    // also be found here.
    EXPECT_EQ(Count("Room.OnWndState(state)"), 0);
}

TEST_F(WndStateTest, TheStateChoosesTheCentreLayoutThatHoldsThePanels)
{
    struct Row
    {
        const char* name;
        std::shared_ptr<RoomWndStateObj> state;
        bool lcr;
        bool lr;
    } rows[] = {
        {"train", State(2, 3), false, true},
        {"split", State(3, 9), false, true},
        {"standard", State(1, 0), true, false},
    };
    TQWndMainFrameCtrl& frame = Enter();
    // The rows share one window, which starts in layout 1. The first and the last row therefore
    // move the panels to the other centre layout, while the middle one must leave them where they
    // are.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        frame.OnWndState(row.state, true, true);
        Settle();
        EXPECT_EQ(frame.viewCtrl_LayoutForLCR()->view()->isVisible(), row.lcr);
        EXPECT_EQ(frame.viewCtrl_LayoutForLR()->view()->isVisible(), row.lr);
        // The participant list and the chat stay in the shown layout's left column.
        MeetingPaneLayout* shown = row.lcr ? frame.viewCtrl_LayoutForLCR() : frame.viewCtrl_LayoutForLR();
        EXPECT_EQ(frame.viewCtrl_MeetingUser()->view()->parentWidget(), shown->view_Left());
        EXPECT_EQ(frame.viewCtrl_Chat()->view()->parentWidget(), shown->view_Left());
    }
}

// A data area whose active and selected tab are of a type the test sets, noting what the window
// asks of it.
class TypedData final : public quiettest::QuietDataPanel
{
public:
    explicit TypedData(PanelJournal journal) : m_journal(std::move(journal)) {}
    void resetWBTopLeft() override { placeholder::Note(m_journal, "Data", "resetWBTopLeft"); }
    qint64 getActiveDataType() override { return type; }
    qint64 selectedItemType() override { return type; }

    // Returned for both the active and the selected tab. A test sets it before it applies a state;
    // in the rows below 1 is a whiteboard and 2 a shared desktop.
    qint64 type = 0;

private:
    PanelJournal m_journal;
};

// The window with the real chat panel and the typed data area, the palette's re-placement counted.
class FullWindowTest : public WndStateTest
{
protected:
    void SetUp() override
    {
        WndStateTest::SetUp();
        // The factory runs when a window is built, so it has to be set before Enter(). Each run
        // points video and data at the new window's panels.
        TQWndMainFrameCtrl::setPanelFactory(
            [this](TQVideoAreaWindow*)
            {
                MeetingPanelSet set = MakePlaceholderPanels(journal);
                auto recording = std::make_unique<RecordingVideo>(journal);
                // Taken before the move, because the panel set owns the object afterwards. The
                // pointer is good only as long as that window's panels live.
                video = recording.get();
                set.videoArea = std::move(recording);
                auto typed = std::make_unique<TypedData>(journal);
                data = typed.get();
                set.dataArea = std::move(typed);
                set.chat = std::make_unique<TQViewChatCtrl>(MakeMainFrameHost());
                return set;
            });
        // The callback captures the fixture and is registered under it, so TearDown removes it by
        // the same key before the fixture goes away.
        meeting::InstallMarkToolOriginReset(this, [this] { ++paletteResets; });
    }
    void TearDown() override
    {
        meeting::RemoveMarkToolOriginReset(this);
        WndStateTest::TearDown();
    }
    // Applies the received state and ends the full-screen change it starts, if any.
    void Apply(TQWndMainFrameCtrl& frame, const std::shared_ptr<RoomWndStateObj>& state)
    {
        // The first Settle() lets the state be applied, which may open a change. The loop ends
        // that change and any further one it opens, and the last Settle() runs what the end has
        // queued.
        frame.OnWndState(state, true, true);
        Settle();
        while (held->open() > 0)
            held->Finish();
        Settle();
    }
    bool ChatInPopOut(TQWndMainFrameCtrl& frame)
    {
        // Judged by the parent of the chat area, not by visibility: the area is already in the
        // pop-out while the pop-out is still closed.
        return frame.viewCtrl_Chat()->view_ChatArea()->parentWidget() == frame.wnd_ChatPopWindow();
    }

    TypedData* data = nullptr;
    int paletteResets = 0;
};

TEST_F(FullWindowTest, AFullPanelCoversTheMainFrameAreaAndTheChatMovesToThePopOut)
{
    struct Row
    {
        const char* name;
        std::shared_ptr<RoomWndStateObj> state;
        qint64 dataType;
        const char* cover; // the view laid over the main frame area
        // Both counts follow the data type and not the covering view: "one video" is covered by
        // Video, yet expects 1 because its type is 1, while the shared desktop expects 0.
        int resetWBTopLeft;
        int paletteResets;
    } rows[] = {
        {"the data area with a whiteboard", State(1, 0, {1}), 1, "Data", 1, 1},
        {"the data area with a shared desktop", State(1, 0, {1}), 2, "Data", 0, 0},
        {"one video", State(1, 0, {}, kRemote), 1, "Video", 1, 1},
        {"the video area", State(2, 3, {2}), 0, "Video", 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TQWndMainFrameCtrl& frame = Enter();
        // The first state, applied once the window is up, is not full.
        Settle();
        journal->clear();
        // Set after the first state has settled and before the full one is applied. data is the
        // panel made by this row's Enter().
        data->type = row.dataType;
        paletteResets = 0;
        Apply(frame, row.state);
        ASSERT_TRUE(frame.isMainframeFullScreen());
        QWidget* cover =
            std::string(row.cover) == "Data" ? data->view() : video->view_VideoWidgetArea();
        EXPECT_EQ(cover->parentWidget(), frame.window());
        EXPECT_EQ(cover->geometry(), frame.view_MainFrameArea()->geometry());
        EXPECT_TRUE(cover->isVisible());
        EXPECT_TRUE(ChatInPopOut(frame));
        EXPECT_EQ(Count("Data.resetWBTopLeft()"), row.resetWBTopLeft)
            << "once, after entering full screen";
        EXPECT_EQ(paletteResets, row.paletteResets);

        // The area follows the window's new size.
        frame.window()->resize(frame.window()->size() + QSize(40, 30));
        Settle();
        EXPECT_EQ(cover->geometry(), frame.view_MainFrameArea()->geometry());

        // Back: the chat area returns to its panel, and a whiteboard is put back in its corner.
        journal->clear();
        paletteResets = 0;
        // Same layout and split, but no full area and no full video, so the full view is the only
        // thing taken back.
        Apply(frame, State(row.state->layoutMode, row.state->splitArea->userData));
        EXPECT_FALSE(frame.isMainframeFullScreen());
        EXPECT_FALSE(ChatInPopOut(frame));
        EXPECT_EQ(frame.viewCtrl_Chat()->view_ChatArea()->parentWidget(),
                  frame.viewCtrl_Chat()->view());
        EXPECT_EQ(Count("Data.resetWBTopLeft()"), row.dataType == 1 ? 1 : 0);
        EXPECT_EQ(paletteResets, row.dataType == 1 ? 1 : 0);
        TQWndMainFrameCtrl::destroyMainFrame();
        // Settle() does not deliver deferred deletions when no event loop is running. Sending them
        // here keeps widgets left to deleteLater() from living on into the next row's window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FullWindowTest, TheChatItemOpensThePopOutWhoseMessagesCountAsSeen)
{
    TQWndMainFrameCtrl& frame = Enter();
    Apply(frame, State(1, 0, {1}));
    ASSERT_TRUE(frame.toolbarItem_Chat()->isVisible());
    auto msg = std::make_shared<ChatMsgInfoObj>();
    msg->msg = QStringLiteral("hello");
    frame.OnChatMsg(msg);
    // The same message object again: the notice counts deliveries, not distinct messages, hence 2.
    frame.OnChatMsg(msg);
    EXPECT_EQ(frame.toolbarItem_Chat()->int_Notice(), 2) << "the pop-out is closed";

    frame.onToolBarItemChange(frame.toolbarItem_Chat());
    EXPECT_TRUE(frame.wnd_ChatPopWindow()->isVisible());
    EXPECT_EQ(frame.toolbarItem_Chat()->int_Notice(), 0);
    EXPECT_EQ(frame.wnd_ChatPopWindow()->windowTitle(), Text("mainframeWnd_ChatWnd_Title"));
    EXPECT_EQ(frame.viewCtrl_Chat()->view_ChatArea()->geometry(),
              frame.wnd_ChatPopWindow()->rect());
    frame.OnChatMsg(msg);
    EXPECT_EQ(frame.toolbarItem_Chat()->int_Notice(), 0) << "the pop-out shows it";

    // Leaving the full area closes the pop-out with the chat area given back.
    Apply(frame, State(1, 0));
    EXPECT_FALSE(frame.wnd_ChatPopWindow()->isVisible());
    EXPECT_FALSE(ChatInPopOut(frame));
}

TEST_F(FullWindowTest, LeavingFullScreenScrollsTheMessageFieldToTheEndOfWhatIsTyped)
{
    TQWndMainFrameCtrl& frame = Enter();
    Settle();
    auto* chat = dynamic_cast<TQViewChatCtrl*>(frame.viewCtrl_Chat());
    ASSERT_NE(chat, nullptr);
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("line %1 of a message longer than the field").arg(i);
    chat->textView_Msg()->setPlainText(lines.join('\n'));
    QScrollBar* bar = chat->textView_Msg()->verticalScrollBar();
    bar->setValue(0);
    // With a maximum of 0 the last check would compare 0 with 0 and pass without any scrolling.
    ASSERT_GT(bar->maximum(), 0) << "the message is longer than the field";

    frame.willEnterOrExitFullScreen();
    held->Finish();
    Settle();
    ASSERT_TRUE(frame.isMainframeFullScreen());
    // Back to the top once in full screen, so that a scroll made on entering cannot satisfy the
    // check after leaving.
    bar->setValue(0);
    frame.willEnterOrExitFullScreen();
    held->Finish();
    Settle();
    ASSERT_FALSE(frame.isMainframeFullScreen());
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(FullWindowTest, TheUsersFullScreenSwitchReplacesThePalette)
{
    TQWndMainFrameCtrl& frame = Enter();
    frame.willEnterOrExitFullScreen();
    // Counted before Finish(), so the palette is placed again when the change starts. The data
    // type is still 0 here, with which the full video area above expects no reset: the user's own
    // switch does not depend on a whiteboard.
    EXPECT_EQ(paletteResets, 1);
    held->Finish();
    Settle();
    frame.willEnterOrExitFullScreen();
    EXPECT_EQ(paletteResets, 2);
    held->Finish();
    Settle();
}

} // namespace
} // namespace frametest
