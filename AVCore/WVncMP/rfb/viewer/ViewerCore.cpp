#include "WVncMP/rfb/viewer/ViewerCore.h"

#include <climits>

namespace rfb {

IntParameter Viewer::maxDesktopSide("MaxDesktopSide",
                                    "The largest screen width or height accepted from a server",
                                    16384, 1, 65535);
IntParameter Viewer::maxDesktopBytes(
    "MaxDesktopBytes",
    "The most framebuffer memory, in bytes at 4 bytes a pixel, accepted for a server's screen",
    1073741824, 4, INT_MAX);

} // namespace rfb
