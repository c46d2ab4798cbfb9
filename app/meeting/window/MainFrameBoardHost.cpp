/*
 * Answers the whiteboard's questions about the meeting window by passing each one to the running
 * main frame. Every method fetches the window through Frame() and falls back to null or false when
 * there is none, so callers must be ready for those answers. The host keeps no state, and its
 * factory returns a new one at each call.
 */
#include "meeting/window/MainFrameHosts.h"

#include "meeting/hosts/BoardHost.h"
#include "meeting/window/TQWndMainFrameCtrl.h"

namespace {

class MainFrameBoardHost final : public BoardHost
{
public:
    QWidget* window() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame ? frame->window() : nullptr;
    }
    bool isMainframeFullScreen() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        // With no window the answer is false, the same as for a window that is not full screen.
        return frame && frame->isMainframeFullScreen();
    }
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame ? frame->MainframeWndState() : nullptr;
    }
    MeetingDataPanel* viewCtrl_MeetingDataArea() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame ? frame->viewCtrl_MeetingDataArea() : nullptr;
    }
    MeetingChatPanel* viewCtrl_Chat() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame ? frame->viewCtrl_Chat() : nullptr;
    }
    MeetingStatusPanel* viewCtrl_StatusBar() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame ? frame->viewCtrl_StatusBar() : nullptr;
    }

private:
    // Looked up at each call, never kept: a window being dropped is no longer the meeting's.
    static TQWndMainFrameCtrl* Frame()
    {
        // instance() is reached only after bExistInstance() has confirmed a window, so a question
        // from the board does not call for one when none is there.
        return TQWndMainFrameCtrl::bExistInstance() ? TQWndMainFrameCtrl::instance() : nullptr;
    }
};

} // namespace

std::shared_ptr<BoardHost> MakeMainFrameBoardHost()
{
    return std::make_shared<MainFrameBoardHost>();
}
