// The toolkit-neutral input events of the viewer's view and the filter they go to. The toolkit
// view converts its own events into these: locations in view coordinates with the origin at the
// bottom left, the desktop's character codes (function keys in 0xF700-0xF7FF) and its
// device-independent modifier flags, so the input chain's tables hold as they are written.
#pragma once

#include <cstdint>
#include <string>

namespace vncview::view {

// Device-independent modifier flags.
inline constexpr uint32_t kCapsLockKeyMask = 0x10000;
inline constexpr uint32_t kShiftKeyMask = 0x20000;
inline constexpr uint32_t kControlKeyMask = 0x40000;
inline constexpr uint32_t kAlternateKeyMask = 0x80000;
inline constexpr uint32_t kCommandKeyMask = 0x100000;
inline constexpr uint32_t kNumericPadKeyMask = 0x200000;
inline constexpr uint32_t kHelpKeyMask = 0x400000;
// The part of a flags word that is device independent.
inline constexpr uint32_t kDeviceIndependentModifierFlagsMask = 0xFFFF0000;

struct ViewPoint
{
    double x = 0;
    double y = 0;
    bool operator==(const ViewPoint&) const = default;
};

struct ViewRect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ViewRect&) const = default;
};

struct ViewEvent
{
    ViewPoint location; // view coordinates
    double timestamp = 0; // seconds
    std::u16string characters;
    std::u16string charactersIgnoringModifiers;
    uint32_t modifierFlags = 0;
    int buttonNumber = 0; // of an other-mouse event: 2 for the middle button
    double deltaY = 0; // of a wheel event; above 0 scrolls up
};

// What the view hands its events to (the event filter).
class IViewEventFilter
{
public:
    virtual ~IViewEventFilter() = default;
    virtual void MouseDown(const ViewEvent& e) = 0;
    virtual void MouseUp(const ViewEvent& e) = 0;
    virtual void RightMouseDown(const ViewEvent& e) = 0;
    virtual void RightMouseUp(const ViewEvent& e) = 0;
    virtual void OtherMouseDown(const ViewEvent& e) = 0;
    virtual void OtherMouseUp(const ViewEvent& e) = 0;
    virtual void MouseMoved(const ViewEvent& e) = 0;
    virtual void MouseDragged(const ViewEvent& e) = 0;
    virtual void RightMouseDragged(const ViewEvent& e) = 0;
    virtual void OtherMouseDragged(const ViewEvent& e) = 0;
    virtual void ScrollWheel(const ViewEvent& e) = 0;
    virtual void KeyDown(const ViewEvent& e) = 0;
    virtual void KeyUp(const ViewEvent& e) = 0;
    virtual void FlagsChanged(const ViewEvent& e) = 0;
};

} // namespace vncview::view
