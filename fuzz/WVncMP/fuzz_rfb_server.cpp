// The host side of desktop sharing as a hostile viewer meets it: a server with a desktop takes
// the viewer's bytes (version, security type, the VNC authentication response, ClientInit,
// then messages) in pieces, as its socket delivers them, and answers. Byte 0: bits 0-1 the
// security types offered, bit 2 the 3.3 protocol only, bits 3-7 the size of the pieces; the
// rest is what the viewer sends. Nothing may crash or read outside what arrived; a closed
// connection stays closed.
#include "RfbPeers.h"

#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/security/Password.h"
#include "WVncMP/rfb/security/SSecurityFactoryStandard.h"
#include "WVncMP/rfb/server/ServerCore.h"
#include "WVncMP/rfb/server/VNCSConnectionST.h"
#include "WVncMP/rfb/server/VNCServerST.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const bool once = [] {
        rfb::LogWriter::setLogParams("*::0");
        const rfb::ObfuscatedPassword password{rfb::PlainPassword("secret")};
        rfb::SSecurityFactoryStandard::vncAuthPasswd.setParam(password.data(), password.length());
        return true;
    }();
    (void)once;
    static const char* const kTypes[] = {"None", "VncAuth", "VncAuth,None", "None,VncAuth"};
    rfb::Server::securityTypes.setParam(kTypes[data[0] & 3]);
    rfb::Server::protocol3_3.setParam((data[0] & 4) != 0);
    const size_t piece = 1 + (data[0] >> 3) * 8;

    FakeClock clock;
    FakeDesktop desktop(32, 24);
    MemSocket sock("127.0.0.1", 40000);
    {
        rfb::VNCServerST server("fuzz", &desktop);
        server.setClock(&clock);
        server.addSocket(&sock);
        size_t pieces = 0;
        for (size_t at = 1; at < size && !sock.isShutdown(); at += piece, ++pieces)
        {
            const size_t n = std::min(piece, size - at);
            sock.in().feed(Bytes(data + at, data + at + n));
            server.processSocketEvent(&sock);
            // The desktop changes now and then, so that updates go out in the viewer's format.
            if (pieces % 4 == 3)
            {
                desktop.paint();
                server.addChanged(rfb::Region(desktop.fb.getRect()));
                server.tryUpdate();
            }
            sock.out().take();
        }
        // Input after the close is ignored.
        if (sock.isShutdown())
        {
            sock.in().feed(Bytes(data, data + std::min<size_t>(size, 16)));
            server.processSocketEvent(&sock);
        }
        server.removeSocket(&sock);
    }
    return 0;
}
