// The meeting data area on the test display: its edge cases as one table (window states, the
// selection, desktop-share and media-share reports, the delayed whiteboard selections on the
// test clock, a refused new whiteboard), the whiteboard controller's other closures and the tab
// items' page notifications, and the desktop-share sound over the fake audio device and media
// processor.
#include "DataAreaFixture.h"

#include "meeting/data/TQViewMediaShareCtrl.h"
#include "meeting/desktopshare/TQViewVNCCtrl.h"
#include "platform/ui/NotificationCenter.h"
#include "uikit/buttons/TQImageStateButton.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <thread>

namespace datatest {
namespace {

using Area = TQViewMeetingDataAreaCtrl;

// Each row is one scenario run on a new area. act drives it, then the loop compares the tabs, the
// host's calls, the controller's calls, the active data type and the tab bar's rights with the
// row. Checks on a state that is gone by the end of act stand inside the lambda itself.
TEST_F(DataAreaTest, EdgeCases)
{
    // The trailing members have defaults, so a row that leaves them out still asserts something:
    // active data type 0 and no main speaker's rights on the tab bar.
    struct Row
    {
        const char* name;
        std::function<void()> act;
        QStringList tabs;
        QStringList hostCalls;
        QStringList wbCalls; // updateWBAccessMode left out
        qint64 activeDataType = 0;
        bool mainSpeakerRights = false;
    };
    // For rows whose preparation already makes calls: what is noted before it does not count
    // towards the row's expected lists.
    const auto clear = [this] { ClearNotes(); };
    const auto mainSpeaker = [this] { SetLocalRight(2, 2); };
    // The text is looked up by its key, so the expected call holds whatever string the table gives
    // for it.
    const QString sheet = QStringLiteral("sheetMsg(%1)").arg(
        TQCommonString::getCommonStringByKey(QStringLiteral("meetingDataArea_UnSupportWhiteBoard_PPT")));
    // The lambdas reach area, wb and host through the fixture when they run, not when the table is
    // built. They must, since Fresh() replaces the area, and with it the controller, before each
    // row.
    const Row rows[] = {
        // Window states.
        {"a tab position beyond the blocks changes nothing",
         [&] {
             AddWB(5);
             clear();
             // One block has only index 0, so position 1 is just past the end. The tab stays
             // unselected, and the active data type stays 0 too.
             area->setWndState(TabState(1, {{1, 5}}), true);
         },
         {"1:5"}, {}, {}, 0},
        {"a position inside selects the block's board",
         [&] {
             AddWB(5);
             AddWB(6);
             clear();
             // The position is a zero-based index into the blocks: 1 picks {1, 6}, so board 6 is
             // selected and the active data type becomes that block's type, 1.
             area->setWndState(TabState(1, {{1, 5}, {1, 6}}), true);
         },
         {"1:5", "1:6*"}, {"onWndStateChanged"}, {}, 1},
        {"the old protocol's whiteboard selects the first board",
         [&] {
             AddWB(5);
             AddWB(6);
             // With false as second argument the position is no index, as the state carries no
             // blocks. It gives the data type itself: 1 here ends with active data type 1, and 2
             // in a later row ends with 2.
             area->setWndState(TabState(1), false);
         },
         {"1:5*", "1:6"}, {"onWndStateChanged"}, {}, 1},
        {"the old protocol keeps the board last activated",
         [&] {
             AddWB(5);
             // This only schedules the selection of board 5. The clock is not advanced in this
             // row, so the tab is still unselected at the end, which shows that the state itself
             // selected nothing.
             wb->active(5);
             area->setWndState(TabState(1), false);
         },
         {"1:5"}, {}, {}, 1},
        {"the old protocol's whiteboard without the board last activated selects the last tab",
         [&] {
             AddWB(5);
             // Board 9 has no tab, so the remembered id leads nowhere and the state falls back to
             // the last tab in the bar.
             wb->active(9);
             area->setWndState(TabState(1), false);
         },
         {"1:5*"}, {"onWndStateChanged"}, {}, 1},
        {"the old protocol's other values select the last tab when none is",
         [&] {
             AddWB(5);
             clear();
             area->setWndState(TabState(0), false);
         },
         {"1:5*"}, {"onWndStateChanged"}, {}, 0},
        {"a state naming a missing media share adds, selects and removes one; the neighbour is selected",
         [&] {
             area->OnUserVNCState(kRemote, 2);
             clear();
             // The block {4, 0} has no tab yet. Afterwards the desktop share is the only tab and
             // selected again, two state changes have been noted, and the active data type is
             // still 4 although the media share's tab is gone.
             area->setWndState(TabState(0, {{4, 0}}), true);
         },
         {"2:0*"}, {"onWndStateChanged", "onWndStateChanged"}, {}, 4},
        // Selection.
        {"re-selecting the selected tab is handled once, and the state re-published",
         [&] {
             AddWB(5);
             // selectItem takes the tab's item id, not the board id: the first tab of a new area
             // has id 1, while its user data is 5.
             area->viewCtrl_TabBar()->selectItem(1);
             clear();
             area->viewCtrl_TabBar()->selectItem(1);
             // The counter was set to 0 just before the second selection, so 1 means that this
             // selection was handled exactly once.
             EXPECT_EQ(accessUpdates, 1);
         },
         {"1:5*"}, {"onWndStateChanged"}, {}},
        {"a main speaker's selected board is activated",
         [&] {
             mainSpeaker();
             AddWB(5);
             area->viewCtrl_TabBar()->selectItem(1);
         },
         {"1:5*"}, {"onWndStateChanged"}, {"activeWB(5)"}},
        {"a main speaker's desktop-share tab activates no board",
         [&] {
             mainSpeaker();
             area->OnUserVNCState(kRemote, 2);
         },
         {"2:0*"}, {"onWndStateChanged"}, {}},
        // Desktop shares.
        {"another participant's state 0 without an item leaves no tab",
         [&] { area->OnUserVNCState(kRemote, 0); }, {}, {"onWndStateChanged"}, {}},
        {"state 0 from a participant who is not the sharer keeps the item",
         [&] {
             area->OnUserVNCState(kRemote, 2);
             // 777 is neither the sharer, kRemote, nor the local user. A stop has to name the
             // current sharer to remove the item.
             area->OnUserVNCState(777, 0);
         },
         {"2:0*"}, {"onWndStateChanged"}, {}},
        {"a virtual terminal's share carries its user on the tab",
         [&] {
             // With this setting the tab's user data is the sharer's id, giving "2:601", where the
             // other remote shares in this table give "2:0". The loop sets the remote user back
             // before the next row.
             SetRemote(16, 2);
             area->OnUserVNCState(kRemote, 2);
         },
         {"2:601*"}, {"onWndStateChanged"}, {}},
        {"the local user's own report through the participants' door is ignored",
         [&] { area->OnUserVNCState(kLocal, 2); }, {}, {}, {}},
        {"a local stop without an item adds a tab, grants the rights and removes it again",
         [&] { area->UserVNCState(kLocal, 0); }, {}, {"onWndStateChanged"}, {}, 0, true},
        {"the local share replaces a virtual terminal's share",
         [&] {
             SetRemote(16, 2);
             area->OnUserVNCState(kRemote, 2);
             clear();
             area->UserVNCState(kLocal, 2);
             // The tab shows the change as well: its user data goes from 601 to 501. There is
             // still one desktop-share tab, as the item is taken over and not joined by a second
             // one.
             EXPECT_EQ(area->vncItem()->getVNCHostUserID(), kLocal);
         },
         {"2:501*"}, {"onWndStateChanged"}, {}, 0, true},
        {"closing a desktop-share tab asks the window to stop the share; the item waits for state 0",
         [&] {
             SetRemote(16, 2);
             area->OnUserVNCState(kRemote, 2);
             clear();
             // The tab has id 1 as the first of this area. The call only sends the request to the
             // host, so the item must still be there right after it.
             EXPECT_TRUE(area->onTabBarItemWillClosed(1));
             EXPECT_NE(area->vncItem(), nullptr);
         },
         {"2:601*"}, {"stopVncHost(601,1)"}, {}},
        // Media shares.
        {"a media report with a non-zero value keeps the tab",
         [&] {
             area->OnUserMediaShare(kRemote, 7, 0, 2);
             area->OnUserMediaShare(kRemote, 7, 0, 0);
             // The last value alone is non-zero here. That is enough to keep the tab; the next row
             // sends three zeros and loses it.
             area->OnUserMediaShare(kRemote, 0, 0, 1);
         },
         {"4:0*"}, {"onWndStateChanged"}, {}},
        {"a media report all zero removes the tab",
         [&] {
             area->OnUserMediaShare(kRemote, 7, 0, 2);
             area->OnUserMediaShare(kRemote, 0, 0, 0);
         },
         {}, {"onWndStateChanged"}, {}},
        {"a sharer's leaving removes the media share, another's leaving does not",
         [&] {
             area->OnUserMediaShare(kRemote, 7, 0, 2);
             area->closeUserMediaShare(777);
             // Checked in the middle of the row, because the sharer's own leaving removes the tab
             // and the table sees only the end.
             EXPECT_EQ(Tabs(), QStringList{"4:0*"});
             area->closeUserMediaShare(kRemote);
         },
         {}, {"onWndStateChanged"}, {}},
        // Delayed whiteboard selections.
        {"activating board 0 does nothing",
         [&] {
             AddWB(5);
             wb->active(0);
             // One second is longer than both delays, 0.2 s and 0.5 s, so a selection wrongly
             // scheduled for board 0 would have shown by now.
             clock.Advance(1000);
             EXPECT_EQ(area->int_LastSelectWBItemID(), 0u);
         },
         {"1:5"}, {}, {}},
        {"an added board is selected 0.2 s later",
         [&] {
             AddWB(5);
             wb->active(5);
             // The id is remembered at the activation itself, not when the delay is over;
             // setWndState relies on it in between.
             EXPECT_EQ(area->int_LastSelectWBItemID(), 5u);
             // Stopping at 199 ms and then adding 1 ms pins the delay to exactly 200 ms: one unit
             // earlier the tab is still unselected.
             clock.Advance(199);
             EXPECT_EQ(Tabs(), QStringList{"1:5"});
             clock.Advance(1);
         },
         {"1:5*"}, {"onWndStateChanged"}, {}},
        {"a main speaker's board not yet added is selected 0.5 s later",
         [&] {
             mainSpeaker();
             // Activated before the tab exists, which is what picks the longer delay. The order of
             // this line and the next one matters: the other way round it would be the 0.2 s case.
             wb->active(5);
             AddWB(5);
             clock.Advance(499);
             EXPECT_EQ(Tabs(), QStringList{"1:5"});
             clock.Advance(1);
         },
         {"1:5*"}, {"onWndStateChanged"}, {"activeWB(5)"}},
        {"anyone else's board not yet added is selected at once",
         [&] {
             wb->active(5);
             AddWB(5);
             // Advancing by nothing runs what is already due. The selection was scheduled without
             // delay but still goes through the clock, so the tab added in between is found.
             clock.Advance(0);
         },
         {"1:5*"}, {"onWndStateChanged"}, {}},
        {"a late joiner's state shows a board whose tab comes later: the tab comes selected",
         [&] {
             area->setWndState(TabState(0, {{1, 5}}), true);
             // While the board has no tab there is nothing to select, and the host must not hear
             // of a change yet. The one expected call comes from AddWB below.
             EXPECT_TRUE(host->calls.isEmpty());
             AddWB(5);
         },
         {"1:5*"}, {"onWndStateChanged"}, {}, 1},
        {"a board activated before its tab comes is selected when the tab comes",
         [&] {
             wb->active(5);
             // Here the selection falls due while board 5 has no tab, so the area has to keep
             // waiting for it. Board 6 arriving first must not be taken for it and stays
             // unselected.
             clock.Advance(0);
             AddWB(6);
             AddWB(5);
         },
         {"1:6", "1:5*"}, {"onWndStateChanged"}, {}},
        {"a window's own state that shows no tab keeps the board activated before its tab waiting",
         [&] {
             wb->active(5);
             clock.Advance(0);
             // No blocks and position 0: this state names nothing to show, so it must not cancel
             // the wait for board 5. Compare the row below, where a state passed with false does.
             area->setWndState(TabState(0), true);
             AddWB(5);
         },
         {"1:5*"}, {"onWndStateChanged"}, {}},
        {"a later state forgets the board it waited for",
         [&] {
             area->setWndState(TabState(0, {{1, 5}}), true);
             area->setWndState(TabState(0), false);
             AddWB(5);
         },
         {"1:5"}, {}, {}},
        {"a train layout with split 3 allows the selection",
         [&] {
             // The layout is written straight into the host's state, where the area reads it. The
             // loop copies a default state over it before the next row.
             host->wndState->layoutMode = 2;
             host->wndState->splitArea->userData = 3;
             AddWB(5);
             wb->active(5);
             clock.Advance(200);
         },
         {"1:5*"}, {"onWndStateChanged"}, {}},
        {"a split layout does not",
         [&] {
             host->wndState->layoutMode = 3;
             AddWB(5);
             wb->active(5);
             clock.Advance(200);
         },
         {"1:5"}, {}, {}},
        {"nor does an active desktop share, read when the delay is over",
         [&] {
             AddWB(5);
             wb->active(5);
             // This comes after the activation but before its 200 ms are over. The tab stays
             // unselected, so the active data type, now 2, is looked at when the delay ends and
             // not when it starts.
             area->setWndState(TabState(2), false);
             clock.Advance(200);
         },
         {"1:5"}, {}, {}, 2},
        // New whiteboards.
        {"a granted new whiteboard makes whiteboards active", [&] { area->newWB(); }, {}, {}, {"newWB"}, 1},
        {"a refused one shows the controller's text and changes nothing",
         [&] {
             wb->refusal = QStringLiteral("Five boards are open.");
             QString shown;
             // Queued before newWB(), which returns only once the alert is closed: the timer fires
             // while the alert is open, reads its text and accepts it. Queued afterwards, it would
             // never run and the test would hang.
             QTimer::singleShot(0, [&] {
                 if (QMessageBox* alert = area->alert_WBCount(); alert && alert->isVisible())
                 {
                     shown = alert->text();
                     alert->accept();
                 }
             });
             area->newWB();
             EXPECT_EQ(shown, "Five boards are open.");
             // An assertion, because first() below needs a button to exist. A failure leaves only
             // this lambda; the loop's own checks still run.
             ASSERT_EQ(area->alert_WBCount()->buttons().size(), 1);
             EXPECT_EQ(area->alert_WBCount()->buttons().first()->text(), "OK");
         },
         {}, {}, {"newWB"}, 0},
        {"a board of another document type gets its tab and the sheet message",
         [&] { AddWB(5, 2); }, {"1:5"}, {sheet}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Rights, the remote user and the window state are put back before the area is built, so
        // nothing a row changed reaches the next one.
        SetLocalRight(2, 0);
        SetRemote(1, 0);
        host->wndState->copy(std::make_shared<RoomWndStateObj>());
        // Fresh() ends by emptying the notes, so calls made while the area is built do not show up
        // in the row's lists.
        Fresh();
        row.act();
        EXPECT_EQ(Tabs(), row.tabs);
        EXPECT_EQ(host->calls, row.hostCalls);
        EXPECT_EQ(wbCalls, row.wbCalls);
        EXPECT_EQ(area->getActiveDataType(), row.activeDataType);
        EXPECT_EQ(area->viewCtrl_TabBar()->bDataState(), row.mainSpeakerRights);
        // No state here has a full area: the enter button shows.
        EXPECT_TRUE(area->viewCtrl_TabBar()->imgBtn_FullScreen()->isVisible());
        EXPECT_FALSE(area->viewCtrl_TabBar()->imgBtn_ExitFullScreen()->isVisible());
        // Every tab has its item, shown exactly when selected.
        for (auto it = area->dic_MeetingDataCtrls().begin(); it != area->dic_MeetingDataCtrls().end(); ++it)
            EXPECT_EQ(it.value()->view()->isVisible(), area->viewCtrl_TabBar()->getSelectedItemID() == it.key());
    }
}

// Every row starts a share under a given full area, forgets the calls made so far and ends the
// share. Only a full data area, id 1, whose shown tab is the ending share may be given up, and the
// host hears of it once.
TEST_F(DataAreaTest, AShownShareThatEndsTakesTheDataAreaOutOfFullScreen)
{
    struct Row
    {
        const char* name;
        QList<quint8> full; // the full area of the state in force while the share runs
        std::function<void()> start;
        std::function<void()> end;
        QStringList hostCalls; // from the end on
        QString fullAfter;     // the full area's ids after the end
    };
    const auto remote = [&] { area->OnUserVNCState(kRemote, 2); };
    const auto remoteEnds = [&] { area->OnUserVNCState(kRemote, 0); };
    const QStringList left = {"meetingRoomWndStateChanged()"};
    const Row rows[] = {
        {"another participant's share ends", {1}, remote, remoteEnds, left, ""},
        {"its sharer leaves", {1}, remote, [&] { area->closeUserVNC(kRemote); }, left, ""},
        {"the local user's own share ends", {1}, [&] { area->UserVNCState(kLocal, 2); },
         [&] { area->UserVNCState(kLocal, 0); }, left, ""},
        {"a share that is not shown ends: the board shown stays full",
         {1},
         [&] {
             // Selecting board 5 after the share hides the share while its item lives on. Its end
             // then concerns nothing on screen, so id 1 stays.
             remote();
             AddWB(5);
             area->viewCtrl_TabBar()->selectItemByUserData(5);
         },
         remoteEnds, {}, "1"},
        {"a full video area is not the share's and stays", {2}, remote, remoteEnds, {}, "2"},
        {"without a full area nothing is published", {}, remote, remoteEnds, {}, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        host->wndState->copy(std::make_shared<RoomWndStateObj>());
        Fresh();
        // Set after the state was reset and before the share starts, so that the share runs under
        // it from its first moment.
        host->wndState->fullArea->idSet = row.full;
        row.start();
        ClearNotes();
        row.end();
        EXPECT_EQ(area->vncItem(), nullptr);
        EXPECT_EQ(host->calls, row.hostCalls);
        // Read from the host's state, so the row proves that the state itself changed and not only
        // that a call was made.
        EXPECT_EQ(TestDataHost::FullIds(*host->wndState), row.fullAfter);
    }
}

// Every row starts with boards 5 and 6 on tabs 1 and 2. For a main speaker board 6 is already
// selected by then, for a listener neither is, which explains the star in the expected tabs.
TEST_F(DataAreaTest, WhiteboardClosuresNotificationsAndForwarding)
{
    struct Row
    {
        const char* name;
        bool mainSpeaker;
        std::function<void()> act;
        QStringList tabs;
        QStringList wbCalls;
        QStringList itemCalls;
    };
    // Builds a notification as a board's page would post it: always for board 5, with one further
    // value under the given key.
    const auto post = [](const char* name, const char* key, int value) {
        platform::ui::NotificationCenter::Default().Post(
            QLatin1String(name), nullptr, {{QStringLiteral("dwWBID"), 5u}, {QLatin1String(key), value}});
    };
    const Row rows[] = {
        {"the close closure removes a listener's tab", false, [&] { wb->close(5); }, {"1:6*"}, {}, {}},
        {"a main speaker's tab stays for the tab bar to close", true, [&] { wb->close(5); }, {"1:5", "1:6*"}, {},
         {}},
        {"closing a board's tab closes the board", true,
         [&] { QTest::mouseClick(TabButton(1)->imgBtn_Closed(), Qt::LeftButton); }, {"1:6*"},
         {"closeWB(5)"}, {}},
        {"page notifications from anyone; zoom and colour only for a main speaker", false,
         [&] {
             // All three are posted by a listener, but only the page change may come through as a
             // controller call.
             post("userSetScaleForWBPageNotification", "nZoom", 150);
             post("userSetBKColorForWBPageNotification", "nColor", 3);
             post("userSetCurPageIndexWBNotification", "nPage", 2);
         },
         {"1:5", "1:6"}, {"setWBCurPage(5,2)"}, {}},
        {"a main speaker's zoom and colour go to the controller", true,
         [&] {
             post("userSetScaleForWBPageNotification", "nZoom", 150);
             post("userSetBKColorForWBPageNotification", "nColor", 3);
         },
         {"1:5", "1:6*"}, {"setWBScale(5,150)", "setWBColor(5,3)"}, {}},
        {"the window's calls reach the controller and the board items", false,
         [&] {
             // A media share among the boards: the board calls pass it by.
             area->OnUserMediaShare(kRemote, 7, 0, 2);
             area->activeWB(6);
             area->OnUserWBMarkState(kRemote, 1);
             EXPECT_EQ(area->getWBHeight(), 321);
             area->resetWBTopLeft();
             area->UpdateWBBtnPage(true);
             area->SetCurPage(6, 3);
             // Board 9 has no item, so this call must leave no note; only "6.SetCurPage(3)" is
             // expected.
             area->SetCurPage(9, 3);
             EXPECT_EQ(area->GetWndHandle(6), items[6]->view());
             EXPECT_EQ(area->GetWndHandle(9), nullptr);
             area->languageChanged();
         },
         {"1:5", "1:6", "4:0*"}, {"activeWB(6)", "OnUserWBMarkState(601,1)", "languageChanged"},
         {"5.resetWBTopLeft", "6.resetWBTopLeft", "5.UpdateWBBtnPage(1)", "6.UpdateWBBtnPage(1)", "6.SetCurPage(3)",
          "5.languageChanged", "6.languageChanged"}},
        {"a board handed over from another thread gets its tab on the main thread", false,
         [&] {
             const auto item = std::make_shared<FakeWBItem>(7, itemLog);
             // Joining first makes the next check reliable: the hand-over is complete, yet the tab
             // is missing until the main thread runs its posted events.
             std::thread([&] { wb->add(item, 7, QStringLiteral("Board 7"), 1); }).join();
             EXPECT_EQ(Tabs(), (QStringList{"1:5", "1:6"}));
             QCoreApplication::sendPostedEvents();
         },
         {"1:5", "1:6", "1:7"}, {}, {"7.languageChanged"}},
        {"after destroy the closures and the window's calls do nothing", false,
         [&] {
             // The area owns the controller and wb is a bare pointer to it, so wb must not be used
             // once destroy() has run. The copies let the test call the closures late, as a slow
             // controller thread might.
             const MeetingWBController::AddWBBlock add = wb->add;
             const MeetingWBController::ActiveWBBlock active = wb->active;
             const MeetingWBController::CloseWBBlock close = wb->close;
             area->destroy();
             EXPECT_EQ(area->wbCtrl(), nullptr);
             add(std::make_shared<FakeWBItem>(7, itemLog), 7, QStringLiteral("Board 7"), 1);
             // Runs anything the late add may have posted, so that a tab appearing afterwards
             // would be caught by the row's list.
             QCoreApplication::sendPostedEvents();
             active(6);
             clock.Advance(1000);
             close(6);
             area->newWB();
             area->activeWB(5);
             area->OnUserWBMarkState(kRemote, 1);
             EXPECT_EQ(area->getWBHeight(), 0);
             EXPECT_TRUE(area->dic_MeetingDataCtrls().isEmpty());
         },
         {"1:5", "1:6"}, {"destroy"}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The right is set before the area is built, and OnUserDataState then reports it to the
        // area once both boards exist.
        SetLocalRight(2, row.mainSpeaker ? 2 : 0);
        Fresh();
        AddWB(5);
        AddWB(6);
        area->OnUserDataState(kLocal, row.mainSpeaker ? 2 : 0);
        ClearNotes();
        row.act();
        EXPECT_EQ(Tabs(), row.tabs);
        EXPECT_EQ(wbCalls, row.wbCalls);
        EXPECT_EQ(itemLog, row.itemCalls);
    }
}

// Unlike the tables above, the steps share one area and build on each other: the sound started in
// the fourth is the one the sixth ends. Moving or removing a step changes the source numbers of
// those after it.
TEST_F(DataAreaTest, DesktopShareSoundKeepsOneSourceAndEndsWithItsShare)
{
    struct Step
    {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> calls; // "$n" the n-th source of the test
    };
    const Step steps[] = {
        {"user 0 is ignored", [&] { area->OnUserVNCAudioState(0, 253); }, {}},
        {"a stop without a sound sends nothing", [&] { area->OnUserVNCAudioState(kRemote, 0); }, {}},
        {"a start adds a source and receives into it", [&] { area->OnUserVNCAudioState(kRemote, 253); },
         {"AudioDevice.AddSource(1,$1)", "MultiAVMP.StartRecvMedia(601,1,253,$1)"}},
        {"a second start stops the first", [&] { area->OnUserVNCAudioState(kRemote, 253); },
         {"MultiAVMP.StopRecvMedia(601,1,253)", "AudioDevice.RemoveSource($1)", "AudioDevice.AddSource(1,$2)",
          "MultiAVMP.StartRecvMedia(601,1,253,$2)"}},
        {"a stop for someone else leaves it", [&] { area->OnUserVNCAudioState(777, 0); }, {}},
        {"removing the desktop-share item ends it",
         [&] {
             // The second source is still playing from the earlier step. Starting the share
             // touches no sound; its state 0 removes the item and the sound with it.
             area->OnUserVNCState(kRemote, 2);
             area->OnUserVNCState(kRemote, 0);
         },
         {"MultiAVMP.StopRecvMedia(601,1,253)", "AudioDevice.RemoveSource($2)"}},
        {"a sharer leaving with the sound on ends it",
         [&] {
             SetRemote(1, 2, 253);
             area->OnUserVNCState(kRemote, 2);
             area->OnUserVNCAudioState(kRemote, 253);
             area->closeUserVNC(kRemote);
             EXPECT_EQ(area->vncItem(), nullptr);
         },
         {"AudioDevice.AddSource(1,$3)", "MultiAVMP.StartRecvMedia(601,1,253,$3)",
          "MultiAVMP.StopRecvMedia(601,1,253)", "AudioDevice.RemoveSource($3)"}},
        {"closing a playing media share's tab ends its reception",
         [&] {
             SetLocalRight(2, 2);
             area->OnUserDataState(kLocal, 2);
             area->OnUserMediaShare(kRemote, 7, 0, 2);
             // For the media share the item's user data is passed as the tab's id, unlike a
             // board's, which is the board id. It is read before the click, which removes the
             // item.
             QTest::mouseClick(TabButton(area->mediaShareItem()->int_UserData())->imgBtn_Closed(), Qt::LeftButton);
             EXPECT_EQ(area->mediaShareItem(), nullptr);
         },
         {"AudioDevice.AddSource(1,$4)", "MultiAVMP.StartRecvMedia(601,1,7,$4)", "AudioDevice.RemoveSource($4)",
          "MultiAVMP.StopRecvMedia(601,1,7)"}},
        {"the meeting's end ends the sound and the media share",
         [&] {
             area->OnUserVNCAudioState(kRemote, 253);
             area->OnUserMediaShare(kRemote, 7, 0, 2);
             area->destroy();
         },
         {"AudioDevice.AddSource(1,$5)", "MultiAVMP.StartRecvMedia(601,1,253,$5)", "AudioDevice.AddSource(1,$6)",
          "MultiAVMP.StartRecvMedia(601,1,7,$6)", "MultiAVMP.StopRecvMedia(601,1,253)", "AudioDevice.RemoveSource($5)",
          "AudioDevice.RemoveSource($6)", "MultiAVMP.StopRecvMedia(601,1,7)"}},
    };
    // The test's own audio device numbers its sources from 1.
    const int firstSource = 1;
    int added = 0;
    int removed = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        // Empties the log, so calls left over from before the step are not counted as its own.
        MediaCalls();
        step.act();
        std::vector<std::string> expected = step.calls;
        // Puts real source ids in place of the marks: for "$3" it computes 1 + '3' - '1' = 3. The
        // mark is two characters long, so it works for one digit only, which the six sources here
        // fit.
        for (std::string& call : expected)
            if (const size_t at = call.find('$'); at != std::string::npos)
                call.replace(at, 2, std::to_string(firstSource + call[at + 1] - '1'));
        // Kept in a variable because reading clears the log; the comparison and the counting below
        // both need the same list.
        const std::vector<std::string> calls = MediaCalls();
        EXPECT_EQ(calls, expected);
        for (const std::string& call : calls)
        {
            added += call.starts_with("AudioDevice.AddSource");
            removed += call.starts_with("AudioDevice.RemoveSource");
        }
    }
    // Each of the six sources added over the steps must have been removed again, whichever way its
    // sound or media share ended.
    EXPECT_EQ(added, removed);
    EXPECT_EQ(area->vncAudioSourceID(), 0);
}

} // namespace
} // namespace datatest
