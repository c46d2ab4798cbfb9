// Parameters of the RFB viewer: what it agrees to hold for a server.
#pragma once

#include "WVncMP/rfb/Configuration.h"

namespace rfb {

struct Viewer
{
    // Largest framebuffer side, and most framebuffer bytes at 4 bytes a pixel, a server may
    // announce; a bigger screen is refused before anything is allocated for it.
    static IntParameter maxDesktopSide;
    static IntParameter maxDesktopBytes;
};

} // namespace rfb
