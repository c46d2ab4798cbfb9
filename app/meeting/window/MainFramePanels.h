// The real panels of a meeting window, each over the window's host for it.
#pragma once

#include "meeting/hosts/MeetingPanels.h"

// The video area, participant list, chat, data area, status bar, settings window and layout
// chooser (the centre layouts are the window's own). The window is the video area's and the
// layout chooser's; never null.
MeetingPanelSet MakeMeetingPanels(TQVideoAreaWindow* window);
