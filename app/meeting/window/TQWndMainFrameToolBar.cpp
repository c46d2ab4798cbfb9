// The meeting tool bar, the rights refresh and the main menu's meeting items.
#include "meeting/window/TQWndMainFrameCtrl.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/RoomInfoObj.h"
#include "meeting/participants/ParticipantCodes.h"
#include "meeting/viewparts/StorePictures.h"
#include "meeting/window/TQRecordingToolItem.h"
#include "platform/ui/Geometry.h"
#include "shell/TQCommonString.h"
#include "shell/start/TQMainMenuController.h"
#include "uikit/bars/TQWidgetToolBar.h"

#include <QAction>
#include <QApplication>

namespace {

constexpr qint64 kItemWidth = 70;
constexpr qint64 kItemHeight = 58;
constexpr qint64 kFlexWidth = 110;
// Used for the audio channel's bState as well as for bDataState: in both, 2 means the user holds
// the role and the item offers to give it up.
constexpr quint8 kGranted = 2;
constexpr qint32 kSplitLayoutMode = 3;

// A picture set by family: normal, hot, press, disable.
struct PictureSet
{
    QPixmap normal, hot, press, disable;
};

// The suffix is added to the family name: "img-toolbar-share" looks up "img-toolbar-share-normal",
// "-hot", "-press" and "-disable". The order must match the fields of PictureSet, since all four
// are QPixmap and a mix-up would still compile.
PictureSet Family(const char* family)
{
    const QString base = QLatin1String(family);
    return {Picture(base + QLatin1String("-normal")), Picture(base + QLatin1String("-hot")),
            Picture(base + QLatin1String("-press")), Picture(base + QLatin1String("-disable"))};
}

void Show(TQWidgetToolBarItem* item, const PictureSet& set)
{
    item->setItemImages(set.normal, set.hot, set.press, set.disable);
}

// The pictures, loaded once per process.
struct ToolBarPictures
{
    PictureSet applySpeak = Family("img-toolbar-applyspeak");
    PictureSet applySpeaking = Family("img-toolbar-applyspeaking");
    PictureSet speaking = Family("img-toolbar-speaking");
    PictureSet applyMain = Family("img-toolbar-applymain");
    PictureSet applyMaining = Family("img-toolbar-applymaining");
    PictureSet maining = Family("img-toolbar-maining");
    PictureSet share = Family("img-toolbar-share");
    // Spelled out instead of built with Family because this set has no disabled picture; the last
    // entry stays a null pixmap.
    PictureSet sharing{Picture(QStringLiteral("img-toolbar-sharing-normal")),
                       Picture(QStringLiteral("img-toolbar-sharing-hot")),
                       Picture(QStringLiteral("img-toolbar-sharing-press")), {}};
    // The recording names are looked up exactly as they are spelled.
    PictureSet record{Picture(QStringLiteral("img_toolbar_record_normal")),
                      Picture(QStringLiteral("img-toolbar_record_hot")),
                      Picture(QStringLiteral("img-toolbar_record_pressed")),
                      Picture(QStringLiteral("img-toolbar_record_disable"))};
    QPixmap recordPause = Picture(QStringLiteral("img-record_pause_normal"));
    QPixmap recordPauseHot = Picture(QStringLiteral("img-record_pause_hot"));
    QPixmap recordContinue = Picture(QStringLiteral("img-record_continue_normal"));
    QPixmap recordContinueHot = Picture(QStringLiteral("img-record_continue_hot"));
    QPixmap recordStop = Picture(QStringLiteral("img-record_stop_normal"));
    QPixmap recordStopHot = Picture(QStringLiteral("img-record_stop_hot"));
    QPixmap chatNotice = Picture(QStringLiteral("img-toolbar-chat-notice"));
    PictureSet chat = Family("img-toolbar-chat");
    PictureSet wndLayout = Family("img-toolbar-wndlayout");
    PictureSet whiteBoard = Family("img-toolbar-whiteboard");

    static const ToolBarPictures& Get()
    {
        // Built on the first call, not at program start: a QPixmap needs the application object to
        // exist, which a namespace-level static could not count on.
        static const ToolBarPictures pictures;
        return pictures;
    }
};

} // namespace

// Creates the items from left to right and keeps a pointer to each, which onToolBarItemChange
// later compares against. Until this has run, updateUserRightData returns without doing anything.
void TQWndMainFrameCtrl::BuildToolBar()
{
    const ToolBarPictures& pictures = ToolBarPictures::Get();
    auto add = [this](const PictureSet& set) {
        TQWidgetToolBarItem* item = m_toolBarMain->addToolBarItem(kItemWidth, kItemHeight);
        Show(item, set);
        // Makes this window the item's delegate, which is how its events reach
        // onToolBarItemChange.
        item->setToolBarItemDelegate(this);
        return item;
    };
    // The speak and main items get no text here, because theirs depends on the user's state;
    // updateUserRightData sets it.
    m_toolbarItemSpeak = add(pictures.applySpeak);
    m_toolbarItemMain = add(pictures.applyMain);
    m_toolbarItemShare = add(pictures.share);
    m_toolbarItemShare->setText(CommonText("mainmenu_MenuItem_DesktopShare"));
    m_toolbarItemWhiteBoard = add(pictures.whiteBoard);
    m_toolbarItemWhiteBoard->setText(CommonText("mainmenu_MenuItem_WhiteBoard"));
    m_toolbarItemRecording = add(pictures.record);
    m_toolbarItemRecording->setText(CommonText("mainmenu_MenuItem_Record"));
    // One flexible space on each side of the chat item sets it apart from the action items before
    // it and the layout item after it.
    m_toolBarMain->addToolBarItemOfFliexSpace(kFlexWidth, kItemHeight);
    m_toolbarItemChat = add(pictures.chat);
    m_toolbarItemChat->setImg_Notice(pictures.chatNotice);
    m_toolbarItemChat->setText(CommonText("mainframeWnd_toolbarItem_Chat"));
    // Starts hidden, as it has work only in full screen: both its click and the count of new
    // messages in OnChatMsg test for that.
    m_toolbarItemChat->hide();
    m_toolBarMain->addToolBarItemOfFliexSpace(kFlexWidth, kItemHeight);
    m_toolbarItemWndLayout = add(pictures.wndLayout);
    m_toolbarItemWndLayout->setText(CommonText("mainframeWnd_toolbarItem_WndLayout"));
    m_toolBarMain->setFrame(platform::ui::Frame(*m_toolBarMain));
    m_toolBarMain->update();

    // The recording control waits, unparented from the item, until a recording starts.
    m_playRecordItem = new TQRecordingToolItem(QRectF(QPointF(), m_toolbarItemRecording->size()), m_toolBarMain);
    m_playRecordItem->hide();
    m_playRecordItem->setBackgroundColor(m_toolBarMain->backgroundColor());
    // The three normal pictures come first, then the three hot ones in the same order of pause,
    // continue, stop. All are QPixmap, so a swapped pair would compile and just show the wrong
    // picture.
    m_playRecordItem->setItemImagePause(pictures.recordPause, pictures.recordContinue, pictures.recordStop,
                                        pictures.recordPauseHot, pictures.recordContinueHot, pictures.recordStopHot);
    m_playRecordItem->setTextPause(CommonText("record_Pause"), CommonText("record_Stop"), CommonText("record_Restore"));
}

// Finds the action by comparing the pointer with the stored items. The main, speak, share and
// whiteboard branches call the same methods as the menu items bound in enableMainMenu, so a change
// there affects both ways in. The result is false for every item.
bool TQWndMainFrameCtrl::onToolBarItemChange(TQWidgetToolBarItem* item)
{
    if (item == m_toolbarItemChat)
    {
        // Only full screen shows the chat item: it opens the pop-out chat.
        if (isMainframeFullScreen())
        {
            // The count is cleared before the chat opens; from then on OnChatMsg keeps it at 0 as
            // long as the pop-out is visible.
            m_toolbarItemChat->setInt_Notice(0);
            m_toolbarItemChat->update();
            showChatWindow();
        }
    }
    else if (item == m_toolbarItemWndLayout)
    {
        m_panels.layoutSet->showTQWindow();
    }
    else if (item == m_toolbarItemMain)
    {
        onApplyMain();
    }
    else if (item == m_toolbarItemSpeak)
    {
        onApplySpeak();
    }
    else if (item == m_toolbarItemShare)
    {
        onDesktopShare();
    }
    else if (item == m_toolbarItemWhiteBoard)
    {
        createWB();
    }
    else if (item == m_toolbarItemRecording)
    {
        startRecord();
    }
    return false;
}

// Counterpart of ResetShareItem. The share pictures are switched only in these two methods:
// updateUserRightData corrects the item's text but not its pictures, so a start or stop of the
// local share has to come through here.
void TQWndMainFrameCtrl::ShowSharingItem()
{
    if (m_toolbarItemShare)
    {
        Show(m_toolbarItemShare, ToolBarPictures::Get().sharing);
        m_toolbarItemShare->setText(CommonText("mainframeWnd_toolbarItem_StopShare"));
    }
    // The 2 is the sharing value of bVNCState, which updateUserRightData passes to the same call.
    if (m_ctrlMainMenu)
        m_ctrlMainMenu->updateDesktopShareMenuItem(true, 2);
}

void TQWndMainFrameCtrl::ResetShareItem()
{
    if (m_toolbarItemShare)
    {
        Show(m_toolbarItemShare, ToolBarPictures::Get().share);
        m_toolbarItemShare->setText(CommonText("mainmenu_MenuItem_DesktopShare"));
    }
    // Whether the menu item comes back enabled depends on m_isListener, while updateUserRightData
    // works it out from the user's current right.
    if (m_ctrlMainMenu)
        m_ctrlMainMenu->updateDesktopShareMenuItem(!m_isListener, 0);
}

// Brings the tool bar, the recording control and the main menu in line with the local user's
// right, audio state and data state. The event handlers call it when one of these changes for the
// local user. It reads everything afresh instead of taking the change as an argument, so it can be
// called again at any time after BuildToolBar. It also acts: it may stop a recording or the local
// desktop share.
void TQWndMainFrameCtrl::updateUserRightData()
{
    // Without a tool bar the whole refresh is skipped, including the status bar, the menu and the
    // check that ends a share.
    if (!m_toolbarItemMain)
        return;
    const ToolBarPictures& pictures = ToolBarPictures::Get();
    const std::shared_ptr<RoomUserInfoObj> user = LocalUser();
    // If there is no container, the room object stays as constructed, and recording is judged by
    // its default bEnableRecord.
    auto room = std::make_shared<RoomInfoObj>();
    if (ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance())
        container->getCurrentRoomInfo(room);
    m_panels.statusBar->OnUserUpdateInfo(user);

    const bool listener = user->bUserRight == kListener;
    const bool presenter = user->bDataState == kGranted;
    if (listener)
    {
        for (TQWidgetToolBarItem* item :
             {m_toolbarItemMain.data(), m_toolbarItemSpeak.data(), m_toolbarItemShare.data(),
              m_toolbarItemWhiteBoard.data()})
            item->setEnable(false);
        // A listener sees the idle texts whatever was requested or granted before.
        m_toolbarItemMain->setText(CommonText("mainframeWnd_toolbarItem_ApplyMain"));
        m_toolbarItemSpeak->setText(CommonText("mainframeWnd_toolbarItem_ApplySpeak"));
        m_toolbarItemShare->setText(CommonText("mainmenu_MenuItem_DesktopShare"));
        m_toolbarItemWhiteBoard->setText(CommonText("mainmenu_MenuItem_WhiteBoard"));
        // The withdraw hint is cleared too, as a disabled item cannot take a request back.
        m_toolbarItemSpeak->setToolTip(QString());
        m_toolbarItemMain->setToolTip(QString());
    }
    else
    {
        // A right other than listener enables the four items again.
        for (TQWidgetToolBarItem* item :
             {m_toolbarItemMain.data(), m_toolbarItemSpeak.data(), m_toolbarItemShare.data(),
              m_toolbarItemWhiteBoard.data()})
            item->setEnable(true);
        // A user without an audio channel counts as state 0 and gets the "apply" look. State 2
        // shows the speaking pictures with the give-up text, and kRequested the pending ones.
        const quint8 speak = user->audioChannel ? user->audioChannel->bState : 0;
        Show(m_toolbarItemSpeak, speak == kRequested ? pictures.applySpeaking
                                 : speak == kGranted ? pictures.speaking
                                                     : pictures.applySpeak);
        m_toolbarItemSpeak->setText(CommonText(speak == kRequested ? "mainframeWnd_toolbarItem_ApplySpeaking"
                                         : speak == kGranted ? "mainframeWnd_toolbarItem_GiveupSpeak"
                                                             : "mainframeWnd_toolbarItem_ApplySpeak"));
        // The main item follows the same three-way choice, driven by bDataState.
        const quint8 data = user->bDataState;
        Show(m_toolbarItemMain, data == kRequested ? pictures.applyMaining
                                : data == kGranted ? pictures.maining
                                                   : pictures.applyMain);
        m_toolbarItemMain->setText(CommonText(data == kRequested ? "mainframeWnd_toolbarItem_ApplyMaining"
                                        : data == kGranted ? "mainframeWnd_toolbarItem_GiveupMain"
                                                           : "mainframeWnd_toolbarItem_ApplyMain"));
        // "Pending…" alone does not tell that a click takes the request back.
        m_toolbarItemSpeak->setToolTip(speak == kRequested ? CommonText("mainframeWnd_toolbarItem_WithdrawTip") : QString());
        m_toolbarItemMain->setToolTip(data == kRequested ? CommonText("mainframeWnd_toolbarItem_WithdrawTip") : QString());
    }

    // The presenter and the chair may record even when the room does not enable it; others need
    // bEnableRecord and must not be listeners. With bEnableRecord on, an attender who is not
    // presenting may record, while a listener who is neither presenter nor chair may not.
    const bool mayRecord = presenter || user->bUserRight == kChair || (room->bEnableRecord && !listener);
    m_toolbarItemRecording->setEnable(mayRecord);
    // Losing the right ends a recording in progress. The call is made on each refresh without the
    // right, whether or not something is being recorded.
    if (!mayRecord)
        StopLocalRecording();
    m_toolbarItemRecording->setText(CommonText("mainmenu_MenuItem_Record"));
    m_playRecordItem->setTextPause(CommonText("record_Pause"), CommonText("record_Stop"), CommonText("record_Restore"));

    if (m_ctrlMainMenu)
    {
        // The menu is fed from the same user object as the tool bar, so both show the same state
        // after a refresh.
        m_ctrlMainMenu->updateChairMenuItem(!listener, user->bUserRight == kChair);
        m_ctrlMainMenu->updateMainMenuItem(!listener, user->bDataState);
        m_ctrlMainMenu->updateSpeakerMenuItem(!listener, user->audioChannel ? user->audioChannel->bState : 0);
        m_ctrlMainMenu->updateDesktopShareMenuItem(!listener, user->bVNCState);
        if (m_ctrlMainMenu->menuItem_WhiteBoard)
            m_ctrlMainMenu->menuItem_WhiteBoard->setEnabled(!listener);
    }
    // Runs for listeners too and replaces the share text set in their branch, so the stop text
    // stays for as long as m_didVncHost is set.
    m_toolbarItemShare->setText(
        CommonText(m_didVncHost ? "mainframeWnd_toolbarItem_StopShare" : "mainmenu_MenuItem_DesktopShare"));
    // Only a data state of exactly 0 ends the share; a non-zero state leaves it running.
    // stopVncHost clears m_didVncHost, so the next refresh skips this block and the message
    // appears once. It also calls ResetShareItem, which puts the start text back over the stop
    // text set just above.
    if (m_didVncHost && user->bDataState == 0)
    {
        stopVncHost(user->dwUserID, false);
        // Ended by the room, not by the sharer, whose window is out of the way while it shares:
        // the window comes back and says why.
        const QString why = CommonText("mainframeWnd_Msg_ShareEndedNotMain");
        if (window()->isMinimized())
            window()->showNormal();
        sheetMsg(why, QString(), {});
        m_panels.chat->OnSysMsg(why);
    }
    m_panels.dataArea->UpdateWBBtnPage(presenter);
}

// Points the main menu at this window for the time of a meeting; disEnableMainMenu undoes it.
// Without a menu controller both do nothing.
void TQWndMainFrameCtrl::enableMainMenu()
{
    TQMainMenuController* menu = m_ctrlMainMenu;
    if (!menu)
        return;
    menu->setEnabledMeetingMenu(true);
    menu->setEnabledLayoutMenu(true);
    // The lambdas capture this window by pointer, so these bindings must not outlive it.
    const std::pair<QAction*, std::function<void()>> bindings[] = {
        {menu->menuItem_SystemSet, [this] { onSystemSet(); }},
        {menu->menuItem_Quit, [this] { onQuit(); }},
        {menu->menuItem_ApplyChair, [this] { onApplyChair(); }},
        {menu->menuItem_ApplyMain, [this] { onApplyMain(); }},
        {menu->menuItem_ApplySpeak, [this] { onApplySpeak(); }},
        {menu->menuItem_Share, [this] { onDesktopShare(); }},
        {menu->menuItem_WhiteBoard, [this] { createWB(); }},
    };
    for (const auto& [item, action] : bindings)
    {
        if (!item)
            continue;
        // The item's own binding (quitting the application outside a meeting) gives way.
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        // Since all earlier receivers were just disconnected, calling this method twice still
        // leaves one connection, and a click runs the action once. Passing this as the context
        // lets disEnableMainMenu find the connection by receiver, and Qt drops it when the window
        // is destroyed.
        connect(item, &QAction::triggered, this, action);
    }
    menu->initSplitScreenMenu();
    // Unlike the connections above, these three callbacks are not tied to the window's lifetime by
    // Qt; they hold a plain pointer until disEnableMainMenu replaces them with empty ones.
    menu->setSplitScreenMenuAction([this](int tag) { onSplitScreenMenu(tag); });
    menu->setStandardLayoutMenuAction([this] { onStandardLayoutMenu(); });
    menu->setTrainLayoutMenuAction([this] { onTrainLayoutMenu(); });
}

void TQWndMainFrameCtrl::disEnableMainMenu()
{
    TQMainMenuController* menu = m_ctrlMainMenu;
    if (!menu)
        return;
    menu->setEnabledMeetingMenu(false);
    menu->setEnabledLayoutMenu(false);
    // Removes only connections whose receiver is this window; those made by others stay.
    for (QAction* item : {menu->menuItem_SystemSet, menu->menuItem_Quit, menu->menuItem_ApplyChair,
                          menu->menuItem_ApplyMain, menu->menuItem_ApplySpeak, menu->menuItem_Share})
        if (item)
            QObject::disconnect(item, &QAction::triggered, this, nullptr);
    // Outside a meeting the quit item quits again, as it did before the meeting bound it.
    if (menu->menuItem_Quit)
    {
        // An existing connection to the application is dropped first, so repeated calls do not
        // pile up several quit connections.
        QObject::disconnect(menu->menuItem_Quit, &QAction::triggered, qApp, nullptr);
        QObject::connect(menu->menuItem_Quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    }
    // Empty functions replace the ones that captured this window, so the menu keeps no pointer to
    // it.
    menu->setSplitScreenMenuAction({});
    menu->setStandardLayoutMenuAction({});
    menu->setTrainLayoutMenuAction({});
}

void TQWndMainFrameCtrl::onSystemSet()
{
    m_panels.systemSet->showTQWindow();
}

void TQWndMainFrameCtrl::onStandardLayoutMenu()
{
    m_panels.layoutSet->itemChangeStandard();
}

void TQWndMainFrameCtrl::onTrainLayoutMenu()
{
    m_panels.layoutSet->itemChangeTrain();
}

// Switches the meeting to a split layout, or to another split when one is already on. The tag
// chosen in the menu is stored as the split area's userData and also tells the layout panel which
// entry to mark.
void TQWndMainFrameCtrl::onSplitScreenMenu(int tag)
{
    // The change is prepared on a separate state object filled from the current one and handed
    // over as a whole by meetingRoomWndStateChanged.
    auto state = std::make_shared<RoomWndStateObj>();
    state->copy(m_mainframeWndState);
    // The full area is reset only when coming from another mode. Going from one split to another
    // keeps layoutMode at 3 and touches just the tag and the full data block.
    if (state->layoutMode != kSplitLayoutMode)
    {
        state->layoutMode = kSplitLayoutMode;
        state->fullArea->style = 0;
        state->fullArea->idSet.clear();
    }
    state->splitArea->userData = tag;
    // Cleared in both cases, so no single block stays recorded as shown in full once a split has
    // been chosen.
    state->fullDataBlock->dataType = 0;
    state->fullDataBlock->dataID = 0;
    state->fullDataBlock->userData = 0;
    meetingRoomWndStateChanged(state);
    // The panel is updated after the state has been sent. The standard and train handlers work the
    // other way round: they only call the panel.
    m_panels.layoutSet->itemChangeSplit(tag);
}
