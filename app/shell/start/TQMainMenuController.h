// The application's menus and its About window. The menus are shared QMenus that every
// top-level window shows in its own menu bar (AttachMenuBar): the windows before a meeting
// (login, room choice, room start-up) show the application, window and help menus, the meeting
// window all of them; every title comes from the string table. The meeting window binds the meeting items and the layout actions while a meeting runs
// and feeds the user's states; outside a meeting the meeting and layout menus are disabled.
// Services, Hide others and Show all have no counterpart on this desktop and stay hidden; Hide
// minimises the application's windows. Main thread only.
#pragma once

#include "bridge/objects/ClientConfigObj.h"
#include "bridge/objects/RoomWndStateObj.h"
#include "shell/start/AboutWindowController.h"
#include "uikit/windows/TQWindowController.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <functional>
#include <memory>
#include <vector>

class QMenuBar;

class TQMainMenuController : public QObject
{
public:
    TQMainMenuController();
    ~TQMainMenuController() override;

    // The registered controller, or null.
    static TQMainMenuController* instance();
    void initInstance();
    void initAction();
    void languageChanged();
    void setEnabledMeetingMenu(bool enabled);
    void setEnabledLayoutMenu(bool enabled);
    // A repeated call first removes the split items the previous call added: the lookups by tag
    // expect one item per tag.
    void initSplitScreenMenu();
    // The action gets the tag of the item chosen; an empty action unbinds.
    void setSplitScreenMenuAction(std::function<void(int tag)> action);
    void setStandardLayoutMenuAction(std::function<void()> action);
    void setTrainLayoutMenuAction(std::function<void()> action);
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state);
    void updateChairMenuItem(bool enabled, qint64 state);
    void updateMainMenuItem(bool enabled, qint64 state);
    void updateSpeakerMenuItem(bool enabled, qint64 state);
    void updateDesktopShareMenuItem(bool enabled, qint64 state);
    void onAbout();
    void goToPrivacy();

    // Which menus a window's bar shows: before a meeting, only those whose items apply there.
    enum class MenuBarKind
    {
        BeforeMeeting,
        Meeting,
    };
    // A menu bar of the shared menus for a top-level window (it becomes the bar's parent).
    QMenuBar* AttachMenuBar(QWidget* window, MenuBarKind kind);

    // The menus by position: application, meeting, share, layout, window, help.
    QMenu* menu(int position) const { return m_menus[position]; }
    // The layout menu's item of that tag (0: the first with tag 0), or null.
    QAction* layoutItemWithTag(int tag) const;

    TQWindowController* wndCtrl_About() { return &m_about; }
    // Null until the About window is first shown.
    QLabel* lab_ProgramName() const { return m_about.programName(); }
    QLabel* lab_ProgramVersion() const { return m_about.programVersion(); }
    QLabel* lab_ProgramRight() const { return m_about.programRight(); }
    QPushButton* privacyButton() const { return m_about.privacyButton(); }

    QAction* menuItem_About = nullptr;
    QAction* menuItem_SystemSet = nullptr;
    QAction* menuItem_Services = nullptr;
    QAction* menuItem_Hide = nullptr;
    QAction* menuItem_HideOther = nullptr;
    QAction* menuItem_ShowAll = nullptr;
    QAction* menuItem_Quit = nullptr;
    QAction* menuItem_Share = nullptr;
    QAction* menuItem_WhiteBoard = nullptr;
    QAction* menuItem_ApplyChair = nullptr;
    QAction* menuItem_ApplyMain = nullptr;
    QAction* menuItem_ApplySpeak = nullptr;
    QAction* menuItem_StandardLayout = nullptr;
    QAction* menuItem_TrainLayout = nullptr;
    QAction* menuItem_Min = nullptr;
    QAction* menuItem_Zoom = nullptr;
    QAction* menuItem_Bring = nullptr;
    QAction* menuItem_TQHelp = nullptr;

    // Where the controller reads the meeting window's product type and the room's configuration
    // (by default: no meeting window answers 0; the container adaptor's room configuration).
    void SetProductTypeSource(std::function<qint64()> source) { m_productType = std::move(source); }
    void SetRoomConfigSource(std::function<bool(const std::shared_ptr<RoomConfigObj>&)> source)
    {
        m_roomConfig = std::move(source);
    }
    // Where the privacy page and the manual are opened (by default the desktop's opener).
    void SetOpenUrlForTesting(std::function<bool(const QString&)> open) { m_openUrl = std::move(open); }

private:
    QAction* AddItem(QMenu* menu);
    void SetMarkedTitle(QAction* item, const char* markedKey, const char* unmarkedKey);
    void UpdateRequestItem(QAction* item, bool enabled, qint64 state, const char* applyKey, const char* giveUpKey,
                           const char* pendingKey);

    std::vector<QMenu*> m_menus;
    std::vector<QAction*> m_splitItems;
    std::function<void(int)> m_splitAction;
    std::function<void()> m_standardAction;
    std::function<void()> m_trainAction;
    std::function<qint64()> m_productType;
    std::function<bool(const std::shared_ptr<RoomConfigObj>&)> m_roomConfig;
    std::function<bool(const QString&)> m_openUrl;
    AboutWindowController m_about;
    bool m_aboutBound = false;
};
