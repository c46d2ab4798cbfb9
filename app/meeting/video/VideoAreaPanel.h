// The video area as the meeting window drives it: TQViewVideoAreaCtrl behind MeetingVideoPanel.
#pragma once

#include "meeting/hosts/MeetingPanels.h"

// An adapter between the panel interface, with its unsigned user ids, and the controller, with
// signed ones. Behaviour belongs in the controller; only conversions and argument unpacking belong
// here.
class VideoAreaPanel final : public MeetingVideoPanel
{
public:
    // The window is the area's; not owned.
    explicit VideoAreaPanel(TQVideoAreaWindow* window);
    ~VideoAreaPanel() override;

    QWidget* view() override;
    void languageChanged() override;
    void destroy() override;
    void OnUserLeave(quint64 userID) override;
    bool onUserVideoState(quint64 userID, quint8 bState, quint8 bID) override;
    void OnUserUpdateInfo(const MeetingUser& user) override;
    void removeRecvVideoWhenHaveMain() override;
    void makeUserVideoToFirst(quint64 userID, quint8 mediaID) override;
    // Takes no list and returns one, while the overload below takes a list and returns nothing.
    DataBlockObjList resetVideoListByList() override;
    void resetVideoListByList(const DataBlockObjList& list) override;
    qint64 maxVideoSplitCount() override;
    void addUserVideo(quint64 userID, quint8 mediaID) override;
    void viewDidResize() override;
    qint32 splitType() override;
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state) override;
    bool isSingleVideoFullScreen() override;
    QWidget* view_VideoWidgetArea() override;
    quint64 titleHeight() override;
    void resetLocalVideoItem() override;
    // Borrowed: the pointer is good only while the panel lives, and the caller must not delete it.
    TQViewVideoAreaCtrl* videoAreaCtrl() override { return m_area.get(); }

private:
    // Set in the constructor and not replaced afterwards, so the methods use it without a null
    // check; destroy() calls into the controller but does not release it.
    std::unique_ptr<TQViewVideoAreaCtrl> m_area;
};
