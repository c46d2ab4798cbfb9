/*
 * Builds one set of menus and items, wires their clicks and keeps titles, check marks and
 * visibility in step with the room. The constructor makes the items without text; languageChanged
 * fills the titles, initAction binds About and decides on the help entry, and initSplitScreenMenu
 * adds the tagged split items. Clicks on layout items run through callbacks that the meeting side
 * sets, while setWndState and the update methods carry state back into the check marks.
 * AttachMenuBar puts the same QMenu objects into several bars, so a change to an item shows in
 * each of them.
 */
#include "shell/start/TQMainMenuController.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "shell/DeploymentSettings.h"
#include "shell/TQCommonString.h"
#include "shell/login/MeetingFrontManager.h"

#include "platform/ui/Opener.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Not owned: initInstance registers a controller and its destructor clears the pointer.
TQMainMenuController* g_mainMenu = nullptr;

// Joins the two texts in the order given and adds no space, so any separator must come from the
// string table.
QString Joined(const char* first, const char* second)
{
    return CommonText(first) + CommonText(second);
}

// The tag travels as the QAction's data: it is handed to the split action, matched in setWndState
// and compared with the room's video board count.
struct SplitItem
{
    int tag;
    const char* key;
};

// The order here is the order in the menu. Tags must be unique and not 0, because lookups stop at
// the first match and 0 marks the fixed layout items.
constexpr SplitItem kSplitItems[] = {
    {1, "mainmenu_MenuItem_Layout_Split1"},   {2, "mainmenu_MenuItem_Layout_Split2"},
    {4, "mainmenu_MenuItem_Layout_Split4"},   {6, "mainmenu_MenuItem_Layout_Split6"},
    {9, "mainmenu_MenuItem_Layout_Split9"},   {12, "mainmenu_MenuItem_Layout_Split12"},
    {16, "mainmenu_MenuItem_Layout_Split16"}, {25, "mainmenu_MenuItem_Layout_Split25"},
    {36, "mainmenu_MenuItem_Layout_Split36"}, {49, "mainmenu_MenuItem_Layout_Split49"},
    {64, "mainmenu_MenuItem_Layout_Split64"}, {3, "mainmenu_MenuItem_Layout_SplitPInP"},
};

// An item whose data was never set also reads as 0, since an invalid QVariant converts to 0.
int Tag(const QAction* item)
{
    return item->data().toInt();
}

// These values index m_menus and the title keys in languageChanged, and give the order in the menu
// bar, so a new menu must be added in all these places together.
enum MenuPosition
{
    kApplicationMenu,
    kMeetingMenu,
    kShareMenu,
    kLayoutMenu,
    kWindowMenu,
    kHelpMenu,
    kMenuCount
};

} // namespace

// A QApplication must exist already, because QMenu is a widget and Quit is connected to qApp. The
// sources set here are defaults that the setters can replace; the About window's callback leads
// back to goToPrivacy.
TQMainMenuController::TQMainMenuController()
    : m_productType([] { return qint64{0}; }),
      m_roomConfig([](const std::shared_ptr<RoomConfigObj>& config) {
          return ConfDataContainerAdaptor::getInstance()->getRoomConfig(config);
      }),
      m_openUrl([](const QString& url) { return platform::ui::OpenUrl(url); }),
      m_about([this] { goToPrivacy(); })
{
    // The menus get no parent because several windows share them; a window that owned one would
    // delete it for the others.
    for (int i = 0; i < kMenuCount; ++i)
        m_menus.push_back(new QMenu);
    menuItem_About = AddItem(m_menus[kApplicationMenu]);
    menuItem_SystemSet = AddItem(m_menus[kApplicationMenu]);
    menuItem_Services = AddItem(m_menus[kApplicationMenu]);
    menuItem_Hide = AddItem(m_menus[kApplicationMenu]);
    menuItem_HideOther = AddItem(m_menus[kApplicationMenu]);
    menuItem_ShowAll = AddItem(m_menus[kApplicationMenu]);
    menuItem_Quit = AddItem(m_menus[kApplicationMenu]);
    menuItem_ApplyChair = AddItem(m_menus[kMeetingMenu]);
    menuItem_ApplyMain = AddItem(m_menus[kMeetingMenu]);
    menuItem_ApplySpeak = AddItem(m_menus[kMeetingMenu]);
    menuItem_Share = AddItem(m_menus[kShareMenu]);
    menuItem_WhiteBoard = AddItem(m_menus[kShareMenu]);
    menuItem_StandardLayout = AddItem(m_menus[kLayoutMenu]);
    menuItem_TrainLayout = AddItem(m_menus[kLayoutMenu]);
    menuItem_Min = AddItem(m_menus[kWindowMenu]);
    menuItem_Zoom = AddItem(m_menus[kWindowMenu]);
    menuItem_Bring = AddItem(m_menus[kWindowMenu]);
    menuItem_TQHelp = AddItem(m_menus[kHelpMenu]);

    for (QAction* item : {menuItem_Services, menuItem_HideOther, menuItem_ShowAll})
        item->setVisible(false);
    // The check mark holds the item's state, and SetMarkedTitle reads it to choose the wording.
    for (QAction* item : {menuItem_ApplyChair, menuItem_ApplyMain, menuItem_ApplySpeak, menuItem_Share})
        item->setCheckable(true);
    for (QAction* item : {menuItem_StandardLayout, menuItem_TrainLayout})
        item->setCheckable(true);

    connect(menuItem_Quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    connect(menuItem_Hide, &QAction::triggered, this, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
        {
            // showMinimized also makes a hidden widget visible, so windows that are not on screen
            // are left out.
            if (window->isVisible())
                window->showMinimized();
        }
    });
    // Looked up at the time of the click, not here. It is null when none of the application's
    // windows is active, hence the tests below.
    const auto activeWindow = [] { return QApplication::activeWindow(); };
    connect(menuItem_Min, &QAction::triggered, this, [activeWindow] {
        if (QWidget* window = activeWindow())
            window->showMinimized();
    });
    connect(menuItem_Zoom, &QAction::triggered, this, [activeWindow] {
        if (QWidget* window = activeWindow())
            window->isMaximized() ? window->showNormal() : window->showMaximized();
    });
    connect(menuItem_Bring, &QAction::triggered, this, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
        {
            if (window->isVisible())
                window->raise();
        }
    });
    // The callback is read when the item is clicked, so it can be set, replaced or emptied later
    // without connecting again.
    connect(menuItem_StandardLayout, &QAction::triggered, this, [this] {
        if (m_standardAction)
            m_standardAction();
    });
    connect(menuItem_TrainLayout, &QAction::triggered, this, [this] {
        if (m_trainAction)
            m_trainAction();
    });
}

// A controller that was not the registered one leaves the pointer alone. Deleting a menu also
// deletes the items created through it, including split items and those setWndState has taken out,
// as the menu stays their parent.
TQMainMenuController::~TQMainMenuController()
{
    if (g_mainMenu == this)
        g_mainMenu = nullptr;
    for (QMenu* menu : m_menus)
        delete menu;
}

QAction* TQMainMenuController::AddItem(QMenu* menu)
{
    QAction* item = menu->addAction(QString());
    item->setData(0);
    return item;
}

TQMainMenuController* TQMainMenuController::instance()
{
    return g_mainMenu;
}

// The first controller to register stays; a later call, even from another controller, changes
// nothing until that one is destroyed.
void TQMainMenuController::initInstance()
{
    if (!g_mainMenu)
        g_mainMenu = this;
}

// May be called again: the flag keeps About from being connected twice, which would run onAbout
// twice for one click, while the OEM data is read afresh each time.
void TQMainMenuController::initAction()
{
    if (!m_aboutBound)
        connect(menuItem_About, &QAction::triggered, this, [this] { onAbout(); });
    m_aboutBound = true;
    auto oem = std::make_shared<tagOEMInfoObj>();
    TQCommonString::readOemInfo(oem);
    menuItem_TQHelp->setVisible(!oem->sManualFile.isEmpty());
    // The manual is the Help menu's only item: without it the menu would open empty.
    m_menus[kHelpMenu]->menuAction()->setVisible(menuItem_TQHelp->isVisible());
}

// Set the check mark before calling this, since the title is chosen from it.
void TQMainMenuController::SetMarkedTitle(QAction* item, const char* markedKey, const char* unmarkedKey)
{
    item->setText(CommonText(item->isChecked() ? markedKey : unmarkedKey));
}

void TQMainMenuController::languageChanged()
{
    // One key for each MenuPosition value, in the same order.
    const char* const menuKeys[] = {"ProductName", "mainmenu_MenuItem_Meeting", "mainmenu_MenuItem_Share",
                                    "mainmenu_MenuItem_Layout", "mainmenu_MenuItem_Window", "mainmenu_MenuItem_Help"};
    for (int i = 0; i < kMenuCount; ++i)
        m_menus[i]->setTitle(CommonText(menuKeys[i]));
    menuItem_About->setText(Joined("mainmenu_MenuItem_About", "ProductName"));
    menuItem_SystemSet->setText(CommonText("mainmenu_MenuItem_SystemSet"));
    menuItem_Services->setText(CommonText("mainmenu_MenuItem_Services"));
    menuItem_Hide->setText(Joined("mainmenu_MenuItem_Hide", "ProductName"));
    menuItem_HideOther->setText(CommonText("mainmenu_MenuItem_HideOther"));
    menuItem_ShowAll->setText(CommonText("mainmenu_MenuItem_ShowAll"));
    menuItem_Quit->setText(Joined("mainmenu_MenuItem_Quit", "ProductName"));
    // Read from the current check mark, so a checked item keeps its give-up or stop wording in the
    // new language.
    SetMarkedTitle(menuItem_ApplyChair, "mainmenu_MenuItem_GiveupChair", "mainmenu_MenuItem_ApplyChair");
    SetMarkedTitle(menuItem_ApplyMain, "mainmenu_MenuItem_GiveupMain", "mainmenu_MenuItem_ApplyMain");
    SetMarkedTitle(menuItem_ApplySpeak, "mainmenu_MenuItem_GiveupSpeak", "mainmenu_MenuItem_ApplySpeak");
    SetMarkedTitle(menuItem_Share, "mainmenu_MenuItem_StopShare", "mainmenu_MenuItem_DesktopShare");
    menuItem_WhiteBoard->setText(CommonText("mainmenu_MenuItem_WhiteBoard"));
    menuItem_StandardLayout->setText(CommonText("mainmenu_MenuItem_Layout_Standard"));
    menuItem_TrainLayout->setText(CommonText("mainmenu_MenuItem_Layout_Train"));
    menuItem_Min->setText(CommonText("mainmenu_MenuItem_Min"));
    menuItem_Zoom->setText(CommonText("mainmenu_MenuItem_Zoom"));
    menuItem_Bring->setText(CommonText("mainmenu_MenuItem_Bring"));
    menuItem_TQHelp->setText(Joined("ProductName", "mainmenu_MenuItem_TQHelp"));
    m_about.languageChanged();
}

void TQMainMenuController::setEnabledMeetingMenu(bool enabled)
{
    for (QAction* item : m_menus[kMeetingMenu]->actions())
        item->setEnabled(enabled);
}

// Reaches the items present at the time of the call. Split items added afterwards start enabled,
// so call this again after initSplitScreenMenu if the menu is to stay disabled.
void TQMainMenuController::setEnabledLayoutMenu(bool enabled)
{
    for (QAction* item : m_menus[kLayoutMenu]->actions())
        item->setEnabled(enabled);
}

// Rebuilds the split items and, for a public login, hides those that need more video boards than
// the room has. With a count of 9, the items tagged 12 to 64 are hidden, while 1, 2, 4, 6, 9 and 3
// stay.
void TQMainMenuController::initSplitScreenMenu()
{
    QMenu* layout = m_menus[kLayoutMenu];
    for (QAction* item : m_splitItems)
    {
        layout->removeAction(item);
        delete item;
    }
    // The pointers are dangling once the items are deleted, so the list is emptied before new ones
    // are added.
    m_splitItems.clear();
    // What remains are the fixed layout items. Tag 0 is never greater than the board count, so the
    // loop at the end cannot hide them.
    for (QAction* item : layout->actions())
        item->setData(0);
    for (const SplitItem& split : kSplitItems)
    {
        QAction* item = layout->addAction(CommonText(split.key));
        item->setData(split.tag);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, tag = split.tag] {
            if (m_splitAction)
                m_splitAction(tag);
        });
        m_splitItems.push_back(item);
    }
    auto room = std::make_shared<RoomConfigObj>();
    m_roomConfig(room);
    // For other login types the whole set stays visible, whatever the room's count.
    if (!MeetingFrontManager::instance().isPublicLoginType())
        return;
    for (QAction* item : layout->actions())
    {
        if (static_cast<quint64>(static_cast<quint32>(Tag(item))) > room->dwVideoBrdCount)
            item->setVisible(false);
    }
}

// The wrapper finds the item again at each click and tests the action itself, so an empty action
// simply does nothing.
void TQMainMenuController::setSplitScreenMenuAction(std::function<void(int tag)> action)
{
    // Hidden items and those without a tag never call it.
    m_splitAction = [this, action = std::move(action)](int tag) {
        QAction* item = layoutItemWithTag(tag);
        if (action && item && item->isVisible())
            action(tag);
    };
}

void TQMainMenuController::setStandardLayoutMenuAction(std::function<void()> action)
{
    m_standardAction = std::move(action);
}

void TQMainMenuController::setTrainLayoutMenuAction(std::function<void()> action)
{
    m_trainAction = std::move(action);
}

QAction* TQMainMenuController::layoutItemWithTag(int tag) const
{
    for (QAction* item : m_menus[kLayoutMenu]->actions())
    {
        if (Tag(item) == tag)
            return item;
    }
    return nullptr;
}

// Shows the room's current layout as a check mark. Setting a mark in code does not emit triggered,
// so this never calls the layout actions back.
void TQMainMenuController::setWndState(const std::shared_ptr<RoomWndStateObj>& state)
{
    QMenu* layout = m_menus[kLayoutMenu];
    if (m_productType() != 0)
    {
        // actions() returns a copy, so removing inside the loop is fine. The items are taken out
        // but not deleted, and the menuItem_ pointers stay valid.
        for (QAction* item : layout->actions())
            layout->removeAction(item);
        return;
    }
    // The items are in no exclusive group, so the old mark must be cleared by hand. A null state
    // leaves them all unmarked.
    for (QAction* item : layout->actions())
        item->setChecked(false);
    if (!state)
        return;
    // Mode 1 marks the standard layout whatever the split. Mode 2 with split 3 marks the train
    // layout, mode 2 with split 4 the item tagged 4. A split that no item carries marks nothing.
    const qint32 split = state->splitArea ? state->splitArea->userData : 0;
    if (state->layoutMode == 1)
        menuItem_StandardLayout->setChecked(true);
    else if (state->layoutMode == 2 && split == 3)
        menuItem_TrainLayout->setChecked(true);
    else if (QAction* item = layoutItemWithTag(split))
        item->setChecked(true);
}

void TQMainMenuController::updateChairMenuItem(bool enabled, qint64 state)
{
    menuItem_ApplyChair->setEnabled(enabled);
    // Must come before the title, which follows the check mark. It also overrides the toggle that
    // the click itself made.
    menuItem_ApplyChair->setChecked(state != 0);
    SetMarkedTitle(menuItem_ApplyChair, "mainmenu_MenuItem_GiveupChair", "mainmenu_MenuItem_ApplyChair");
}

// State 0 offers the request and 2 offers to give the role up, with the item checked. Any other
// value counts as waiting: state 1 leaves the item unchecked with the pending title.
void TQMainMenuController::UpdateRequestItem(QAction* item, bool enabled, qint64 state, const char* applyKey,
                                             const char* giveUpKey, const char* pendingKey)
{
    item->setEnabled(enabled);
    item->setChecked(state == 2);
    item->setText(CommonText(state == 0 ? applyKey : state == 2 ? giveUpKey : pendingKey));
}

void TQMainMenuController::updateMainMenuItem(bool enabled, qint64 state)
{
    // A waiting request is taken back with the same item, which says so.
    UpdateRequestItem(menuItem_ApplyMain, enabled, state, "mainmenu_MenuItem_ApplyMain", "mainmenu_MenuItem_GiveupMain",
                      "mainmenu_MenuItem_WithdrawMain");
}

void TQMainMenuController::updateSpeakerMenuItem(bool enabled, qint64 state)
{
    UpdateRequestItem(menuItem_ApplySpeak, enabled, state, "mainmenu_MenuItem_ApplySpeak",
                      "mainmenu_MenuItem_GiveupSpeak", "mainmenu_MenuItem_WithdrawSpeak");
}

void TQMainMenuController::updateDesktopShareMenuItem(bool enabled, qint64 state)
{
    menuItem_Share->setEnabled(enabled);
    menuItem_Share->setChecked(state != 0);
    SetMarkedTitle(menuItem_Share, "mainmenu_MenuItem_StopShare", "mainmenu_MenuItem_DesktopShare");
}

void TQMainMenuController::onAbout()
{
    if (m_about.window()->isVisible())
        return;
    // The menu bar belongs to the window in front: the About window comes over it.
    m_about.showOver(QApplication::activeWindow());
}

// Without a configured base nothing is opened. The path begins with a slash, so the base is
// expected to end without one.
void TQMainMenuController::goToPrivacy()
{
    const QString base = shell::DeploymentSettings::Read().privacyBaseUrl;
    if (base.isEmpty())
        return;
    m_openUrl(base + QStringLiteral("/Privacy.html"));
}

// The window owns the bar, but the bar does not own the menus added to it.
QMenuBar* TQMainMenuController::AttachMenuBar(QWidget* window, MenuBarKind kind)
{
    auto* bar = new QMenuBar(window);
    for (int position = 0; position < kMenuCount; ++position)
    {
        // The meeting's commands and its layouts have nothing to act on before a meeting.
        const bool meetingOnly = position == kMeetingMenu || position == kShareMenu || position == kLayoutMenu;
        // A bar for use before a meeting gets positions 0, 4 and 5, in that order.
        if (kind == MenuBarKind::Meeting || !meetingOnly)
            bar->addMenu(m_menus[position]);
    }
    // The bar is placed through the window's layout, so a window without one is given one first.
    if (!window->layout())
        new QVBoxLayout(window);
    window->layout()->setMenuBar(bar);
    return bar;
}
