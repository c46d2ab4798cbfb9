#include "meeting/window/MainFramePanels.h"

#include "meeting/chat/TQViewChatCtrl.h"
#include "meeting/data/TQViewMeetingDataAreaCtrl.h"
#include "meeting/hosts/MeetingPanelHost.h"
#include "meeting/layout/TQWndLayoutSetCtrl.h"
#include "meeting/participants/TQViewMeetingUserCtrl.h"
#include "meeting/settings/SystemSetWindow.h"
#include "meeting/statusbar/TQViewStatusBarCtrl.h"
#include "meeting/video/VideoAreaPanel.h"
#include "meeting/window/MainFrameHosts.h"
#include "meeting/window/TQWndMainFrameCtrl.h"
#include "platform/audio/CachedSoundServer.h"

namespace {

// The bar's system levels are the desktop's PulseAudio devices; its network timer runs on the
// window's clock.
std::unique_ptr<MeetingStatusPanel> MakeStatusBar(platform::ui::IUiClock* clock)
{
    return std::make_unique<TQViewStatusBarCtrl>(
        MakeMainFrameStatusBarHost(),
        // The window reads and sets the system levels from the cached state: a sound server that
        // is slow or gone delays only the cache's own thread, never this one. The audio
        // manager's volume control shares the same cache, its connection and its thread.
        std::shared_ptr<platform::ISystemAudioControls>(
            platform::CreateSoundServerAudioControls(platform::SharedDesktopSoundServer())),
        clock);
}

} // namespace

MeetingPanelSet MakeMeetingPanels(TQVideoAreaWindow* window)
{
    MeetingPanelSet set;
    set.videoArea = std::make_unique<VideoAreaPanel>(window);
    set.meetingUser = std::make_unique<TQViewMeetingUserCtrl>(MakeMainFrameHost());
    set.chat = std::make_unique<TQViewChatCtrl>(MakeMainFrameHost());
    set.dataArea = std::make_unique<TQViewMeetingDataAreaCtrl>(MakeMainFrameDataHost());
    set.systemSet = std::make_unique<SystemSetWindow>(MainFrameSystemSetLink());
    set.statusBar = MakeStatusBar(TQWndMainFrameCtrl::clock());
    set.layoutSet = std::make_unique<TQWndLayoutSetCtrl>(*window);
    return set;
}
