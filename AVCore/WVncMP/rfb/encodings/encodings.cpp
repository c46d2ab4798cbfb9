/*
 * Maps encoding numbers to fixed names for log lines; the results are string literals, so callers
 * may keep the pointer and must not free it.
 */
#include "WVncMP/rfb/encodings/encodings.h"

namespace rfb {

const char* encodingName(int encoding)
{
    switch (encoding) {
    case encodingRaw: return "raw";
    case encodingCopyRect: return "copyRect";
    case encodingRRE: return "RRE";
    case encodingCoRRE: return "CoRRE";
    case encodingHextile: return "hextile";
    case encodingTight: return "Tight";
    case encodingVideo: return "Video";
    case encodingZRLE: return "ZRLE";
    default: return "[unknown encoding]";
    }
}

} // namespace rfb
