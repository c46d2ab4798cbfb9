/*
 * Links the data area to the running meeting window, both for questions and for requests. Each
 * method fetches the window through Frame() and tests it: without a window, questions return null
 * and requests are dropped silently. Nothing is stored, so a host made before the window is ready
 * starts working once the window can be found.
 */
#include "meeting/window/MainFrameHosts.h"

#include "bridge/UserMgrAdaptor.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/hosts/MeetingDataHost.h"
#include "meeting/window/TQWndMainFrameCtrl.h"

namespace {

class MainFrameDataHost final : public MeetingDataHost
{
public:
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame ? frame->MainframeWndState() : nullptr;
    }
    // This and meetingRoomWndStateChanged pass the same kind of state to two different methods of
    // the window, so they are not interchangeable.
    void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) override
    {
        if (TQWndMainFrameCtrl* frame = Frame())
            frame->onWndStateChanged(state);
    }
    void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) override
    {
        if (TQWndMainFrameCtrl* frame = Frame())
            frame->meetingRoomWndStateChanged(state);
    }
    void stopVncHost(quint64 userID, bool isVirtual) override
    {
        if (TQWndMainFrameCtrl* frame = Frame())
            frame->stopVncHost(userID, isVirtual);
    }
    void sheetMsg(const QString& msg) override
    {
        // Only the message comes from the panel; the window's other two arguments are passed
        // empty.
        if (TQWndMainFrameCtrl* frame = Frame())
            frame->sheetMsg(msg, QString(), {});
    }
    QWidget* window() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame ? frame->window() : nullptr;
    }

private:
    // The window is made while its panels are: it is looked up at each call, never kept.
    static TQWndMainFrameCtrl* Frame()
    {
        // The existence check comes first so that a panel's call does not reach instance() while
        // there is no window.
        return TQWndMainFrameCtrl::bExistInstance() ? TQWndMainFrameCtrl::instance() : nullptr;
    }
};

} // namespace

std::unique_ptr<MeetingDataHost> MakeMainFrameDataHost()
{
    return std::make_unique<MainFrameDataHost>();
}
