// The input stage of the desktop-share viewer's Qt view: the event filter a view makes for
// itself, running on the application's Qt clock with the viewer's default profile, its button
// emulation gestures set up as that profile gives them, and the program's key equivalents
// ("meeting/desktopshare/VncKeyEquivalents.h") asked before a key is sent.
#pragma once

#include <memory>

namespace vncview::input {
class EventFilter;
}
namespace vncview::view {
class VncView;
}

namespace meeting::vncqt {

// A filter (and its connection) for the view, which is to own it. Main thread only.
std::unique_ptr<::vncview::input::EventFilter> MakeViewEventFilter(::vncview::view::VncView& view);

} // namespace meeting::vncqt
