// What the viewer's connection needs of the window around its view and of its neighbours, each
// a small interface the application implements (its Qt window and panels) and tests fake: the
// window with its scroll view, panels and tracking rectangles; the pasteboard; the server
// record; the display-name translations; the owner of all connections; the reader of the
// server's bytes. Rectangles and points are in view coordinates with the origin at the bottom
// left.
#pragma once

#include "WVncMP/view/ViewEvent.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vncview::input {

using TrackingTag = int64_t;

struct WindowSize
{
    double width = 0;
    double height = 0;
    bool operator==(const WindowSize&) const = default;
};

class IConnectionWindow
{
public:
    virtual ~IConnectionWindow() = default;

    virtual void SetTitle(const std::string& title) = 0;
    // Closes the window; it calls the connection's WindowWillClose first.
    virtual void Close() = 0;

    // The pointer now, in the view's coordinates.
    virtual view::ViewPoint PointerInView() = 0;
    virtual TrackingTag AddTrackingRect(const view::ViewRect& rect, bool assumeInside) = 0;
    virtual void RemoveTrackingRect(TrackingTag tag) = 0;
    virtual void SetAcceptsMouseMovedEvents(bool accept) = 0;
    virtual void InvalidateCursorRects() = 0;

    virtual view::ViewRect ScrollViewBounds() = 0;
    virtual void SetScrollers(bool horizontal, bool vertical) = 0;
    // Moves the scroll view's content after the pointer reached an edge in full screen.
    virtual void ReflectScrolledClipView() = 0;

    virtual void SetFlushEnabled(bool enabled) = 0;
    virtual void Flush() = 0;

    // Full screen: the frame and style to go back to, and the switch itself.
    virtual view::ViewRect Frame() = 0;
    virtual uint32_t StyleMask() = 0;
    virtual WindowSize ScreenSize() = 0;
    virtual void EnterFullscreen() = 0;
    virtual void LeaveFullscreen(const view::ViewRect& frame, uint32_t styleMask) = 0;
    virtual void SetMaxSize(const WindowSize& size) = 0;
    virtual void MakeViewFirstResponder() = 0;
    virtual void BringToFront() = 0;

    // The rename and options panels.
    virtual void ShowNewTitlePanel(const std::string& title) = 0;
    virtual std::string NewTitleFieldText() = 0;
    virtual void HideNewTitlePanel() = 0;
    virtual void ShowOptionPanel(const std::string& title) = 0;
    virtual void SetStatisticText(const std::string& text) = 0;
    virtual void Beep() = 0;
};

// A pasteboard: the strings it holds for a type (a list of names for the file-names type).
class IPasteboard
{
public:
    virtual ~IPasteboard() = default;
    virtual std::vector<std::string> Types() const = 0;
    virtual std::vector<std::u16string> StringsForType(const std::string& type) const = 0;
};

inline constexpr const char* kStringPboardType = "NSStringPboardType";
inline constexpr const char* kFilenamesPboardType = "NSFilenamesPboardType";

class IServerData
{
public:
    virtual ~IServerData() = default;
    // Empty: the local machine.
    virtual std::string Host() const = 0;
    virtual bool Fullscreen() const = 0;
};

class IDisplayNameManager
{
public:
    virtual ~IDisplayNameManager() = default;
    virtual std::string TranslateDisplayName(const std::string& name, const std::string& host) = 0;
    virtual void SetDisplayNameTranslation(const std::string& title, const std::string& name, const std::string& host) = 0;
};

class IConnectionOwner
{
public:
    virtual ~IConnectionOwner() = default;
    virtual void MakeAllConnectionsWindowed() = 0;
};

// Takes the server's bytes; answers how many it consumed.
class IRfbReader
{
public:
    virtual ~IRfbReader() = default;
    virtual size_t ReadBytes(const uint8_t* data, size_t length) = 0;
};

} // namespace vncview::input
