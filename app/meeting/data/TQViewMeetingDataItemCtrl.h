// The base of every item of the meeting data area: a whiteboard, a shared desktop or a shared
// media file. An item is one tab's content; the data area ties it to its tab by int_UserData and
// calls the hooks below on the main thread. Every hook does nothing here.
#pragma once

#include "uikit/windows/TQViewController.h"

#include <QtGlobal>

class TQViewMeetingDataItemCtrl : public TQViewController
{
public:
    // The kinds of item (itemType).
    static constexpr qint32 kWhiteBoardItem = 0;
    static constexpr qint32 kDesktopShareItem = 1;
    static constexpr qint32 kMediaShareItem = 2;

    explicit TQViewMeetingDataItemCtrl(qint32 itemType, QWidget* view = nullptr, QObject* parent = nullptr);

    // The data area's size changed.
    virtual void viewDidResize() {}
    // The local user became the main speaker (state 2) while this item's tab is selected.
    virtual void OnUserDataState(quint64 userID, quint8 bDataState);
    // The user closed the item's tab.
    virtual void onItemClosed() {}
    // Whiteboard items only: scroll the page back to its top-left corner, enable or disable the
    // page chooser (the main speaker's), show that page.
    virtual void resetWBTopLeft() {}
    virtual void UpdateWBBtnPage(bool) {}
    virtual void SetCurPage(int) {}

    qint32 itemType() const { return m_itemType; }
    void setItemType(qint32 itemType) { m_itemType = itemType; }
    // Whiteboards: the whiteboard identifier; shared desktops and media: the tab's identifier.
    quint64 int_UserData() const { return m_userData; }
    void setInt_UserData(quint64 userData) { m_userData = userData; }

private:
    qint32 m_itemType;
    quint64 m_userData = 0;
};
