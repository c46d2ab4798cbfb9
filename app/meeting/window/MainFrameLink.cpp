/*
 * Lets the shell drive the meeting window through the MeetingWindowLink interface.
 * InstallMainFrameLink registers a single link object; after that, instance() and
 * destroyMainFrame() go straight to the window class, while the other actions and questions first
 * look for an existing window through Existing(). Without one, actions do nothing and questions
 * return null or 0.
 */
#include "meeting/window/MainFrameLink.h"

#include "meeting/window/TQWndMainFrameCtrl.h"
#include "shell/rooms/MeetingWindowLink.h"

namespace {

class MainFrameLink final : public MeetingWindowLink
{
public:
    // The one call here that reaches instance() without asking whether a window exists; the
    // returned window is dropped.
    void instance() override { TQWndMainFrameCtrl::instance(); }
    bool bExistInstance() override { return TQWndMainFrameCtrl::bExistInstance(); }
    void initAction() override
    {
        if (TQWndMainFrameCtrl* frame = Existing())
            frame->initAction();
    }
    void showTQWindow() override
    {
        if (TQWndMainFrameCtrl* frame = Existing())
            frame->showTQWindow();
    }
    MeetingRoomStateAdaptor* meetingRoomActionAdaptor() override
    {
        TQWndMainFrameCtrl* frame = Existing();
        return frame ? frame->meetingRoomActionAdaptor() : nullptr;
    }
    void quitMeetingRoom() override
    {
        if (TQWndMainFrameCtrl* frame = Existing())
            frame->quitMeetingRoom();
    }
    void destroyMainFrame() override { TQWndMainFrameCtrl::destroyMainFrame(); }
    qint32 productType() override
    {
        TQWndMainFrameCtrl* frame = Existing();
        // 0 stands for "no window", so a caller cannot tell it from a window whose product type is
        // 0.
        return frame ? frame->productType() : 0;
    }

private:
    static TQWndMainFrameCtrl* Existing()
    {
        return TQWndMainFrameCtrl::bExistInstance() ? TQWndMainFrameCtrl::instance() : nullptr;
    }
};

} // namespace

void InstallMainFrameLink()
{
    // Static, so the registered pointer stays valid after this function returns; calling again
    // registers the same object.
    static MainFrameLink link;
    setMeetingWindowLink(&link);
}
