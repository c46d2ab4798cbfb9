// The desktop-share host's RFB connection as a hostile server side meets it: after the
// handshake, the input is a run of blocks (u16 little-endian length, then the block), each handed
// to the connection whole, as the share's framing hands them, over a 64 x 48 stand-in screen.
// Whatever arrives may end the connection with a reason, never more: no read past a block (each
// is an exact-size copy) and no crash.
#include "HostRfbLink.h"

#include "WVncMP/rfb/LogWriter.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = rfb::LogWriter::setLogParams("*::0");
    (void)quiet;
    VncHostConfig config;
    // Byte 0 picks the share mode (0 the whole screen, 3 a rectangle, 4 H.264 frames) and
    // whether input is accepted, so each path of an update and of the input is reached.
    if (size > 0) {
        const uint8_t modes[] = {0, 3, 4};
        config.nShareMode = modes[data[0] % 3];
        config.rcShare[2] = 64;
        config.rcShare[3] = 48;
        config.bAcceptKeyboardEvent = config.bAcceptPointerEvent = (data[0] >> 2) & 1;
        ++data;
        --size;
    }
    // The pool is made once: its first blocks are a megabyte. The output buffer starts at what a
    // whole update of the stand-in screen takes (it grows when an update needs more), not at the
    // share's 4 MiB, which cost more to clear than the input to handle.
    static vncmptest::RefusingAllocator* pool = new vncmptest::RefusingAllocator;
    constexpr size_t kOutBuffer = 64 * 48 * 4 + 1024;
    vnchost::HostRfbLink link(64, 48, config, pool, kOutBuffer);
    link.Handshake();
    size_t at = 0;
    while (at + 2 <= size && !link.Closing()) {
        const size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        if (length > size - at)
            break;
        link.Send(vnchost::Bytes(data + at, data + at + length));
        link.Take();
        at += length;
    }
    return 0;
}
