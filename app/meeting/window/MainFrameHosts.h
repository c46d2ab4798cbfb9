// The meeting window's side of its panels' host interfaces: each host reaches the running window
// (TQWndMainFrameCtrl's single instance) and, through it, the panel another panel asks for, so
// that no panel includes the window. The window's panel set is made over them. Main thread only.
#pragma once

#include <memory>

class BoardHost;
class MeetingDataHost;
class MeetingPanelHost;
class StatusBarHost;
class SystemSetMeetingLink;

// For the participant list and the chat.
std::unique_ptr<MeetingPanelHost> MakeMainFrameHost();
// For the data area and its tab bar.
std::unique_ptr<MeetingDataHost> MakeMainFrameDataHost();
// For the whiteboard, which the window installs while it lives.
std::shared_ptr<BoardHost> MakeMainFrameBoardHost();
// For the status bar.
std::unique_ptr<StatusBarHost> MakeMainFrameStatusBarHost();
// The settings window's link to the meeting, one for the process; the settings window installs it.
SystemSetMeetingLink& MainFrameSystemSetLink();
