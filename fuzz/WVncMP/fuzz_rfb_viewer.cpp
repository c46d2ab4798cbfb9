// The viewer side as a hostile server meets it: the server's version, its security types or
// refusal, the security result, ServerInit, then messages (updates with any encoding, colour
// map entries, bell, cut text, cursor shapes, desktop sizes). Byte 0: bit 0 answer as 3.3
// only, bit 1 the viewer's order of security types, bit 2 a second accepted type, bit 3 a
// shared session. Whatever arrives may only end the connection with an exception; nothing may
// be drawn outside the framebuffer.
#include "RfbPeers.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/security/SecTypes.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const bool quiet = rfb::LogWriter::setLogParams("*::0");
    (void)quiet;
    TestViewer viewer;
    viewer.setProtocol3_3(data[0] & 1);
    viewer.setClientSecTypeOrder(data[0] & 2);
    if (data[0] & 4)
        viewer.addSecType(rfb::secTypeVncAuth);
    viewer.encodings = {rfb::encodingTight, rfb::encodingZRLE, rfb::encodingHextile, rfb::encodingRRE,
                        rfb::encodingCopyRect, rfb::encodingRaw, rfb::pseudoEncodingCursor,
                        rfb::pseudoEncodingDesktopSize, rfb::pseudoEncodingLastRect};
    viewer.setShared(data[0] & 8);
    try
    {
        viewer.initialiseProtocol();
        viewer.in.feed(Bytes(data + 1, data + size));
        viewer.pump();
    }
    catch (const rdr::Exception&)
    {
    }
    return 0;
}
