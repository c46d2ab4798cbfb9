// A data area and a video area that do nothing and answer as empty ones do, each with a view of
// its name: the base of a test's own panel that answers the few questions the test is about.
#pragma once

#include "PlaceholderPanels.h"
#include "meeting/hosts/MeetingPanels.h"

#include <QPointer>
#include <QWidget>

namespace quiettest {

// The view of the panel's name, made on first use and gone with the panel.
class NamedPanelView
{
public:
    explicit NamedPanelView(const char* name) : m_name(name) {}
    ~NamedPanelView() { delete m_view.data(); }
    NamedPanelView(const NamedPanelView&) = delete;
    NamedPanelView& operator=(const NamedPanelView&) = delete;
    QWidget* get()
    {
        if (!m_view)
            m_view = placeholder::NamedView(QLatin1String(m_name));
        return m_view;
    }

private:
    const char* m_name;
    QPointer<QWidget> m_view;
};

class QuietDataPanel : public MeetingDataPanel
{
public:
    QWidget* view() override { return m_view.get(); }
    void languageChanged() override {}
    void destroy() override {}
    void OnUserDataState(quint64, quint8) override {}
    void OnUserVNCState(quint64, quint8) override {}
    void OnUserVNCAudioState(quint64, quint8) override {}
    void OnUserMediaShare(quint64, quint8, quint8, quint8) override {}
    void OnUserWBMarkState(quint64, quint8) override {}
    void closeUserVNC(quint64) override {}
    void closeUserMediaShare(quint64) override {}
    void UserVNCState(quint64, quint8) override {}
    void activeWB(quint64) override {}
    void UpdateWBBtnPage(bool) override {}
    void setWndState(const std::shared_ptr<RoomWndStateObj>&, bool) override {}
    void viewDidResize() override {}
    qint64 getWBHeight() override { return 0; }
    void newWB() override {}
    void resetWBTopLeft() override {}
    qint64 getActiveDataType() override { return 0; }
    qint64 selectedItemType() override { return 0; }
    quint64 getTabAreaDataBlockListAndSelectItemPos(DataBlockObjList*) override { return 0; }

private:
    NamedPanelView m_view{"Data"};
};

class QuietVideoPanel : public MeetingVideoPanel
{
public:
    QWidget* view() override { return m_view.get(); }
    void languageChanged() override {}
    void destroy() override {}
    void OnUserLeave(quint64) override {}
    bool onUserVideoState(quint64, quint8, quint8) override { return false; }
    void OnUserUpdateInfo(const MeetingUser&) override {}
    void removeRecvVideoWhenHaveMain() override {}
    void makeUserVideoToFirst(quint64, quint8) override {}
    DataBlockObjList resetVideoListByList() override { return {}; }
    void resetVideoListByList(const DataBlockObjList&) override {}
    qint64 maxVideoSplitCount() override { return 64; }
    void addUserVideo(quint64, quint8) override {}
    void viewDidResize() override {}
    qint32 splitType() override { return 4; }
    void setWndState(const std::shared_ptr<RoomWndStateObj>&) override {}
    bool isSingleVideoFullScreen() override { return false; }

private:
    NamedPanelView m_view{"Video"};
};

} // namespace quiettest
