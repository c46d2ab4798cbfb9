// The meeting window's tool bar and main menu: the rights refresh as a table over the local
// user's right and states, the room's recording permission, a running recording and a running
// desktop share; and a split chosen from the main menu.
#include "FrameFixture.h"

#include "UiTestImages.h"
#include "platform/ui/PictureStore.h"
#include "uikit/bars/TQWidgetToolBar.h"

#include <QMenuBar>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace frametest {
namespace {

// Drives the real window through the FrameTest fixture and reads the outcome back from its widgets
// and from the journal of calls its panels received. A test enters the meeting, puts rooms or user
// states into the shared containers, triggers one window method, item or menu action and compares.
// Calls() hands out the journal and starts it anew, so a bare Calls() before an action throws away
// what the preparation recorded. Other tests grab pixels of the bar or check the stored pictures
// against the items' geometry, which keeps captions, pictures and item sizes in step.
class FrameRightsTest : public FrameTest
{
protected:
    void SetRoom(bool enableRecord)
    {
        // A new room each time: the first listed room of an id is the current one.
        const quint64 id = ++m_rooms;
        auto room = std::make_shared<RoomInfoObj>();
        room->dwRoomID = id;
        room->strRoomNodeID = QStringLiteral("node-1");
        room->bEnableRecord = enableRecord;
        ConfDataContainerAdaptor* adaptor = ConfDataContainerAdaptor::getInstance();
        adaptor->addRoomListInfo({room});
        adaptor->setCurrentRoomInfo(id, QStringLiteral("node-1"));
    }
    // Changes a copy of the local user's record and writes it back, so the container holds the new
    // states but the window shows nothing of them until it refreshes. The ASSERT leaves just this
    // helper when it fails; the calling test goes on.
    void SetLocal(uint8_t right, uint8_t speak, uint8_t data)
    {
        RoomUserInfo info = Local();
        info.bUserRight = right;
        info.bDataState = data;
        info.audioChannel.bState = speak;
        ASSERT_TRUE(container.m_userManager.ModifyUser(kLocal, info));
    }
    // A recording under way: the control lies over the recording item.
    void StartRecording(TQWndMainFrameCtrl& frame)
    {
        frame.playRecordItem()->setParent(frame.toolbarItem_Recording());
        // Changing the parent hides a QWidget, so show() has to follow setParent().
        frame.playRecordItem()->show();
        // The block does nothing but count, which lets a row tell a refresh that stops the
        // recording from one that leaves it running.
        frame.playRecordItem()->setStopBlk([this] { ++stops; });
    }
    // Each call makes a new pixmap with a cache key of its own. The colour is of no matter to the
    // test, which compares keys and not pixels.
    static QPixmap Marker()
    {
        QPixmap marker(8, 8);
        marker.fill(Qt::magenta);
        return marker;
    }

    // Set back to 0 for each row, so the expected count is 0 or 1.
    int stops = 0;

private:
    // Raised before use, so the first room of a test is 101 and no id repeats within it. Every
    // test gets a new fixture object and starts over.
    quint64 m_rooms = 100;
};

struct RightsRow
{
    const char* name;
    // 1 is the listener, 2 the attendee and 3 the chair.
    uint8_t right;
    // 0 is idle, 1 a waiting request, 2 speaking. The caption key follows it: 0 gives ApplySpeak,
    // 1 ApplySpeaking, 2 GiveupSpeak. A listener's caption stays ApplySpeak even at 2, as the
    // first row shows.
    uint8_t speak;
    // The same scale for presenting: 0 idle, 1 asking, 2 presenter.
    uint8_t data;
    bool roomRecords;
    bool recording;
    bool sharing;
    // Expected:
    bool itemsEnabled;
    // Both texts are keys of the string table; Text() turns them into the caption of the current
    // language.
    const char* speakText;
    const char* mainText;
    // True for the chair and the presenter even where the room does not allow recording, for a
    // plain attendee just where it does, and false for the listener.
    bool recordEnabled;
    // In these rows a running recording is stopped exactly when the recording item ends up
    // disabled: losing the permission ends what was started under it.
    bool recordingStopped;
    // A running share ends when the local user is no longer presenter. The last row has sharing
    // with data 0 and is stopped; the fourth has sharing with data 2 and goes on.
    bool shareStopped;
};

TEST_F(FrameRightsTest, TheRefreshFollowsTheRightAndTheStates)
{
    const RightsRow rows[] = {
        {"listener", 1, 2, 0, true, true, false, false, "mainframeWnd_toolbarItem_ApplySpeak",
         "mainframeWnd_toolbarItem_ApplyMain", false, true, false},
        {"attendee in a room without recording", 2, 0, 0, false, true, false, true,
         "mainframeWnd_toolbarItem_ApplySpeak", "mainframeWnd_toolbarItem_ApplyMain", false, true, false},
        {"attendee asking for both, recording allowed", 2, 1, 1, true, true, false, true,
         "mainframeWnd_toolbarItem_ApplySpeaking", "mainframeWnd_toolbarItem_ApplyMaining", true, false, false},
        {"speaking presenter sharing", 2, 2, 2, false, false, true, true, "mainframeWnd_toolbarItem_GiveupSpeak",
         "mainframeWnd_toolbarItem_GiveupMain", true, false, false},
        {"chair", 3, 0, 0, false, true, false, true, "mainframeWnd_toolbarItem_ApplySpeak",
         "mainframeWnd_toolbarItem_ApplyMain", true, false, false},
        {"presenter right lost while sharing", 2, 0, 0, true, false, true, true, "mainframeWnd_toolbarItem_ApplySpeak",
         "mainframeWnd_toolbarItem_ApplyMain", true, false, true},
    };
    // One window serves all the rows, so whatever a row changes and the next one does not set
    // again has to be undone at the end of the loop.
    TQWndMainFrameCtrl& frame = Enter();
    for (const RightsRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetRoom(row.roomRecords);
        SetLocal(row.right, row.speak, row.data);
        stops = 0;
        if (row.recording)
            StartRecording(frame);
        frame.setDidVncHost(row.sharing);
        // Known pictures go in before the refresh. If the normal picture still has the same cache
        // key afterwards, the refresh set no new one.
        frame.toolbarItem_Speak()->setItemImages(Marker(), Marker(), Marker(), Marker());
        const qint64 marked = frame.toolbarItem_Speak()->img_Normal().cacheKey();
        // Drops the entries of the preparation, so that first() and last() below speak of the
        // refresh alone.
        Calls();

        frame.updateUserRightData();

        const bool listener = row.right == 1;
        for (TQWidgetToolBarItem* item : {frame.toolbarItem_Main(), frame.toolbarItem_Speak(),
                                          frame.toolbarItem_Share(), frame.toolbarItem_WhiteBoard()})
            EXPECT_EQ(item->enable(), row.itemsEnabled);
        EXPECT_EQ(frame.toolbarItem_Speak()->str_Text(), Text(row.speakText));
        EXPECT_EQ(frame.toolbarItem_Main()->str_Text(), Text(row.mainText));
        // A waiting request's item says that a click withdraws it.
        EXPECT_EQ(frame.toolbarItem_Speak()->toolTip().isEmpty(), listener || row.speak != 1);
        EXPECT_EQ(frame.toolbarItem_Main()->toolTip().isEmpty(), listener || row.data != 1);
        // A listener's pictures stay as they were.
        EXPECT_EQ(frame.toolbarItem_Speak()->img_Normal().cacheKey() == marked, listener);
        EXPECT_EQ(frame.toolbarItem_Recording()->enable(), row.recordEnabled);
        EXPECT_EQ(stops, row.recordingStopped ? 1 : 0);
        // Kept in a variable because reading the journal empties it, and four checks need it.
        const QStringList calls = Calls();
        // User 501 is the local one, and state 0 ends the share. In the last row this entry must
        // appear, the host flag must fall and the share item's caption must go back from StopShare
        // to DesktopShare.
        EXPECT_EQ(calls.contains("Data.UserVNCState(501,0)"), row.shareStopped);
        EXPECT_EQ(frame.didVncHost(), row.sharing && !row.shareStopped);
        EXPECT_EQ(frame.toolbarItem_Share()->str_Text(),
                  Text(frame.didVncHost() ? "mainframeWnd_toolbarItem_StopShare" : "mainmenu_MenuItem_DesktopShare"));
        // Just the two ends are fixed, since a row that stops a share has further entries between
        // them.
        EXPECT_EQ(calls.first(), "Status.OnUserUpdateInfo(501)");
        EXPECT_EQ(calls.last(), row.data == 2 ? "Data.UpdateWBBtnPage(1)" : "Data.UpdateWBBtnPage(0)");
        for (QAction* item : {Menu().menuItem_ApplyChair, Menu().menuItem_ApplyMain, Menu().menuItem_ApplySpeak,
                              Menu().menuItem_Share, Menu().menuItem_WhiteBoard})
            EXPECT_EQ(item->isEnabled(), !listener);
        EXPECT_EQ(frame.toolbarItem_Recording()->str_Text(), Text("mainmenu_MenuItem_Record"));
        EXPECT_EQ(frame.playRecordItem()->toolTipStop(), Text("record_Stop"));
        // Takes the control off the recording item again. The rows without a recording do not call
        // StartRecording, so they would otherwise meet the control where the row before left it.
        frame.playRecordItem()->setParent(frame.toolBar_Main());
        frame.playRecordItem()->hide();
    }
}

TEST_F(FrameRightsTest, TheToolBarHoldsSevenItemsAndTwoStretchingGaps)
{
    TQWndMainFrameCtrl& frame = Enter();
    const QList<TQWidgetToolBarItemBase*>& items = frame.toolBar_Main()->items();
    // An ASSERT, because items[5] and items[7] are read next and need a list of this length.
    ASSERT_EQ(items.size(), 9);
    // The two gaps are taken from the list itself, so the comparison fixes the places of the seven
    // named items around positions 5 and 7.
    const QList<TQWidgetToolBarItemBase*> expected{
        frame.toolbarItem_Speak(), frame.toolbarItem_Main(), frame.toolbarItem_Share(),
        frame.toolbarItem_WhiteBoard(), frame.toolbarItem_Recording(), items[5], frame.toolbarItem_Chat(),
        items[7], frame.toolbarItem_WndLayout()};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(frame.toolBar_Main()->backgroundColor(), QColor(16, 126, 211));
    // The chat item shows in full screen only.
    EXPECT_FALSE(frame.toolbarItem_Chat()->isVisible());
    EXPECT_EQ(frame.toolbarItem_Chat()->str_Text(), Text("mainframeWnd_toolbarItem_Chat"));
    EXPECT_EQ(frame.toolbarItem_WhiteBoard()->str_Text(), Text("mainmenu_MenuItem_WhiteBoard"));
    // The recording control covers the recording item's bounds.
    EXPECT_EQ(frame.playRecordItem()->size(), frame.toolbarItem_Recording()->size());
    // The layout item opens the chooser.
    Calls();
    // Calls the handler directly with the item, with no mouse involved, so the result does not
    // hang on where the item lies.
    frame.onToolBarItemChange(frame.toolbarItem_WndLayout());
    EXPECT_EQ(Calls(), QStringList{"LayoutSet.showTQWindow()"});
}

TEST_F(FrameRightsTest, TheToolBarDrawsItsPicturesOnItsColour)
{
    TQWndMainFrameCtrl& frame = Enter();
    // Geometry and pixels are read below, and both need a window that has been laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.window()));
    const QImage bar = frame.toolBar_Main()->grab().toImage();
    ASSERT_FALSE(bar.isNull());
    // The flexible gap between the recording and the chat item shows the bar's colour.
    const QRect gap = frame.toolBar_Main()->items()[5]->geometry();
    // Geometry counts in points and the grabbed image in device pixels: at a ratio of 2, a gap
    // centred at x = 300 is looked up in column 600. Without the factor the sample would miss the
    // gap on a dense screen.
    const qreal scale = bar.devicePixelRatio();
    EXPECT_EQ(bar.pixelColor(QPoint(gap.center().x(), gap.center().y()) * scale).rgb(), QColor(16, 126, 211).rgb());
    // Every item the bar shows has a picture of its own above its caption: ink lighter than the bar.
    for (TQWidgetToolBarItem* item : {frame.toolbarItem_Speak(), frame.toolbarItem_Main(), frame.toolbarItem_Share(),
                                      frame.toolbarItem_WhiteBoard(), frame.toolbarItem_Recording()})
    {
        const QImage picture = item->grab().toImage();
        // The bar's own colour has a grey value of (16*11 + 126*16 + 211*5) / 32 = 101, far below
        // the limit of 200, so the background does not count as ink.
        int light = 0;
        // Leaves out the lowest 24 points, 48 rows at a ratio of 2, because a light caption there
        // would pass for a picture.
        const int captionTop = picture.height() - static_cast<int>(24 * scale);
        for (int y = 0; y < captionTop; ++y)
            for (int x = 0; x < picture.width(); ++x)
                light += qGray(picture.pixel(x, y)) > 200 ? 1 : 0;
        EXPECT_GT(light, 20) << item->str_Text().toStdString();
    }
}

// The rows of the item, counted from its top, that the caption is drawn in.
std::pair<int, int> CaptionRows(const TQWidgetToolBarItem& item)
{
    // An item 60 high with a margin of 4 and a text height of 14 gives {42, 56}. The first number
    // is the top row of the caption, the second the row just past its end.
    const int bottom = item.height() - static_cast<int>(item.int_TextMargin());
    return {bottom - static_cast<int>(item.int_TextHeight()), bottom};
}

TEST_F(FrameRightsTest, EveryCaptionSitsUnderItsPictureWithoutTouchingIt)
{
    TQWndMainFrameCtrl& frame = Enter();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.window()));
    const QColor bar = frame.toolBar_Main()->backgroundColor();
    // The chat item is missing here because it is hidden outside full screen and a grab of the bar
    // would not contain it.
    for (TQWidgetToolBarItem* item : {frame.toolbarItem_Speak(), frame.toolbarItem_Main(), frame.toolbarItem_Share(),
                                      frame.toolbarItem_WhiteBoard(), frame.toolbarItem_Recording(),
                                      frame.toolbarItem_WndLayout()})
        for (int state : {1, 2, 3, 0})
        {
            const QString caption = item->str_Text();
            SCOPED_TRACE(testing::Message() << caption.toStdString() << " in state " << state);
            item->setState(state);
            // The item as the bar shows it, over the bar's colour.
            auto shot = [&] { return uitest::Grab(*frame.toolBar_Main()).copy(item->geometry()); };
            // The item's geometry is applied to the image without a scale factor, so this relies
            // on uitest::Grab giving one pixel for each point of the bar.
            const QImage withCaption = shot();
            // The two shots differ in nothing but the caption, so the bounds of their difference
            // are the bounds of the drawn text, whatever the language or font.
            item->setText(QString());
            const QImage picture = shot();
            // Put back before the checks, as a failing ASSERT leaves the test and the next state
            // reads its caption from the item.
            item->setText(caption);
            const QRect text = uitest::DifferenceBounds(withCaption, picture);
            const QRect ink = uitest::InkBounds(picture, bar, 16);
            // An empty QRect has its bottom above its top, -1 and 0 for a default one, so a
            // missing picture would pass the comparison below unnoticed.
            ASSERT_FALSE(text.isEmpty());
            ASSERT_FALSE(ink.isEmpty());
            // QRect::bottom() is the last row inside the rectangle. Ink ending in row 41 with text
            // starting in row 42 passes; a shared row fails.
            EXPECT_LT(ink.bottom(), text.top()) << "the picture reaches into the caption";
            const auto [top, bottom] = CaptionRows(*item);
            EXPECT_GE(text.top(), top);
            EXPECT_LT(text.bottom(), bottom);
        }
}

TEST_F(FrameRightsTest, EveryCaptionTheToolBarShowsFitsItsItemAtTheFullSize)
{
    // A caption wider than its item is drawn smaller and narrowed: beside the others it reads
    // as a mistake. Each text any state of the bar shows, sharing included.
    TQWndMainFrameCtrl& frame = Enter();
    // The width of the share item stands for all items, whichever of them shows the text. An item
    // made narrower than this one would need a check of its own.
    const qreal width = frame.toolbarItem_Share()->width();
    for (const char* key :
         {"mainframeWnd_toolbarItem_ApplySpeak", "mainframeWnd_toolbarItem_ApplySpeaking",
          "mainframeWnd_toolbarItem_GiveupSpeak", "mainframeWnd_toolbarItem_ApplyMain",
          "mainframeWnd_toolbarItem_ApplyMaining", "mainframeWnd_toolbarItem_GiveupMain",
          "mainmenu_MenuItem_DesktopShare", "mainframeWnd_toolbarItem_StopShare", "mainmenu_MenuItem_WhiteBoard",
          "mainmenu_MenuItem_Record", "mainframeWnd_toolbarItem_Chat", "mainframeWnd_toolbarItem_WndLayout"})
        EXPECT_EQ(TQWidgetToolBarItem::CaptionFontSize(Text(key), width), 12) << key;
}

TEST_F(FrameRightsTest, EveryToolBarPictureIsTheItemsSizeAndLeavesTheCaptionClear)
{
    // The pictures are drawn over the whole item: one of another size would be stretched.
    TQWndMainFrameCtrl& frame = Enter();
    const TQWidgetToolBarItem& item = *frame.toolbarItem_Share();
    const auto [top, bottom] = CaptionRows(item);
    QStringList names;
    // Ten families in four states make 40 names; the seven added below bring the list to 47.
    for (const char* family : {"applyspeak", "applyspeaking", "speaking", "applymain", "applymaining", "maining",
                               "share", "chat", "wndlayout", "whiteboard"})
        for (const char* state : {"normal", "hot", "press", "disable"})
            names << QStringLiteral("img-toolbar-%1-%2").arg(QLatin1String(family), QLatin1String(state));
    // These names are lookup keys that break the pattern: sharing has no disable picture, and the
    // record names mix hyphens and underscores. They have to match the store letter for letter.
    names << QStringLiteral("img-toolbar-sharing-normal") << QStringLiteral("img-toolbar-sharing-hot")
          << QStringLiteral("img-toolbar-sharing-press") << QStringLiteral("img_toolbar_record_normal")
          << QStringLiteral("img-toolbar_record_hot") << QStringLiteral("img-toolbar_record_pressed")
          << QStringLiteral("img-toolbar_record_disable");
    for (const QString& name : names)
    {
        SCOPED_TRACE(name.toStdString());
        const QImage picture = platform::ui::PictureStore::Default().Picture(name).toImage();
        ASSERT_FALSE(picture.isNull());
        // Compares image pixels with the item's points, so the stored picture is expected at one
        // pixel per point.
        EXPECT_EQ(picture.size(), item.size());
        // Every pixel in the caption's rows has to be fully transparent. The size check above does
        // not end the test, so the minimum keeps pixel() inside a picture that came out too short.
        for (int y = top; y < std::min(bottom, picture.height()); ++y)
            for (int x = 0; x < picture.width(); ++x)
                ASSERT_EQ(qAlpha(picture.pixel(x, y)), 0) << "ink at " << x << "," << y;
    }
}

TEST_F(FrameRightsTest, TheRecordingControlsPicturesHaveItsButtonsProportions)
{
    // Its buttons scale their pictures to fill them both ways: a picture of other proportions
    // would come out squeezed.
    TQWndMainFrameCtrl& frame = Enter();
    // Both are 24.5 points wide, which the screen's whole pixels round one way or the other.
    const QSizeF button = frame.playRecordItem()->pauseBtn()->size();
    for (const char* name : {"img-record_pause_normal", "img-record_pause_hot", "img-record_continue_normal",
                             "img-record_continue_hot", "img-record_stop_normal", "img-record_stop_hot"})
    {
        SCOPED_TRACE(name);
        const QSizeF picture = platform::ui::PictureStore::Default().Picture(QLatin1String(name)).size();
        // Also keeps the division below from meeting a height of zero.
        ASSERT_FALSE(picture.isEmpty());
        // The tolerance takes up the rounding. With a height of 24, a button rounded to 25 wide
        // has the ratio 1.04 against 1.00 for a square picture, which still passes.
        EXPECT_NEAR(picture.width() / picture.height(), button.width() / button.height(), 0.05);
    }
}

TEST_F(FrameRightsTest, ASplitFromTheMenuInModeOneSwitchesToModeThree)
{
    // The menu asks this source for the room's configuration. The test answers with 64 video
    // boards itself and so does not depend on what the container holds.
    Menu().SetRoomConfigSource([](const std::shared_ptr<RoomConfigObj>& config) {
        config->dwVideoBrdCount = 64;
        return true;
    });
    // Done before Enter, so that the window comes up in layout mode 1; the ASSERT below confirms
    // it.
    Configure(true, 1, 0);
    TQWndMainFrameCtrl& frame = Enter();
    ASSERT_EQ(frame.MainframeWndState()->layoutMode, 1);
    // Values other than the defaults, so that the checks for empty and 0 after the split prove a
    // reset and not just an untouched state.
    frame.MainframeWndState()->fullArea->idSet = {2};
    frame.MainframeWndState()->fullArea->style = 1;
    frame.MainframeWndState()->fullDataBlock->dataType = 6;
    frame.MainframeWndState()->fullDataBlock->dataID = 601;
    QAction* split9 = Menu().layoutItemWithTag(9);
    ASSERT_NE(split9, nullptr);
    split9->trigger();
    // Fetched again after the trigger, so the checks read the state the window holds now, even if
    // the split replaced the object.
    const std::shared_ptr<RoomWndStateObj> state = frame.MainframeWndState();
    EXPECT_EQ(state->layoutMode, 3);
    // The split area keeps the tag of the chosen menu item, here 9, and the layout chooser is told
    // the same number in the last call.
    EXPECT_EQ(state->splitArea->userData, 9);
    EXPECT_TRUE(state->fullArea->idSet.isEmpty());
    EXPECT_EQ(state->fullArea->style, 0);
    EXPECT_EQ(state->fullDataBlock->dataType, 0);
    EXPECT_EQ(state->fullDataBlock->dataID, 0u);
    const QStringList calls = Calls();
    EXPECT_EQ(calls, (QStringList{"Window.meetingRoomWndStateChanged(state)", "Window.onWndStateChanged(state)",
                                  "Video.resetVideoListByList(0)", "LayoutSet.itemChange(9)"}));
    // Gives the menu its container-backed source again, so the fixed answer does not outlast this
    // test.
    Menu().SetRoomConfigSource([](const std::shared_ptr<RoomConfigObj>& config) {
        return ConfDataContainerAdaptor::getInstance()->getRoomConfig(config);
    });
}

TEST_F(FrameRightsTest, TheMeetingWindowCarriesTheMainMenuAboveItsToolBar)
{
    TQWndMainFrameCtrl& frame = Enter();
    auto* bar = frame.window()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 6);
    for (int position = 0; position < 6; ++position)
        EXPECT_EQ(bar->actions()[position]->menu(), Menu().menu(position)) << position;
    EXPECT_TRUE(bar->isVisible());
    // mapTo brings the tool bar into the window's coordinates, as both have to be measured from
    // the same origin. With a menu bar in rows 0 to 21, bottom() is 21 and the tool bar may start
    // at 22.
    EXPECT_GE(frame.toolBar_Main()->mapTo(frame.window(), QPoint(0, 0)).y(), bar->geometry().bottom() + 1);
    // Its meeting items reach this window: the chair item asks for the chair's password.
    QAction* chair = Menu().menuItem_ApplyChair;
    ASSERT_TRUE(Menu().menu(1)->actions().contains(chair));
    EXPECT_TRUE(chair->isEnabled());
    chair->trigger();
    EXPECT_TRUE(frame.wnd_ChairPsd()->isVisible());
    // Closes the password sheet the trigger opened.
    frame.onChairPsdCancel();
}

TEST_F(FrameRightsTest, LeavingUnbindsTheMeetingItemsAndQuitQuitsAgain)
{
    TQWndMainFrameCtrl& frame = Enter();
    // Shows first that the item does reach the window, which gives the silence after leaving its
    // meaning.
    Menu().menuItem_SystemSet->trigger();
    EXPECT_EQ(Calls(), QStringList{"SystemSet.showTQWindow()"});
    frame.quitMeetingRoom();
    // Leaving makes entries of its own; they go, so that the empty journal below speaks for the
    // menu item alone.
    Calls();
    EXPECT_FALSE(Menu().menuItem_ApplyMain->isEnabled());
    Menu().menuItem_SystemSet->trigger();
    EXPECT_TRUE(Calls().isEmpty());
    // The window is still read here, so quitMeetingRoom() must not destroy the object at once.
    EXPECT_FALSE(frame.wnd_Quit()->isVisible());
}

} // namespace
} // namespace frametest
