/*
 * Checks the library's C-style entry points without network traffic: what they answer when a
 * manager has not been started, how a socket id selects the listen or the TCP manager, and how the
 * global proxy record is set and cleared. The first two arguments of WNET_Init choose the TCP and
 * the UDP side, and each case starts just what it needs. The library is process-wide state, so the
 * fixture releases it after each test.
 */
#include "wnetwork/wnetwork.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each case starts the library the way it needs and releases it at the end.
class WnetInterface : public ::testing::Test
{
protected:
    // Also runs after tests that have released the library themselves or never started it, so it
    // depends on WNET_Release being repeatable.
    void TearDown() override { WNET_Release(); }
};

uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// Binds to port 0, lets the kernel pick a port, reads it back and closes the probe. The port is
// not reserved, so another process could take it before the caller binds.
uint16_t FreeUdpPort()
{
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = Loopback();
    bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    close(probe);
    return ntohs(addr.sin_port);
}

bool Accept(uint32_t, void*, uint64_t, uint32_t, void*) { return true; }

} // namespace

TEST_F(WnetInterface, CallsWithoutTheirManagerAnswerNoManager)
{
    // Only the UDP side is started. Calls that return an id answer 0, calls that return a message
    // answer null, and the others answer WNET_ERR_NO_MANAGER. Ids 300 and 7 cover both the TCP and
    // the listening range.
    ASSERT_EQ(WNET_Init(false, true, 10, 10, nullptr), WNET_OK);
    EXPECT_EQ(WNET_CreateTcpSock(Loopback(), 1, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(WNET_AddListen(Loopback(), 0, nullptr), 0u);
    EXPECT_EQ(WNET_TcpSend(300, "x", 1), WNET_ERR_NO_MANAGER);
    EXPECT_EQ(WNET_CloseTcpSock(300), WNET_ERR_NO_MANAGER);
    EXPECT_EQ(WNET_SetSockOpt(7, WNET_SOCKOPT_ACCEPT_TIMEOUT, nullptr, nullptr), WNET_ERR_NO_MANAGER);
    EXPECT_EQ(WNET_PopupMsg(300, 0), nullptr);
    EXPECT_EQ(WNET_PopupMsg(7, 0), nullptr);
    WNET_Release();

    // Before any start every call is answered, none fails hard.
    EXPECT_EQ(WNET_CreateUdpSock(Loopback(), 0, false, nullptr, nullptr), 0u);
    EXPECT_EQ(WNET_UdpSendTo(1, "x", 1, Loopback(), 9), WNET_ERR_NO_MANAGER);
    EXPECT_EQ(WNET_PopupUdpMsg(1, 0), nullptr);
    EXPECT_EQ(WNET_AddPing(Loopback(), nullptr), WNET_ERR_NO_MANAGER);
}

TEST_F(WnetInterface, IdsRouteToTheListenOrTheTcpManager)
{
    ASSERT_EQ(WNET_Init(true, false, 10, 10, nullptr), WNET_OK);
    int value = 1000;
    int length = sizeof(value);
    // Id 0 and everything from 256 belong to the TCP manager, which knows no id 0.
    EXPECT_EQ(WNET_SetSockOpt(0, WNET_SOCKOPT_SENDQUEUE_LIMIT, &value, &length), WNET_ERR_BAD_SOCK);
    // Ids 1..255 are listening sockets: an unknown one is refused by the listen manager, not the
    // TCP manager's "no such socket" for small ids.
    EXPECT_NE(WNET_SetSockOpt(7, WNET_SOCKOPT_ACCEPT_TIMEOUT, &value, &length), WNET_ERR_NO_MANAGER);
    EXPECT_EQ(WNET_CreateUdpSock(Loopback(), 0, false, nullptr, nullptr), 0u) << "started without UDP";
}

// Runs without WNET_Init: the proxy record can be set and read before the library is started.
TEST_F(WnetInterface, ProxyConfigurationIsCopiedAndResetToNone)
{
    WNET_PROXY_CONFIG config{};
    config.nProxyType = WNET_PROXY_SOCKS5;
    std::strcpy(config.szProxyIP, "127.0.0.1");
    config.wProxyPort = 1080;
    std::strcpy(config.szUserName, "user");
    ASSERT_EQ(WNET_SetProxyConfig(&config), WNET_OK);
    ASSERT_EQ(WNET_SetProxyConfig(nullptr), WNET_OK);
    WNET_PROXY_CONFIG out{};
    ASSERT_EQ(WNET_GetProxyConfig(&out), WNET_OK);
    EXPECT_EQ(out.nProxyType, static_cast<uint32_t>(WNET_PROXY_NONE));
    EXPECT_STREQ(out.szProxyIP, "") << "null clears the record";
    EXPECT_EQ(out.wProxyPort, 0);
    EXPECT_STREQ(out.szUserName, "");
    EXPECT_EQ(WNET_GetProxyConfig(nullptr), WNET_ERR_INVALID_ARG);

    WNET_PROXY_CONFIG none{};
    none.nProxyType = WNET_PROXY_NONE;
    // The result is a code, not a flag: 0 for no proxy, 1 for an unknown proxy type, 5 for a
    // missing configuration.
    EXPECT_EQ(WNET_TestProxy(&none, "127.0.0.1", 1), 0u);
    WNET_PROXY_CONFIG unknown{};
    unknown.nProxyType = 0x4004;
    EXPECT_EQ(WNET_TestProxy(&unknown, "127.0.0.1", 1), 1u);
    EXPECT_EQ(WNET_TestProxy(nullptr, "127.0.0.1", 1), 5u);
}

TEST_F(WnetInterface, InitTwiceAndReleaseTwiceAreHarmless)
{
    ASSERT_EQ(WNET_Init(true, true, 10, 10, nullptr), WNET_OK);
    // The second call must report success and leave a library that still creates sockets, as the
    // next steps show.
    ASSERT_EQ(WNET_Init(true, true, 10, 10, nullptr), WNET_OK);
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = &Accept;
    const uint32_t udp = WNET_CreateUdpSock(Loopback(), FreeUdpPort(), false, &notify, nullptr);
    EXPECT_NE(udp, 0u);
    EXPECT_EQ(WNET_CloseUdpSock(udp), WNET_OK);
    EXPECT_EQ(WNET_Release(), WNET_OK);
    EXPECT_EQ(WNET_Release(), WNET_OK);
    // The id was valid before, but with the manager gone the answer is about the manager and not
    // about the socket.
    EXPECT_EQ(WNET_CloseUdpSock(udp), WNET_ERR_NO_MANAGER);
}
