// What the whiteboard asks of the meeting window: the window its save sheet hangs from and that
// takes the keyboard back from the board and its palette, whether the whiteboard tab is shown
// (through the data area), and what the annotation palette is placed by (the data area's
// whiteboard height, the chat panel's width, the status bar's height, full screen with a full
// area). The whiteboard library sits above the meeting library, so the window installs its host
// here while it lives and the board never names the window; without a host every answer is
// "none". A test installs one of its own. Main thread only.
#pragma once

#include "meeting/hosts/MeetingPanels.h"

#include <memory>

class QWidget;
struct RoomWndStateObj;

class BoardHost
{
public:
    virtual ~BoardHost() = default;
    // The meeting window, or null; asking never opens one.
    virtual QWidget* window() = 0;
    virtual bool isMainframeFullScreen() = 0;
    // Null without a meeting window.
    virtual std::shared_ptr<RoomWndStateObj> MainframeWndState() = 0;
    // The panels, each null without a meeting window.
    virtual MeetingDataPanel* viewCtrl_MeetingDataArea() = 0;
    virtual MeetingChatPanel* viewCtrl_Chat() = 0;
    virtual MeetingStatusPanel* viewCtrl_StatusBar() = 0;
};

namespace meeting
{

// The installed host, or one that answers null and false. Held by the caller for its call: an
// answer may install another host.
std::shared_ptr<BoardHost> MeetingBoardHost();
// Installs the owner's host; a later install replaces it.
void InstallBoardHost(const void* owner, std::shared_ptr<BoardHost> host);
// Removes the owner's host; another owner's stays (a new meeting window can install its host
// before the one it replaces is gone).
void RemoveBoardHost(const void* owner);

} // namespace meeting
