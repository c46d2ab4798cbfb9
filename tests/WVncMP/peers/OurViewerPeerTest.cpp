// Our viewer against independent servers over TCP: a test server built on libvncserver, and
// x11vnc sharing an Xvfb display whose picture is known. The viewer must end up with exactly
// the server's framebuffer.
#include "PeerSupport.h"

#include <cstdio>
#include <cstdlib>

using namespace rfb;

namespace {

// Runs our viewer on a TCP connection until its picture equals the pattern; false on time-out.
bool viewUntilPattern(network::TcpSocket& sock, TestViewer& viewer, double seconds, std::string* why)
{
    // Each turn of the loop reads what has come, lets the viewer handle it, and compares the
    // picture once per finished update. An exception from the streams or the viewer ends the run
    // with its text in why.
    const auto start = Clock_::now();
    viewer.initialiseProtocol();
    // The count of finished updates at the last request; -1 equals no count, so the first turn in
    // the normal state sends a request. With 0 updates finished it becomes 0, and nothing more is
    // asked until the count reaches 1.
    int requestedAfter = -1;
    try {
        while (secondsSince(start) < seconds) {
            rdr::InStream& in = sock.inStream();
            // Bytes already in the stream's buffer are invisible to poll, so the socket is waited
            // on only when the buffer is empty. The 50 ms limit lets the loop look at the clock
            // again.
            if (in.avail() == 0) {
                pollfd pfd{sock.getFd(), POLLIN, 0};
                if (::poll(&pfd, 1, 50) <= 0)
                    continue;
                in.check(1, 1, false);
            }
            viewer.pump();
            if (viewer.state() != CConnection::RFBSTATE_NORMAL || requestedAfter == viewer.updatesEnded)
                continue;
            // Each finished update is checked; until the picture is complete, ask again.
            bool same = viewer.updatesEnded > 0;
            // Both loops stop at the first wrong pixel. Before any update has finished, same is
            // false and nothing is compared.
            for (int y = 0; same && y < viewer.cp.height; y++)
                for (int x = 0; same && x < viewer.cp.width; x++) {
                    unsigned r, g, b;
                    channels(viewer.cp.pf(), viewer.pixel(x, y), &r, &g, &b);
                    const uint32_t want = patternPixel(x, y);
                    same = r == (want >> 16 & 0xFF) && g == (want >> 8 & 0xFF) && b == (want & 0xFF);
                }
            if (same)
                return true;
            requestedAfter = viewer.updatesEnded;
            // Not incremental: the picture stands still, so a request for changes only could stay
            // unanswered for good.
            viewer.writer()->writeFramebufferUpdateRequest(Rect(0, 0, viewer.cp.width, viewer.cp.height),
                                                           false);
        }
        *why = "time-out after " + std::to_string(viewer.updatesEnded) + " updates, state " +
               std::to_string(viewer.state());
    } catch (rdr::Exception& e) {
        *why = e.str();
    }
    return false;
}

} // namespace

TEST(OurViewer, ReadsTheFramebufferOfALibvncserverServer)
{
    TempDir dir;
    PeerProcess server(dir, "server", {peerProgram("RFB_PEER_SERVER"), "--size", "200x120"});
    const std::string portLine = server.waitForLine("PORT ", 20);
    ASSERT_FALSE(portLine.empty()) << server.errors();
    // The server chooses its port and prints it; 5 skips "PORT ", so "PORT 5901" gives 5901.
    auto sock = network::TcpSocket::connect("127.0.0.1", std::atoi(portLine.c_str() + 5));
    TestViewer viewer(&sock->inStream(), &sock->outStream());
    std::string why;
    EXPECT_TRUE(viewUntilPattern(*sock, viewer, 30, &why)) << why << "\n" << server.errors();
    EXPECT_EQ(viewer.cp.width, 200);
    EXPECT_EQ(viewer.cp.height, 120);
    EXPECT_STREQ(viewer.cp.name(), "peer pattern");
    // The viewer works on this socket's streams and must not be used after this. Closing the
    // connection lets the server end; wait() gives -1 if it has not within 20 seconds.
    sock.reset();
    EXPECT_EQ(server.wait(20), 0) << server.errors();
}

TEST(OurViewer, ReadsAnX11vncDesktop)
{
    TempDir dir;
    // Xvfb picks a free display and writes its number to descriptor 1, the captured output.
    // Declared before x11vnc, it is also stopped after it.
    PeerProcess xvfb(dir, "xvfb", {"Xvfb", "-displayfd", "1", "-screen", "0", "256x160x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.started());
    const std::string displayLine = xvfb.waitForLine("", 20);
    const auto digits = displayLine.find_first_of("0123456789");
    ASSERT_NE(digits, std::string::npos) << xvfb.errors();
    const std::string display = ":" + displayLine.substr(digits);

    PeerProcess paint(dir, "paint", {peerProgram("RFB_X11_PAINT")}, {"DISPLAY=" + display});
    // The painter must have finished before x11vnc starts, so that the first picture read is the
    // complete one.
    ASSERT_EQ(paint.wait(20), 0) << paint.errors();

    // x11vnc probes upwards from the base for a free port and prints the one it took.
    const int base = 20000 + static_cast<int>(getpid() % 20000);
    // The base lies in 20000 to 39999, so test processes running side by side mostly probe from
    // different ports: process 12345 starts at 32345. With -once x11vnc ends when its viewer
    // leaves.
    PeerProcess x11vnc(dir, "x11vnc",
                       {"x11vnc", "-display", display, "-autoport", std::to_string(base), "-localhost",
                        "-nopw", "-once", "-noxdamage", "-nowf", "-noscr", "-nocursor", "-noxfixes",
                        "-norc", "-no6"});
    const std::string portLine = x11vnc.waitForLine("PORT=", 30);
    ASSERT_FALSE(portLine.empty()) << x11vnc.errors();

    auto sock = network::TcpSocket::connect("127.0.0.1", std::atoi(portLine.c_str() + 5));
    TestViewer viewer(&sock->inStream(), &sock->outStream());
    std::string why;
    EXPECT_TRUE(viewUntilPattern(*sock, viewer, 40, &why)) << why << "\n" << x11vnc.errors();
    EXPECT_EQ(viewer.cp.width, 256);
    EXPECT_EQ(viewer.cp.height, 160);
    sock.reset();
    // The status is not checked; if x11vnc is still running after this, its destructor stops it.
    x11vnc.wait(20);
}
