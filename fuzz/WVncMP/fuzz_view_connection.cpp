// The viewer's RFB connection as a hostile host meets it, after a valid handshake: byte 0
// picks the host's pixel format and the window (memory or on-screen), then blocks follow, each
// a u16 length and its bytes, fed as the framing hands them over (a block cut mid-message, a
// pixel-format message, colour maps, any rectangle). Whatever arrives may only end the
// connection with an RFB exception: no over-read, no crash.
#include "VncMPDoubles.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/messages/ConnParams.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"
#include "WVncMP/vncmp/VNCHostMsgWriter.h"
#include "WVncMP/vncmp/VncMPMsgProcessor.h"
#include "WVncMP/vncview/CVNCViewConnection.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

const rfb::PixelFormat kFormats[] = {
    rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0),
    rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0),
    rfb::PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6),
    rfb::PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0),
};

// The ServerInit of a 64 x 48 desktop in pf.
std::vector<uint8_t> ServerInit(const rfb::PixelFormat& pf)
{
    rfb::ConnParams cp;
    cp.setPF(pf);
    cp.width = 64;
    cp.height = 48;
    cp.setName("fuzz");
    rdr::MemOutStream out;
    vnchost::CVNCHostMsgWriter writer(&cp, &out);
    writer.writeServerInit();
    return std::vector<uint8_t>(out.data(), out.data() + out.length());
}

void Feed(vncview::CVNCViewConnection& c, const std::vector<uint8_t>& block)
{
    c.processData(block.data(), static_cast<uint32_t>(block.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const bool quiet = rfb::LogWriter::setLogParams("*::0");
    (void)quiet;
    // The pool is made once: its first blocks are a megabyte.
    static vncmptest::RefusingAllocator* allocator = new vncmptest::RefusingAllocator;
    vncmptest::ScriptedShareSession session;
    vncmptest::RecordingShareReader reader;
    vncmp::CVncMPMsgProcessor processor;
    // The processor's buffer for blocks that arrive in pieces: this target hands its blocks to the
    // connection whole, so the input's size is room enough, where the share's 4 MiB cost more
    // per input than the input itself.
    processor.Init(&session, allocator, &reader, 3, static_cast<uint32_t>(size));
    std::recursive_mutex sendLock;
    uint32_t tick = 0;
    vncview::CVNCViewConnection connection([&] { return tick += 7; });
    VncViewConfig config;
    connection.setConfig(config, (data[0] & 4) == 0, 0);
    connection.init(&processor, &sendLock);
    try {
        Feed(connection, {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'});
        Feed(connection, {1, 1});
        Feed(connection, {0, 0, 0, 0});
        Feed(connection, ServerInit(kFormats[data[0] & 3]));
        size_t at = 1;
        while (at + 2 <= size) {
            const size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
            at += 2;
            const size_t n = length < size - at ? length : size - at;
            // A block of its own, so a read past it is seen.
            std::vector<uint8_t> block(data + at, data + at + n);
            Feed(connection, block);
            at += n;
        }
    } catch (const rdr::Exception&) {
    }
    return 0;
}
