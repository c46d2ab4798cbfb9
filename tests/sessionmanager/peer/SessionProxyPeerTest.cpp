// Sessions opened through the component while the network goes through a real SOCKS5 proxy
// (dante), to the scripted accepting side on loopback.
#include "FrameworkHome.h"
#include "ScriptedAcceptor.h"

#include "proxysupport/PeerProcess.h"
#include "proxysupport/SocketUtil.h"

#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/security/sessionsecurity.h"

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"
#include "wbase/WSysUtil.h"
#include "wnetwork/IWNetwork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace proxytest;
using Mode = ScriptedAcceptor::Mode;

// The proxy listens on loopback only and asks for no login. The last rule has to name the UDP
// commands next to connect, or the relay test could not pass its datagrams.
std::string DanteConfig(uint16_t port)
{
    return "logoutput: stderr\n"
           "internal: 127.0.0.1 port = " +
           std::to_string(port) +
           "\n"
           "external: 127.0.0.1\n"
           "clientmethod: none\n"
           "socksmethod: none\n"
           "user.privileged: root\n"
           "user.unprivileged: nobody\n"
           "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
           "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect udpassociate udpreply }\n";
}

// One dante daemon for the suite.
struct Dante
{
    // Members are initialised in this order before the constructor body runs, so the port is
    // already chosen when the configuration is written. They are destroyed in reverse, so the
    // process object goes before the directory that holds its files.
    TempDir dir;
    uint16_t port = FreeTcpPort();
    PeerProcess process;
    std::string error;

    // Failures are kept as text in error instead of being asserted here; SetUp compares it with
    // the empty string, so each test of the suite reports why the proxy is missing.
    Dante()
    {
        const std::string danted = FindProgram("danted");
        if (danted.empty())
        {
            error = "danted is not installed (package dante-server; scripts/install-deps)";
            return;
        }
        error = process.Start({danted, "-f", dir.Write("danted.conf", DanteConfig(port)), "-p",
                               dir.Path() + "/danted.pid"},
                              dir.Path() + "/output.log");
        // Waiting for the port keeps the first test from connecting before the daemon accepts
        // connections. It is skipped when the start failed, which keeps the first error.
        if (error.empty())
            error = process.WaitListening(port);
    }
};

// Gives each test its own framework home, network setting and session manager, while the proxy
// daemon is shared by the suite. Proc appends events to m_events and WaitFor searches them, both
// under m_mutex.
class SessionThroughDante : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_dante = std::make_unique<Dante>(); }
    static void TearDownTestSuite() { s_dante.reset(); }

    void SetUp() override
    {
        ASSERT_EQ(s_dante->error, "");
        ASSERT_TRUE(m_home.Start("sessiondante"));
        m_factory = m_home.Factory();
        ASSERT_EQ(m_factory->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&m_network)), S_OK);
        // The proxy is configured before the session manager is created, so no session of the test
        // can be opened ahead of the setting.
        WNET_PROXY_CONFIG proxy{};
        proxy.nProxyType = WNET_PROXY_SOCKS5;
        std::strcpy(proxy.szProxyIP, "127.0.0.1");
        proxy.wProxyPort = s_dante->port;
        ASSERT_EQ(m_network->SetProxyConfig(&proxy), 0u);
        ASSERT_EQ(m_factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                             reinterpret_cast<void**>(&m_manager)),
                  S_OK);
        ASSERT_EQ(m_manager->Start(false), S_OK);
        // m_notify and the fixture behind pUserData live until after TearDown, so the address
        // handed to CreateSession outlasts the manager, which TearDown stops.
        m_notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        m_notify.pfnNotify = &SessionThroughDante::Proc;
        m_notify.pUserData = this;
    }
    void TearDown() override
    {
        // The manager is stopped first, while the proxy setting and the home still exist. The null
        // checks cover a SetUp that ended early.
        if (m_manager)
        {
            m_manager->Stop();
            m_manager->Release();
        }
        if (m_network)
        {
            // Clears the proxy so that the setting does not stay behind on the network component
            // after the test.
            WNET_PROXY_CONFIG none{};
            none.nProxyType = WNET_PROXY_NONE;
            m_network->SetProxyConfig(&none);
            m_network->Release();
        }
        m_factory = nullptr;
        m_home.Stop();
    }

    static bool Proc(uint32_t, void* code, uint64_t session, uint32_t, void* user)
    {
        auto* self = static_cast<SessionThroughDante*>(user);
        std::lock_guard<std::mutex> guard(self->m_mutex);
        // The event code arrives as the value of the pointer argument itself, so it is cast back
        // to a number and not dereferenced.
        self->m_events.emplace_back(static_cast<uint16_t>(session),
                                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code)));
        self->m_cv.notify_all();
        return true;
    }
    bool WaitFor(uint16_t session, uint32_t code)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is tested before the first wait, so an event that came before the call
        // still counts. Events are not removed, so a second wait for the same session and code
        // returns at once. After 20 seconds without a match the result is false.
        return m_cv.wait_for(lock, 20s, [&] {
            for (const auto& e : m_events)
                if (e.first == session && e.second == code)
                    return true;
            return false;
        });
    }

    static std::unique_ptr<Dante> s_dante;
    FrameworkHome m_home;
    IComponentFactory* m_factory = nullptr;
    IWNetwork* m_network = nullptr;
    ISessionManager2* m_manager = nullptr;
    WBASE_NOTIFY m_notify{};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::pair<uint16_t, uint32_t>> m_events;
};

std::unique_ptr<Dante> SessionThroughDante::s_dante;

TEST_F(SessionThroughDante, TcpSessionCreatedAndClosed)
{
    ScriptedAcceptor acceptor(true, ScriptedAcceptor::With(Mode::kAccept, SECURITY_TYPE_AES_ECB));
    // The 0 asks for a TCP session and 21 is the application id; the checks below find both again,
    // in dwTcp and in the request that the acceptor recorded.
    const uint16_t id = m_manager->CreateSession(acceptor.Item().c_str(), 0, 21, &m_notify);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(WaitFor(id, SESSION_EVENT_CREATED));
    ASSERT_EQ(acceptor.Requests().size(), 1u);
    EXPECT_EQ(acceptor.Requests()[0].applicationId, 21);
    SESSION_INFO info{};
    ASSERT_EQ(m_manager->GetSessionInfo(id, &info), S_OK);
    EXPECT_EQ(info.dwState, SESSION_STATE_CONNECTED);
    EXPECT_EQ(info.dwTcp, 1u);
    EXPECT_EQ(m_manager->CloseSession(id), S_OK);
    EXPECT_TRUE(acceptor.WaitForPacketType(SESSION_PACKET_BYE)) << "the bye crosses the proxy";
}

TEST_F(SessionThroughDante, RefusalThroughTheProxyFallsOverToTheNextServer)
{
    // The refusing server sits on a second loopback address, so that SetPreferAddr can tell it
    // from the other one by IP.
    ScriptedAcceptor refusing(true, ScriptedAcceptor::With(Mode::kRefuse, 0, "127.0.0.2"));
    ScriptedAcceptor accepting(true, ScriptedAcceptor::With(Mode::kAccept));
    // Without the preference the accepting server might be asked first, and the refusal would
    // never be exercised.
    ASSERT_EQ(m_manager->SetPreferAddr(refusing.IP()), S_OK);
    const std::string text = refusing.Item() + accepting.Item();
    const uint16_t id = m_manager->CreateSession(text.c_str(), 0, 21, &m_notify);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(WaitFor(id, SESSION_EVENT_CREATED));
    // One request at each server shows that the refused one was asked, was not asked again, and
    // that the session came from the other.
    EXPECT_EQ(refusing.Requests().size(), 1u);
    EXPECT_EQ(accepting.Requests().size(), 1u);
    EXPECT_EQ(m_manager->CloseSession(id), S_OK);
}

TEST_F(SessionThroughDante, UdpSessionThroughTheRelay)
{
    ScriptedAcceptor acceptor(false, ScriptedAcceptor::With(Mode::kAccept));
    const uint16_t id = m_manager->CreateSession(acceptor.Item().c_str(), 1, 21, &m_notify);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(WaitFor(id, SESSION_EVENT_CREATED));
    SESSION_INFO info{};
    ASSERT_EQ(m_manager->GetSessionInfo(id, &info), S_OK);
    EXPECT_EQ(info.dwTcp, 0u);
    const uint8_t payload[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(m_manager->SendData(id, payload, sizeof(payload)), S_OK);
    // Only the arrival of a data packet is checked here, not its five bytes.
    EXPECT_TRUE(acceptor.WaitForPacketType(SESSION_PACKET_DATA)) << "data crosses the relay";
    // The bye is not waited for: closing the socket ends the relay's association, and dante
    // may drop datagrams still in flight when it sees the control connection go.
    EXPECT_EQ(m_manager->CloseSession(id), S_OK);
}

} // namespace
