// The meeting window's start-up (product type, layout item, run information) and its ways out
// (quit sheet, room closed, removal, lost session), on the real widgets.
#include "FrameFixture.h"

#include "bridge/objects/LoginParamObj.h"
#include "meeting/chat/TQViewChatCtrl.h"
#include "meeting/hosts/BoardHost.h"
#include "meeting/hosts/MeetingPanelHost.h"
#include "meeting/window/MainFrameHosts.h"
#include "meeting/window/MainFrameLink.h"
#include "shell/rooms/MeetingWindowLink.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"
#include "uikit/bars/TQWidgetToolBarItem.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace frametest {
namespace {

// Enters the meeting window and checks what it starts with, how it is left and what survives a
// reconnect. A test first sets whatever the window reads on entry, such as room configuration,
// user right or panel set, then drives the window through its buttons, the menu or callbacks such
// as OnSessionClosed. Effects are read from the panel journal, the stored defaults and the exit
// counter. Calls() empties the journal as it reads it, so a check sees only what happened since
// the previous read. Destroyed windows are left to deferred deletion, which the tests flush by
// hand where the widgets must really be gone.
struct ProductRow
{
    const char* name;
    bool video;
    int32_t mode;
    int32_t dataActive;
    uint8_t right;
    // From here on the row holds what is expected; the fields above, apart from the name, are what
    // is set before entry.
    qint32 productType;
    qint32 layoutMode;
    qint32 tab;
    qint32 split;
    bool layoutItem; // enabled and shown; otherwise disabled and hidden
};

// Product type 0 goes with the free layouts, 1 with mode 2 and 2 with video off. The layout item
// is offered only for type 0 and only to a user who is not a listener, so the listener row keeps
// type 0 and still loses the item.
TEST_F(FrameTest, TheProductTypeAndTheFirstStateFollowTheRoomConfiguration)
{
    // The video-off row shows which setting wins: mode 3 with active data 2 would give layout 3,
    // tab 2 and split 4, but without video it gives layout 1, tab 0 and split 0.
    const ProductRow rows[] = {
        {"free layouts, mode 1", true, 1, 0, 2, 0, 1, 0, 0, true},
        {"free layouts, mode 3", true, 3, 0, 2, 0, 3, 0, 4, true},
        // Adopting the first state turns split 0 into the default four in mode 3.
        {"mode 3 with a data tab", true, 3, 2, 2, 0, 3, 2, 4, true},
        {"train layout", true, 2, 0, 2, 1, 2, 0, 3, false},
        {"video off, whatever the mode", false, 3, 2, 2, 2, 1, 0, 0, false},
        {"a listener", true, 1, 0, 1, 0, 1, 0, 0, false},
    };
    for (const ProductRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Configuration and right come before Enter, since the window takes its product type and
        // first state from them as it starts.
        Configure(row.video, row.mode, row.dataActive);
        SetLocalRight(row.right);
        // The data area's tabs, the selected one where the configuration puts the active data.
        tabs->blocks = DataBlockObjList(row.tab + 1, std::make_shared<DataBlockObj>());
        // Positions count from zero: a row with tab 2 gets three blocks above, so that the
        // selected position exists.
        tabs->selectedPos = static_cast<quint64>(row.tab);
        TQWndMainFrameCtrl& frame = Enter();
        EXPECT_EQ(frame.productType(), row.productType);
        EXPECT_EQ(frame.MainframeWndState()->layoutMode, row.layoutMode);
        EXPECT_EQ(frame.MainframeWndState()->tabArea->userData, row.tab);
        EXPECT_EQ(frame.MainframeWndState()->splitArea->userData, row.split);
        EXPECT_EQ(frame.isListener(), row.right == 1);
        // For a row without the item this passes as soon as the item is either disabled or hidden;
        // the next check insists that it is hidden.
        EXPECT_EQ(frame.toolbarItem_WndLayout()->isEnabled() && frame.toolbarItem_WndLayout()->isVisible(),
                  row.layoutItem);
        EXPECT_EQ(frame.toolbarItem_WndLayout()->isVisible(), row.layoutItem);
        // The menu lives as long as the process and is shared by all rows, so its entry has to be
        // switched both ways as the windows change, not just left at its first value.
        EXPECT_EQ(Menu().menu(3)->actions().first()->isEnabled(), row.layoutItem);
        // Without this the next row would get the same window back from instance() and see the old
        // configuration. No event loop runs between rows, so the deferred deletion is carried out
        // by hand.
        TQWndMainFrameCtrl::destroyMainFrame();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FrameTest, StartingShowsTheLocalUserAndTheStatusBarLast)
{
    Configure(true, 1, 0);
    // The steps of Enter() are written out here because Enter() empties the journal at its end,
    // and the start-up calls are what this test reads.
    TQWndMainFrameCtrl* frame = TQWndMainFrameCtrl::instance();
    frame->initAction();
    frame->showTQWindow();
    QStringList calls = Calls();
    // The centre layout sizes the video area as it places it: not part of the order here.
    calls.removeAll(QStringLiteral("Video.viewDidResize()"));
    // Before showing: the settings window's camera; while showing: the texts; after: the
    // participant list gets the local user, the status bar starts last.
    ASSERT_GE(calls.size(), 4);
    EXPECT_EQ(calls.mid(0, 2), (QStringList{"SystemSet.initDefaultCarema()", "SystemSet.initVideoDeviceParam()"}));
    EXPECT_TRUE(calls.contains("User.OnUserEnter(501)"));
    EXPECT_LT(calls.indexOf("User.languageChanged()"), calls.indexOf("User.OnUserEnter(501)"));
    EXPECT_EQ(calls.last(), "Status.initStatusBar()");
    EXPECT_EQ(frame->window()->windowTitle(), Text("MainTitle"));
    EXPECT_TRUE(frame->window()->isVisible());
    EXPECT_NE(frame->meetingRoomActionAdaptor(), nullptr);

    // A second binding resets the first adaptor and replaces it.
    MeetingRoomStateAdaptor* first = frame->meetingRoomActionAdaptor();
    // The first adaptor is only compared by address from here on, not used, because the second
    // binding has taken it out of service.
    frame->initAction();
    EXPECT_NE(frame->meetingRoomActionAdaptor(), first);
}

TEST_F(FrameTest, RunInformationIsWrittenAfterEntryAndOverwrittenOnQuitting)
{
    auto login = std::make_shared<LoginParamObj>();
    login->strLoginAddrLink = QStringLiteral("tcp://front.example:1089");
    ConfDataContainerAdaptor* adaptor = ConfDataContainerAdaptor::getInstance();
    adaptor->setLoginParamToCache(login);
    auto room = std::make_shared<RoomInfoObj>();
    room->dwRoomID = 101;
    room->strRoomName = QStringLiteral("Weekly");
    room->strRoomNodeID = QStringLiteral("node-1");
    for (const char* address : {"tcp://10.0.0.1:1089", "tcp://10.0.0.2:1089"})
    {
        auto service = std::make_shared<RoomServiceInfoObj>();
        service->strSrvAddr = QLatin1String(address);
        room->lsService.append(service);
    }
    adaptor->addRoomListInfo({room});
    // The id and node id are those of the room just listed, which makes it the current room and
    // its name and addresses the ones written on entry.
    adaptor->setCurrentRoomInfo(101, QStringLiteral("node-1"));
    // The two numbers come back below as the stored user right 3 and data state 2.
    SetLocalRight(3, 2);

    TQWndMainFrameCtrl& frame = Enter();
    EXPECT_EQ(Default(shell::kConfigLastloginSrvAddr), "tcp://front.example:1089");
    EXPECT_EQ(Default(shell::kConfigRoomID), "101");
    EXPECT_EQ(Default(shell::kConfigRoomName), "Weekly");
    EXPECT_EQ(Default(shell::kConfigUserRight), "3");
    EXPECT_EQ(Default(shell::kConfigDataState), "2");
    // The two services joined with nothing between them.
    EXPECT_EQ(Default(shell::kConfigRoomSrvAddr), "tcp://10.0.0.1:1089tcp://10.0.0.2:1089");

    // Quitting the room this way hides the window and tells the panels, but does not end the
    // process; the exit counter stays at 0. Ending the process belongs to the quit sheet's
    // confirmation.
    frame.quitMeetingRoom();
    // The keys are overwritten, not removed: texts become a lone semicolon and numbers a zero, so
    // the name goes from Weekly to ; and the room id from 101 to 0.
    for (const char* key : {shell::kConfigRoomSrvAddr, shell::kConfigLastloginSrvAddr, shell::kConfigRoomName})
        EXPECT_EQ(Default(key), ";") << key;
    for (const char* key : {shell::kConfigUserRight, shell::kConfigRoomID, shell::kConfigDataState})
        EXPECT_EQ(Default(key), "0") << key;
    EXPECT_FALSE(frame.window()->isVisible());
    EXPECT_EQ(exits, 0);
    const QStringList calls = Calls();
    // Enter() left the journal empty, so the first five entries also prove that no other noted
    // call comes before the panels are destroyed, and in this order.
    EXPECT_EQ(calls.mid(0, 5), (QStringList{"User.destroy()", "Chat.destroy()", "Video.destroy()", "Status.destroy()",
                                            "Data.destroy()"}));
}

TEST_F(FrameTest, TheCloseButtonAsksFirstAndTheWindowStays)
{
    TQWndMainFrameCtrl& frame = Enter();
    // QWidget::close() returns false when the close event is refused, which is how the window
    // stays up while the sheet asks.
    EXPECT_FALSE(frame.window()->close());
    EXPECT_TRUE(frame.window()->isVisible());
    EXPECT_TRUE(frame.wnd_Quit()->isVisible());
    EXPECT_EQ(frame.lab_QuitMsg()->text(),
              Text("mainframeWnd_lab_QuitMsg").replace(QLatin1String("%@"), Text("ProductName")));
    // The menu's quit item while the sheet is up changes nothing.
    Menu().menuItem_Quit->trigger();
    EXPECT_TRUE(frame.wnd_Quit()->isVisible());
    frame.btn_NotQuit()->click();
    EXPECT_FALSE(frame.wnd_Quit()->isVisible());
    EXPECT_TRUE(frame.window()->isVisible());
    EXPECT_EQ(exits, 0);

    // The menu's quit item asks the same question.
    Menu().menuItem_Quit->trigger();
    EXPECT_TRUE(frame.wnd_Quit()->isVisible());
}

// Confirming the quit sheet leaves the room as quitting does and then ends the process: the
// core released first, then the exit seam.
TEST_F(FrameTest, ConfirmingTheQuitSheetLeavesTheRoomAndEndsTheProcess)
{
    TQWndMainFrameCtrl& frame = Enter();
    bool releasedBeforeExit = false;
    // This handler takes the place of the fixture's while it is in scope, so it has to count the
    // exit itself. The session manager is looked at inside the handler because only there can the
    // order of release and exit be seen; afterwards both have happened.
    platform::ui::ScopedTerminateHandler exit([&] {
        ++exits;
        releasedBeforeExit = container.m_pSessionManager == nullptr;
    });
    Menu().menuItem_Quit->trigger();
    ASSERT_TRUE(frame.wnd_Quit()->isVisible());
    frame.btn_Quit()->click();
    // The exit seam returns here instead of ending the process, so the window can still be
    // examined after the confirmation.
    EXPECT_FALSE(frame.wnd_Quit()->isVisible());
    EXPECT_FALSE(frame.window()->isVisible());
    EXPECT_EQ(Default(shell::kConfigRoomID), "0");
    EXPECT_EQ(Default(shell::kConfigRoomName), ";");
    EXPECT_EQ(Calls().mid(0, 5), (QStringList{"User.destroy()", "Chat.destroy()", "Video.destroy()", "Status.destroy()",
                                              "Data.destroy()"}));
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(releasedBeforeExit);
}

// A text missing from the shipped table shows as its key: nothing the window, its quit sheet,
// its alert or its tool bar shows may look like one.
TEST_F(FrameTest, NoTextShownIsAKeyOfTheStringTable)
{
    // A match needs a leading letter, at least one underscore and nothing but letters, digits and
    // underscores: mainframeWnd_btn_IKnow matches, a sentence with spaces or a single plain word
    // does not.
    const QRegularExpression keyShape(QStringLiteral("^[A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]+$"));
    TQWndMainFrameCtrl& frame = Enter();
    EXPECT_FALSE(frame.window()->close()); // the quit sheet
    // The click must be queued before the room is closed: the alert runs its own loop inside
    // OnCloseRoom, which returns only once the button is pressed. The zero timer fires within that
    // loop.
    AnswerAlertWhenShown(frame);
    frame.OnCloseRoom(0);
    QStringList texts{frame.window()->windowTitle()};
    // findChildren searches the whole tree and includes hidden widgets, so the alert's texts are
    // found although it has already been answered.
    for (QWidget* top : std::initializer_list<QWidget*>{frame.window(), frame.wnd_Quit(), frame.wnd_AlertMsg()})
    {
        for (QLabel* label : top->findChildren<QLabel*>())
            texts << label->text();
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
            texts << button->text();
    }
    // The tool bar items carry their text themselves and are asked directly; an item the window
    // does not have is skipped.
    for (TQWidgetToolBarItem* item : {frame.toolbarItem_Main(), frame.toolbarItem_Speak(), frame.toolbarItem_Share(),
                                      frame.toolbarItem_WhiteBoard(), frame.toolbarItem_Recording(),
                                      frame.toolbarItem_Chat(), frame.toolbarItem_WndLayout()})
        if (item)
            texts << item->str_Text();
    for (const QString& text : texts)
        EXPECT_FALSE(keyShape.match(text).hasMatch()) << text.toStdString();
}

TEST_F(FrameTest, AClosedRoomEndsTheProcessAndALaterSessionLossChangesNothing)
{
    TQWndMainFrameCtrl& frame = Enter();
    TQWndStartupRoomCtrl& startup = TQWndStartupRoomCtrl::instance();
    // The start-up window is put into a known state, not reconnecting and hidden, so that the
    // checks at the end can only fail through what OnSessionClosed does.
    startup.setIsReconnectModel(false);
    startup.window()->hide();
    AnswerAlertWhenShown(frame);
    frame.OnCloseRoom(0);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(frame.isRoomClosed());
    EXPECT_EQ(frame.lab_AlertMsg()->text(), Text("mainframeWnd_roomMsg_beClosed"));
    EXPECT_EQ(frame.btn_AlertOK()->text(), Text("Common_String_Ok"));
    // Reading the journal here also empties it, so the last check of the test covers the session
    // loss alone.
    EXPECT_TRUE(Calls().contains("Video.destroy()"));

    // Once the room is closed, a lost session must not start a reconnect: the window object stays,
    // the start-up window stays hidden and no panel is called a second time.
    frame.OnSessionClosed(7);
    EXPECT_TRUE(TQWndMainFrameCtrl::bExistInstance());
    EXPECT_FALSE(startup.isReconnectModel());
    EXPECT_FALSE(startup.window()->isVisible());
    EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(FrameTest, RemovalByAKnownUserEndsTheProcessAnUnknownIdDoesNot)
{
    RoomUserInfo remote;
    ASSERT_TRUE(container.m_userManager.GetUser(kRemote, remote));
    // The name contains both placeholder styles on purpose. A message built by formatting twice,
    // or with QString::arg after the name went in, would alter it.
    remote.strNickName = "Chair %1 %@";
    ASSERT_TRUE(container.m_userManager.ModifyUser(kRemote, remote));
    TQWndMainFrameCtrl& frame = Enter();

    // No user has this id, so no alert comes up and the call returns by itself; no click has to be
    // queued for it.
    frame.OnUserKicked(999);
    EXPECT_FALSE(frame.wnd_AlertMsg()->isVisible());
    EXPECT_EQ(exits, 0);

    AnswerAlertWhenShown(frame);
    frame.OnUserKicked(kRemote);
    EXPECT_EQ(exits, 1);
    // The name goes in where the table's format says, as it stands.
    EXPECT_EQ(frame.lab_AlertMsg()->text(),
              Text("mainframeWnd_roomMsg_beKicked").replace(QLatin1String("%@"), QStringLiteral("Chair %1 %@")));
}

TEST_F(FrameTest, ALostSessionHandsOverToTheStartupWindowInReconnectMode)
{
    TQWndMainFrameCtrl& frame = Enter();
    // QPointer turns null when the widget is deleted, which lets the test see the deletion without
    // touching the frame, whose reference must not be used after the session is lost.
    QPointer<QWidget> shown = frame.window();
    TQWndStartupRoomCtrl& startup = TQWndStartupRoomCtrl::instance();
    startup.setIsReconnectModel(false);
    frame.OnSessionClosed(7);
    EXPECT_FALSE(TQWndMainFrameCtrl::bExistInstance());
    EXPECT_TRUE(startup.isReconnectModel());
    EXPECT_TRUE(startup.window()->isVisible());
    EXPECT_TRUE(Calls().contains("User.destroy()"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    // The handover may have begun a new start-up of the room; it is cancelled so that it does not
    // run on after the test.
    if (startup.isStartingUpRoom() && startup.startupRoomActionAdaptor())
        startup.startupRoomActionAdaptor()->CancelStartup();
    startup.setIsReconnectModel(false);
    startup.window()->hide();
}

TEST_F(FrameTest, AfterAReconnectTheMeetingStandsWhereItStoodAndKeepsItsChat)
{
    // The placeholder chat keeps no transcript, so the real chat panel is put in. The function
    // runs for each window made later, which gives all three windows of this test a real chat.
    adjustPanels = [](MeetingPanelSet& set) { set.chat = std::make_unique<TQViewChatCtrl>(MakeMainFrameHost()); };
    const auto transcript = [](TQWndMainFrameCtrl& frame) {
        auto* chat = dynamic_cast<TQViewChatCtrl*>(frame.viewCtrl_Chat());
        return chat ? chat->textView_Chat()->toPlainText() : QStringLiteral("(no chat panel)");
    };
    TQWndStartupRoomCtrl& startup = TQWndStartupRoomCtrl::instance();
    startup.setIsReconnectModel(false);
    TQWndMainFrameCtrl& lost = Enter();
    // The user moved the window away from the screen's centre and chatted.
    QRect place = lost.window()->geometry();
    // moveTopLeft keeps the size, so the later comparison of the whole geometry covers size as
    // well as position.
    place.moveTopLeft(QPoint(15, 25));
    lost.window()->setGeometry(place);
    lost.viewCtrl_Chat()->OnSysMsg(QStringLiteral("said before the loss"));
    ASSERT_TRUE(transcript(lost).contains("said before the loss"));

    lost.OnSessionClosed(7);
    ASSERT_TRUE(startup.window()->isVisible());
    // The reconnecting window stands over the lost window's place.
    const QPoint startupCentre = startup.window()->frameGeometry().center();
    // Centres are whole pixels and may be rounded differently for windows of different size; one
    // pixel off in each direction gives a length of 2 and still passes.
    EXPECT_LE((startupCentre - place.center()).manhattanLength(), 2)
        << startupCentre.x() << "," << startupCentre.y() << " vs " << place.center().x() << "," << place.center().y();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The room entered again: the new window takes the place and the chat goes on.
    TQWndMainFrameCtrl& again = Enter();
    EXPECT_EQ(again.window()->geometry(), place);
    EXPECT_TRUE(transcript(again).contains("said before the loss"));
    again.viewCtrl_Chat()->OnSysMsg(QStringLiteral("said after"));
    EXPECT_TRUE(transcript(again).contains("said after"));

    // What a reconnect carried is used once: a later window is placed afresh and starts empty.
    TQWndMainFrameCtrl::destroyMainFrame();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TQWndMainFrameCtrl& fresh = Enter();
    EXPECT_NE(fresh.window()->geometry().topLeft(), place.topLeft());
    EXPECT_FALSE(transcript(fresh).contains("said before the loss"));

    if (startup.isStartingUpRoom() && startup.startupRoomActionAdaptor())
        startup.startupRoomActionAdaptor()->CancelStartup();
    startup.setIsReconnectModel(false);
    startup.window()->hide();
}

TEST_F(FrameTest, TheMessageSheetShowsOneButtonAndRunsItsAction)
{
    TQWndMainFrameCtrl& frame = Enter();
    // An empty button text falls back to the standard one from the string table, and a null action
    // is allowed: the button then just closes the sheet.
    frame.sheetMsg(QStringLiteral("first"), QString(), nullptr);
    EXPECT_TRUE(frame.wnd_SheetMsg()->isVisible());
    EXPECT_EQ(frame.btn_SheetOK()->text(), Text("mainframeWnd_btn_IKnow"));
    frame.btn_SheetOK()->click();
    EXPECT_FALSE(frame.wnd_SheetMsg()->isVisible());

    int pressed = 0;
    frame.sheetMsg(QStringLiteral("second"), QStringLiteral("Go"), [&pressed] { ++pressed; });
    EXPECT_EQ(frame.Lab_SheetMsg()->text(), QStringLiteral("second"));
    EXPECT_EQ(frame.btn_SheetOK()->text(), QStringLiteral("Go"));
    frame.btn_SheetOK()->click();
    EXPECT_EQ(pressed, 1);
    // The sheet has to be down after this call whether or not the click before it already closed
    // it.
    frame.endSheetMsg();
    EXPECT_FALSE(frame.wnd_SheetMsg()->isVisible());
}

TEST_F(FrameTest, TheShellReachesTheMeetingWindowThroughItsLink)
{
    InstallMainFrameLink();
    MeetingWindowLink* link = meetingWindowLink();
    ASSERT_NE(link, nullptr);
    // Without a window nothing happens and nothing is made.
    EXPECT_EQ(link->meetingRoomActionAdaptor(), nullptr);
    // Showing through the link must not create a window as a side effect; only the link's
    // instance() does that.
    link->showTQWindow();
    EXPECT_FALSE(link->bExistInstance());

    // Mode 2 with video is the train layout, hence product type 1 below.
    Configure(true, 2, 0);
    link->instance();
    link->initAction();
    link->showTQWindow();
    ASSERT_TRUE(link->bExistInstance());
    EXPECT_NE(link->meetingRoomActionAdaptor(), nullptr);
    EXPECT_EQ(link->productType(), 1);
    EXPECT_TRUE(TQWndMainFrameCtrl::instance()->window()->isVisible());
    // Quitting resets the stored run information but keeps the window object, which goes only with
    // destroyMainFrame.
    link->quitMeetingRoom();
    EXPECT_EQ(Default(shell::kConfigRoomID), "0");
    link->destroyMainFrame();
    EXPECT_FALSE(link->bExistInstance());
    // The link is registered outside the fixture, so it is taken back here to keep it from
    // reaching into later tests.
    setMeetingWindowLink(nullptr);
}

TEST_F(FrameTest, TheWhiteboardReachesOnlyTheCurrentMeetingWindowThroughItsHost)
{
    // Without a window the board's host answers "none" and makes nothing.
    EXPECT_EQ(meeting::MeetingBoardHost()->window(), nullptr);
    EXPECT_EQ(meeting::MeetingBoardHost()->viewCtrl_MeetingDataArea(), nullptr);
    EXPECT_FALSE(TQWndMainFrameCtrl::bExistInstance());

    TQWndMainFrameCtrl& first = Enter();
    std::shared_ptr<BoardHost> host = meeting::MeetingBoardHost();
    EXPECT_EQ(host->window(), first.window());
    EXPECT_EQ(host->viewCtrl_MeetingDataArea(), first.viewCtrl_MeetingDataArea());
    EXPECT_EQ(host->viewCtrl_Chat(), first.viewCtrl_Chat());
    EXPECT_EQ(host->viewCtrl_StatusBar(), first.viewCtrl_StatusBar());
    EXPECT_EQ(host->MainframeWndState(), first.MainframeWndState());

    // A reconnect drops the window at the next turn of the loop and makes the next one at once:
    // the board never reaches the dropped window, and its going leaves the new window's host.
    TQWndMainFrameCtrl::destroyMainFrame();
    // The host lets go of the window at once, before the deferred deletion has run, so the board
    // cannot reach a window that is on its way out.
    EXPECT_EQ(meeting::MeetingBoardHost()->window(), nullptr);
    TQWndMainFrameCtrl& second = Enter();
    // With equal addresses the checks below could not tell the new window from the dropped one.
    ASSERT_NE(&second, &first);
    // The old window is deleted only now, with the new one already in place. Cleanup that cleared
    // the host without checking whose it is would make the next checks fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(meeting::MeetingBoardHost()->window(), second.window());
    EXPECT_EQ(meeting::MeetingBoardHost()->viewCtrl_Chat(), second.viewCtrl_Chat());

    TQWndMainFrameCtrl::destroyMainFrame();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(meeting::MeetingBoardHost()->window(), nullptr);
}

TEST_F(FrameTest, ResizingRelaysTheVideoAreaByItsSplitType)
{
    TQWndMainFrameCtrl& frame = Enter();
    struct Case
    {
        qint32 split;
        QStringList resize;
        QStringList endOfResize;
    };
    // Split 4 relays the video during the resize and needs nothing at the end; 25 relays it during
    // the resize and once more at the end; 65 leaves the video alone until the resize ends. The
    // data area follows during the resize in all three cases.
    for (const Case& c : {Case{4, {"Video.viewDidResize()", "Data.viewDidResize()"}, {}},
                          Case{25, {"Video.viewDidResize()", "Data.viewDidResize()"}, {"Video.viewDidResize()"}},
                          Case{65, {"Data.viewDidResize()"}, {"Video.viewDidResize()"}}})
    {
        SCOPED_TRACE(c.split);
        video->split = c.split;
        // The result is dropped on purpose: this only empties the journal before the measured
        // call.
        Calls();
        frame.windowDidResize();
        EXPECT_EQ(Calls(), c.resize);
        frame.windowDidEndLiveResize();
        EXPECT_EQ(Calls(), c.endOfResize);
    }
    // The window's own resize reaches the same place.
    video->split = 4;
    Calls();
    frame.window()->resize(frame.window()->width() + 40, frame.window()->height());
    // Lets pending events from the resize be delivered before the journal is read. The check asks
    // only for the data area's call, as the layout may add calls of its own.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Calls().contains("Data.viewDidResize()"));
}

} // namespace
} // namespace frametest
