// The server reads a viewer's messages as they arrive over a real socket, in pieces of any
// size: every message reaches the desktop exactly once and whole, an over-long cut text is
// dropped as it comes, and nothing ever waits for the rest of a message.
#include "RfbLoopback.h"

#include "WVncMP/rfb/TcpSocket.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/socket.h>
#include <unistd.h>

using namespace rfb;

namespace {

class PiecesOfMessages : public ::testing::TestWithParam<int>
{
};

TEST_P(PiecesOfMessages, ReachTheDesktopWholeAndInOrder)
{
    ParamGuard secTypes{Server::securityTypes, "None"};
    ParamGuard maxCut{Server::maxCutText, "100"};
    FakeClock clock;
    FakeDesktop desktop;
    VNCServerST server{"pieces", &desktop};
    server.setClock(&clock);

    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    network::TcpSocket sock(fds[0]);
    server.addSocket(&sock);

    ByteWriter w;
    w.str("RFB 003.008\n").u8(1).u8(1);                                    // version, None, shared
    w.u8(2).pad(1).u16(300);                                               // SetEncodings, 300 entries
    for (int i = 0; i < 300; i++)
        w.s32(i % 2 ? encodingRaw : pseudoEncodingLastRect);
    w.u8(4).u8(1).pad(2).u32(0x61);                                        // 'a' down
    w.u8(5).u8(1).u16(10).u16(20);                                         // pointer
    w.u8(6).pad(3).u32(5).str("hello");                                    // cut text
    w.u8(6).pad(3).u32(5000).pad(5000);                                    // too long: dropped
    w.u8(4).u8(0).pad(2).u32(0x61);                                        // 'a' up
    w.u8(6).pad(3).u32(3).str("end");
    const Bytes& all = w.b;

    // Param 0: one byte at a time; others: random pieces up to that size.
    std::mt19937 rng(static_cast<unsigned>(GetParam()));
    size_t at = 0;
    while (at < all.size()) {
        size_t n = GetParam() == 0 ? 1 : 1 + rng() % static_cast<unsigned>(GetParam());
        n = std::min(n, all.size() - at);
        ASSERT_EQ(::write(fds[1], all.data() + at, n), static_cast<ssize_t>(n));
        at += n;
        server.processSocketEvent(&sock);
        ASSERT_FALSE(sock.isShutdown()) << "after byte " << at;
    }

    EXPECT_EQ(desktop.keys, (std::vector<KeyCall>{{0x61, true}, {0x61, false}}));
    EXPECT_EQ(desktop.pointers, std::vector<Point>{Point(10, 20)});
    EXPECT_EQ(desktop.cutTexts, (std::vector<std::string>{"hello", "end"}));
    ASSERT_EQ(server.getClients().size(), 1u);
    EXPECT_EQ(server.getClients().front()->state(), SConnection::RFBSTATE_NORMAL);
    server.removeSocket(&sock);
    ::close(fds[1]);
}

INSTANTIATE_TEST_SUITE_P(Server, PiecesOfMessages, ::testing::Values(0, 3, 17, 64, 700, 4096));

} // namespace
