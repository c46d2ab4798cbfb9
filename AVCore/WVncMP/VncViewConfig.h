// The desktop-share viewer's settings record and the events it reports to its owner: filled by
// the application's viewer adaptor, handed to the viewer component through
// IVncViewMP::StartView and SetConfig, and read back with GetConfig.
#pragma once

#include <cstdint>

// A rectangle in a parent view's coordinates.
struct tagRECT
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const tagRECT&) const = default;
};

struct VncViewConfig
{
    // The parent view the viewer draws into; null for none.
    void* hWndParent = nullptr;
    // Where the drawing view lies inside the parent.
    tagRECT rcView;
    uint8_t bSendKeyboardEvent = 0;
    uint8_t bSendPointerEvent = 0;
    uint8_t bSendClipboard = 0;
    // Clipboard text from the host is passed on to the window.
    uint8_t bServerCutText = 0;
    // The viewer's own drawing view: ignored on input, null from GetConfig.
    void* hWndViewer = nullptr;
    uint8_t bEnableMouseAutoScroll = 0;
    int32_t nZoomPercent = 0;
};

// Event codes of the viewer's notifications (the fourth value of the owner's callback).
enum : uint32_t
{
    VNCVIEW_NOTIFY_LOGIN_OK = 1,
    VNCVIEW_NOTIFY_LOGIN_FAILED = 2,
    VNCVIEW_NOTIFY_CLOSED = 3,
    // First value: the drawing size, second: the desktop size; each width << 16 | height.
    VNCVIEW_NOTIFY_VIEW_CHANGED = 5,
    // First value: the RemoteUserID, second: the viewer's current settings.
    VNCVIEW_NOTIFY_BAD_DATA = 6,
};
