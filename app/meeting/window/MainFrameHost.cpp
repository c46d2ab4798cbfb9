/*
 * Serves the participant list and the chat, and also backs the status bar's host. Window questions
 * go through Frame(); video requests go one step further through Area(), which follows the window
 * to its video panel and on to that panel's controller. The current room's details come from the
 * conference data container instead, so they do not depend on a window. A missing link in a path
 * gives null or false rather than a failure.
 */
#include "meeting/window/MainFrameHosts.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "meeting/hosts/MeetingPanelHost.h"
#include "meeting/video/TQViewVideoAreaCtrl.h"
#include "meeting/video/TQViewVideoItem.h"
#include "meeting/window/TQWndMainFrameCtrl.h"

namespace {

class MainFrameHost final : public MeetingPanelHost
{
public:
    MeetingRoomStateAdaptor* meetingRoomActionAdaptor() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame ? frame->meetingRoomActionAdaptor() : nullptr;
    }
    bool isMainframeFullScreen() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame && frame->isMainframeFullScreen();
    }
    QWidget* window() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame ? frame->window() : nullptr;
    }
    MeetingChatPanel* viewCtrl_Chat() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame ? frame->viewCtrl_Chat() : nullptr;
    }
    // The result tells whether there was a video area to take the request, not whether the video
    // was added: the controller's call reports nothing back here.
    bool addUserVideo(quint64 userID, quint8 mediaID) override
    {
        TQViewVideoAreaCtrl* area = Area();
        if (area)
            area->addUserVideo(static_cast<qint64>(userID), mediaID);
        return area != nullptr;
    }
    // As with adding, true means only that the request reached a video area.
    bool removeUserVideo(quint64 userID, quint8 mediaID) override
    {
        TQViewVideoAreaCtrl* area = Area();
        if (area)
            area->removeUserVideo(static_cast<qint64>(userID), mediaID);
        return area != nullptr;
    }
    // The caller supplies the object to fill; false also covers a missing container.
    bool getCurrentRoomInfo(const std::shared_ptr<RoomInfoObj>& room) override
    {
        ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance();
        return container && container->getCurrentRoomInfo(room);
    }

private:
    // The window is made while its panels are: it is looked up at each call, never kept.
    static TQWndMainFrameCtrl* Frame()
    {
        return TQWndMainFrameCtrl::bExistInstance() ? TQWndMainFrameCtrl::instance() : nullptr;
    }
    // Null when the window, its video panel or the panel's controller is missing. It is worked out
    // again at each call, so no pointer outlives the panel that owns the controller.
    static TQViewVideoAreaCtrl* Area()
    {
        TQWndMainFrameCtrl* frame = Frame();
        MeetingVideoPanel* video = frame ? frame->viewCtrl_VideoArea() : nullptr;
        return video ? video->videoAreaCtrl() : nullptr;
    }
};

} // namespace

std::unique_ptr<MeetingPanelHost> MakeMainFrameHost()
{
    return std::make_unique<MainFrameHost>();
}
