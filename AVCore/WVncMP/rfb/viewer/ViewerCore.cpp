#include "WVncMP/rfb/viewer/ViewerCore.h"

#include <climits>

namespace rfb {

// What a screen can be: 8192 a side holds an 8K display; a host that announces more is
// refused before the viewer allocates a frame buffer for it.
IntParameter Viewer::maxDesktopSide("MaxDesktopSide",
                                    "The largest screen width or height accepted from a server",
                                    8192, 1, 65535);
IntParameter Viewer::maxDesktopBytes(
    "MaxDesktopBytes",
    "The most framebuffer memory, in bytes at 4 bytes a pixel, accepted for a server's screen",
    268435456, 4, INT_MAX);

} // namespace rfb
