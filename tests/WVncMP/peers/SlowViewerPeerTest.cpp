// One server thread for every viewer: two libvncclient viewers keep getting updates at their
// pace while a third viewer sends a message a byte at a time and a fourth stops reading; the
// two misbehaving ones are dropped once their time-out has passed on the server's clock.
#include "PeerSupport.h"

#include "WVncMP/rfb/server/ServerCore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace rfb;

namespace {

// A viewer that speaks raw bytes: its whole handshake (3.8, no security, shared) is sent at
// once, and it reads nothing unless told to.
class RawViewer
{
public:
    RawViewer(int port, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
        socklen_t len = sizeof(sa);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        m_endpoint = "127.0.0.1::" + std::to_string(ntohs(sa.sin_port));
        send(ByteWriter().str("RFB 003.008\n").u8(1).u8(1).b);
    }
    ~RawViewer() { ::close(m_fd); }

    void send(const Bytes& bytes)
    {
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    const std::string& endpoint() const { return m_endpoint; }

private:
    int m_fd = -1;
    std::string m_endpoint;
};

size_t countLines(const std::string& text, const std::string& prefix)
{
    std::stringstream lines(text);
    std::string line;
    size_t n = 0;
    while (std::getline(lines, line))
        n += line.rfind(prefix, 0) == 0;
    return n;
}

class SlowViewers : public ::testing::Test
{
protected:
    SlowViewers() { server.setClock(&clock); }

    VNCSConnectionST* client(const std::string& endpoint)
    {
        for (VNCSConnectionST* c : server.getClients())
            if (endpoint == c->getPeerEndpoint())
                return c;
        return nullptr;
    }
    bool normal(const std::string& endpoint)
    {
        VNCSConnectionST* c = client(endpoint);
        return c && c->state() == SConnection::RFBSTATE_NORMAL;
    }

    // The desktop changes a little between every two rounds of the server.
    bool step(const std::function<bool()>& done, double seconds)
    {
        return loop.runUntil([&] {
            const Rect changed(m_nTick % 150, 10, m_nTick % 150 + 10, 20);
            desktop.fb.fillRect(changed, static_cast<uint32_t>(m_nTick) * 0x010203u);
            server.addChanged(Region(changed));
            server.tryUpdate();
            m_nTick++;
            return done();
        }, seconds);
    }

    size_t updates(PeerProcess& viewer) { return countLines(viewer.output(), "UPDATE "); }

    ParamGuard secTypes{Server::securityTypes, "None"};
    FakeClock clock;
    FakeDesktop desktop{160, 100};
    VNCServerST server{"slow viewers", &desktop};
    TcpServerLoop loop{server};
    TempDir dir;
    int m_nTick = 0;
};

} // namespace

TEST_F(SlowViewers, OthersKeepTheirPaceAndTheSlowOnesAreDroppedAfterTheTimeout)
{
    PeerProcess a(dir, "a", {peerProgram("RFB_PEER_VIEWER"), "--port", std::to_string(loop.port()), "--watch", "--timeout", "90"});
    PeerProcess b(dir, "b", {peerProgram("RFB_PEER_VIEWER"), "--port", std::to_string(loop.port()), "--watch", "--timeout", "90"});
    ASSERT_TRUE(step([&] { return updates(a) > 0 && updates(b) > 0; }, 30))
        << a.errors() << b.errors();

    // The non-reader asks for the whole screen over and over with a tiny receive window.
    RawViewer trickler(loop.port());
    RawViewer nonReader(loop.port(), 4096);
    ASSERT_TRUE(step([&] { return normal(trickler.endpoint()) && normal(nonReader.endpoint()); }, 30));
    Bytes requests;
    for (int i = 0; i < 2000; i++) {
        const Bytes one = ByteWriter().u8(3).u8(0).u16(0).u16(0).u16(160).u16(100).b;
        requests.insert(requests.end(), one.begin(), one.end());
    }
    nonReader.send(requests);
    ASSERT_TRUE(step([&] { return client(nonReader.endpoint())->isCongested(); }, 30));

    // A key event, one byte at a time, never finished: the two viewers keep receiving all the
    // while (each byte used to hold the server for up to 20 seconds).
    const Bytes keyEvent = ByteWriter().u8(4).u8(1).u16(0).u32(0x61).b;
    for (size_t i = 0; i + 1 < keyEvent.size(); i++) {
        trickler.send(Bytes(keyEvent.begin() + i, keyEvent.begin() + i + 1));
        const size_t aBefore = updates(a), bBefore = updates(b);
        EXPECT_TRUE(step([&] { return updates(a) >= aBefore + 3 && updates(b) >= bBefore + 3; }, 15))
            << "byte " << i << ": " << updates(a) - aBefore << " and " << updates(b) - bBefore
            << " updates";
    }
    EXPECT_TRUE(desktop.keys.empty());
    EXPECT_TRUE(client(trickler.endpoint()) && client(nonReader.endpoint()));

    // Within the time-out nobody is dropped; past it, exactly the two slow viewers are.
    server.checkTimeouts();
    step([] { return false; }, 0.3);
    clock.t += 19;
    server.checkTimeouts();
    for (VNCSConnectionST* c : server.getClients())
        EXPECT_STREQ(c->getCloseReason(), "") << c->getPeerEndpoint();
    clock.t += 2;
    server.checkTimeouts();
    ASSERT_TRUE(client(trickler.endpoint()) && client(nonReader.endpoint()));
    EXPECT_STREQ(client(trickler.endpoint())->getCloseReason(), "Timed out waiting for the rest of a message");
    EXPECT_STREQ(client(nonReader.endpoint())->getCloseReason(), "Timed out waiting for the viewer to read");
    ASSERT_TRUE(step([&] { return loop.openSockets() == 2; }, 10));

    const size_t aBefore = updates(a), bBefore = updates(b);
    EXPECT_TRUE(step([&] { return updates(a) >= aBefore + 3 && updates(b) >= bBefore + 3; }, 15));
    EXPECT_TRUE(a.running() && b.running()) << a.errors() << b.errors();
}
