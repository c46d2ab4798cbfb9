// The meeting data area's tab bar: the scrolling row of tabs, the arrows that move the selection
// left and right, and the buttons that put the data area into the full area and take it out. It
// turns the row's events into the data area's delegate calls and grants the close buttons while
// the local user is the main speaker. Main thread only.
#pragma once

#include "meeting/data/TQTabBarItemButton.h"
#include "platform/ui/WeakDelegate.h"
#include "uikit/bars/TQWidgetButtonArrayBar.h"
#include "uikit/windows/TQViewController.h"

#include <QString>

class MeetingDataHost;
class QLabel;
class TQImageStateButton;

class TQViewMeetingDataTabbarDelegate
{
public:
    virtual ~TQViewMeetingDataTabbarDelegate() = default;
    virtual bool onTabBarItemWillChanged(qint64 tabID, bool state) = 0;
    // NO for the tab that lost the selection, then YES for the selected one.
    virtual void onTabBarItemDidChanged(qint64 tabID, bool state) = 0;
    virtual bool onTabBarItemWillClosed(qint64 tabID) = 0;
    virtual void onTabBarItemDidClosed(qint64 tabID) = 0;
};

class TQViewMeetingDataTabBarCtrl final : public TQViewController, public TQWidghtButtonArrayBarDelegate
{
public:
    static constexpr QSizeF kTabSize{140, 32};

    // The host is not owned and outlives the tab bar.
    explicit TQViewMeetingDataTabBarCtrl(MeetingDataHost& host, QObject* parent = nullptr);
    ~TQViewMeetingDataTabBarCtrl() override;

    void viewDidLoad() override;

    // A new tab at the right end, not selected; its identifier, or 0 for an empty title.
    quint64 addBUttonItem(const QString& title, int dataType);
    quint64 addBUttonItemEx(const QString& title, quint64 userData, int dataType);
    void removeButtonItem(quint64 tabID);
    void removeButtonItemUserData(quint64 userData);
    void selectItem(quint64 tabID);
    void selectItemByUserData(quint64 userData);
    // -1 without a selection.
    qint64 getSelectedItemID() const;
    // Selects the last tab when none is selected.
    void autoChangeItem();
    // State 2 grants the main speaker's rights (arrows, close buttons); any other takes them.
    void OnUserDataState(quint64 userID, quint8 bDataState);

    void onGoLeft();
    void onGoRight();
    void onEnterFullScreen();
    void onExitFullScreen();

    // --- TQWidghtButtonArrayBarDelegate -----------------------------------------------------
    bool onTabItemWillChanged(TQWidgetButtonArrayItem* item) override;
    void onTabItemDidChanged(qint64 itemID, qint64 changedItemID) override;
    bool onTabItemWillClosed(TQWidgetButtonArrayItem* item) override;
    void onTabItemDidClosed(qint64 itemID) override;

    bool bDataState() const { return m_bDataState; }
    TQWidgetButtonArrayBar* buttonArrayBar();
    TQImageStateButton* imgBtn_GoLeft();
    TQImageStateButton* imgBtn_GoRight();
    TQImageStateButton* imgBtn_FullScreen();
    TQImageStateButton* imgBtn_ExitFullScreen();

    // Not owned; the reference empties when the delegate (a QObject) goes.
    TQViewMeetingDataTabbarDelegate* delegate_Tabbar() const { return m_delegate.Get(); }
    void setDelegate_Tabbar(TQViewMeetingDataTabbarDelegate* delegate) { m_delegate.Set(delegate); }

protected:
    QWidget* loadView() override;

private:
    void UpdateArrows();
    // One arrow's step: move the selection that way; the arrow stays on while a tab lies further.
    void Step(bool (TQWidgetButtonArrayBar::*move)(),
              TQWidgetButtonArrayItem* (TQWidgetButtonArrayBar::*further)() const, TQImageStateButton* arrow,
              TQImageStateButton* back);
    // Hands a copy of the window state, with the full area changed by change, to the window;
    // nothing when change answers NO.
    template <class Change> bool ChangeFullArea(Change change);

    MeetingDataHost& m_host;
    bool m_bDataState = false;
    QLabel* m_imgViewBackground = nullptr;
    TQWidgetButtonArrayBar* m_buttonArrayBar = nullptr;
    TQImageStateButton* m_imgBtnGoLeft = nullptr;
    TQImageStateButton* m_imgBtnGoRight = nullptr;
    TQImageStateButton* m_imgBtnFullScreen = nullptr;
    TQImageStateButton* m_imgBtnExitFullScreen = nullptr;
    platform::ui::WeakDelegate<TQViewMeetingDataTabbarDelegate> m_delegate;
};
