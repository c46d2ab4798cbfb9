// Connect mode through IKvpAVMP with a test listener that carries the login itself, and the
// client-to-client hooks with a recording stand-in for the relay component.
#include "ComponentHarness.h"

#include <tinyxml2.h>

namespace {

using namespace avmptest;

// The host's listener: logs in with the bytes it was given when the session is created, and
// consumes the login reply, reporting its result.
class TestListener final : public IKvpAVMPListener
{
public:
    IKvpAVMP* kvp = nullptr;
    std::string loginBytes;

    void OnConnectEvent(int32_t code) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_events.push_back(code);
        }
        if (code == KVPAVMP_EVENT_CONNECTED && kvp)
        {
            EXPECT_EQ(kvp->Send(reinterpret_cast<const uint8_t*>(loginBytes.data()),
                                static_cast<uint32_t>(loginBytes.size())),
                      S_OK);
        }
    }
    bool OnCommand(tinyxml2::XMLElement* cmd) override
    {
        const int id = cmd->IntAttribute("id");
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_commands.push_back(id);
        }
        if (id != 8702)
            return false;
        tinyxml2::XMLElement* result = cmd->FirstChildElement("Result");
        kvp->NotifyCpConnectResult(result && result->IntAttribute("val", -1) == 0);
        return true;
    }
    void OnReceiverReconnect(const char*, uint8_t, const char*, int32_t) override {}

    std::vector<int32_t> Events()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }
    std::vector<int> Commands()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_commands;
    }

private:
    std::mutex m_mutex;
    std::vector<int32_t> m_events;
    std::vector<int> m_commands;
};

class KvpAVMP : public ComponentFixture
{
protected:
    void StartMoreServers() override
    {
        // Connect mode always speaks to application 1.
        ASSERT_TRUE(m_kvpServer.Start(m_home.Factory(), 1));
        m_kvpServer.Control().RegisterLogin("{host-guid}", "2002", 55);
    }
    void StopMoreServers() override { m_kvpServer.Stop(); }
    IKvpAVMP* Kvp(IMultiAVMP* avmp)
    {
        IKvpAVMP* kvp = nullptr;
        EXPECT_EQ(avmp->QueryInterface(IID_IKvpAVMP, reinterpret_cast<void**>(&kvp)), S_OK);
        if (kvp)
            kvp->Release(); // the component's own reference keeps it
        return kvp;
    }
    static std::string LoginCommand(uint32_t code)
    {
        return R"(<cmd id="8701"><Guid val="{host-guid}"/><FrontUserID val="2002"/><CheckCode val=")" +
               std::to_string(code) + R"("/></cmd>)";
    }

    testbed::media::MediaTestServer m_kvpServer;
};

TEST_F(KvpAVMP, ListenerCarriesTheLoginAndIsToldOfADueReconnect)
{
    IMultiAVMP* avmp = Create();
    TestListener listener;
    listener.kvp = Kvp(avmp);
    listener.loginBytes = LoginCommand(55);
    ASSERT_EQ(listener.kvp->Connect(m_kvpServer.AddrLink().c_str(), "7", "{host-guid}", "2002", &listener), S_OK);
    ASSERT_TRUE(Poll([&] { return Impl(avmp)->ReconnectState().IsConnected(); }));
    EXPECT_TRUE(Impl(avmp)->IsConnectMode());
    EXPECT_TRUE(Impl(avmp)->IsStreamServerMode());
    EXPECT_TRUE(Impl(avmp)->IsLoggedIn());
    EXPECT_EQ(listener.Events(), std::vector<int32_t>{KVPAVMP_EVENT_CONNECTED});
    EXPECT_EQ(listener.Commands(), std::vector<int>{8702});
    // The component itself sent no login: only the listener's.
    const auto logins = m_kvpServer.Control().Commands(8701);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].Field("ClientVersion").empty());

    // Commands the listener leaves go on to the dispatcher.
    ASSERT_TRUE(m_kvpServer.Control().SendRaw("2002", R"(<cmd id="8798"/>)"));
    ASSERT_TRUE(Poll([&] { return m_log->Count("Unknown cmd[8798]") == 1; }));

    // A lost session is the listener's to reconnect: the tick tells it and connects nothing.
    m_kvpServer.CloseSession(m_kvpServer.Control().SessionOf("2002"));
    ASSERT_TRUE(Poll([&] { return !Impl(avmp)->ReconnectState().IsConnected(); }));
    Tick();
    EXPECT_EQ(listener.Events(), (std::vector<int32_t>{KVPAVMP_EVENT_CONNECTED, KVPAVMP_EVENT_RECONNECT}));
    EXPECT_EQ(m_log->Count("CMultiAVMPImpl::DoConnect sucess."), 1u);
}

TEST_F(KvpAVMP, FailedListenerLoginClosesWithoutReconnect)
{
    IMultiAVMP* avmp = Create();
    TestListener listener;
    listener.kvp = Kvp(avmp);
    listener.loginBytes = LoginCommand(56); // a check code the server does not know
    ASSERT_EQ(listener.kvp->Connect(m_kvpServer.AddrLink().c_str(), "7", "{host-guid}", "2002", &listener), S_OK);
    ASSERT_TRUE(Poll([&] { return Impl(avmp)->GetSessionId() == 0 && !listener.Commands().empty(); }));
    Tick(3);
    EXPECT_EQ(listener.Events(), std::vector<int32_t>{KVPAVMP_EVENT_CONNECTED});
    EXPECT_FALSE(Impl(avmp)->IsLoggedIn());
    EXPECT_EQ(m_log->Count("INF:CMultiAVMPImpl::NotifyCpConnectResult 0"), 1u);
}

TEST_F(KvpAVMP, SendWithoutSessionFailsAndFailedCreationReachesTheListener)
{
    IMultiAVMP* avmp = Create();
    IKvpAVMP* kvp = Kvp(avmp);
    const uint8_t bytes[] = {'<', 'x', '>'};
    EXPECT_EQ(kvp->Send(bytes, sizeof(bytes)), E_FAIL);
    TestListener listener;
    ASSERT_EQ(kvp->Connect("TCP:127.0.0.1:1;", "7", "g", "u", &listener), S_OK);
    ASSERT_TRUE(Poll([&] { return listener.Events() == std::vector<int32_t>{KVPAVMP_EVENT_CONNECT_FAILED}; }, 20000));
    Tick(2);
    EXPECT_EQ(listener.Events().size(), 1u); // never established: no reconnect is due
}

TEST_F(KvpAVMP, RelayComponentIsStartedAndStoppedAndItsNotificationsReachTheControlThread)
{
    FakeC2CTransfer& c2c = m_c2c;
    m_framework->c2c = &c2c;
    m_server.Control().RegisterLogin(GuidText(1), "1001", 77);
    IMultiAVMP* avmp = Create();
    LoginProbe& probe = m_probes[0];
    const WBASE_NOTIFY notify = probe.Notify();
    ASSERT_EQ(avmp->Login2(TestGuid(1), 1001, 77, kMediaApp, m_server.AddrLink().c_str(), &notify, false), S_OK);
    ASSERT_TRUE(probe.WaitCount(1));
    ASSERT_EQ(c2c.Calls(), std::vector<std::string>{"Start 1001 239.88.88.88:8888"});
    IC2CTransferNotify* relay = c2c.Notify();
    ASSERT_EQ(relay, static_cast<IC2CTransferNotify*>(Impl(avmp)));

    EXPECT_EQ(relay->OnRecvFromC2C(1002, 2, 1, 0x0101), S_OK); // only the low 8 bits of the flag count
    EXPECT_EQ(relay->OnSendToC2C(1001, 1, 3, 1), S_OK);
    const uint8_t data[] = {1, 2, 3};
    EXPECT_EQ(relay->OnC2CData(1002, 2, 1, data, sizeof(data)), S_OK); // no receiver: dropped
    ASSERT_TRUE(Poll([&] {
        return m_log->Count("RecvFromC2C,MediaUserID = 1002,MediaType = 2,MediaID = 1,Recv = 1.") == 1 &&
               m_log->Count("SendToC2C,MediaUserID = 1001,MediaType = 1,MediaID = 3,Send = 1.") == 1;
    }));

    avmp->Logout();
    EXPECT_EQ(c2c.Calls().back(), "Stop");
    // The control thread is gone: a late notification is dropped.
    EXPECT_EQ(relay->OnRecvFromC2C(1002, 2, 1, 0), S_OK);
    Destroy(avmp);
    EXPECT_EQ(c2c.Refs(), 0u);
    EXPECT_EQ(m_log->Count("Recv = 0."), 0u);
}

} // namespace
