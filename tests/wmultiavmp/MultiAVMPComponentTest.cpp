// The media processor component's life cycle and control dialogue against the testbed's media
// server: login and refusal, the owner's notification, reconnection on the 2000 ms tick (manual
// clock), bye, malformed and unknown commands, stream-server mode, the shared UDP listens, and
// what Logout and release leave behind.
#include "ComponentHarness.h"

#include "avqostransfer/AVQosManager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

using namespace avmptest;
using testbed::media::ControlReply;
using testbed::media::MediaControlBehaviour;

constexpr uint32_t kUser = 1001;
constexpr uint32_t kCheckCode = 987654321;

class MultiAVMPComponent : public ComponentFixture
{
protected:
    void Register(uint8_t guidLast = 1, uint32_t user = kUser, uint32_t code = kCheckCode)
    {
        m_server.Control().RegisterLogin(GuidText(guidLast), std::to_string(user), code);
    }
    HRESULT LoginTo(IMultiAVMP* avmp, LoginProbe& probe, uint32_t code = kCheckCode, uint8_t guidLast = 1,
                    uint32_t user = kUser)
    {
        const WBASE_NOTIFY notify = probe.Notify();
        return avmp->Login2(TestGuid(guidLast), user, code, kMediaApp, m_server.AddrLink().c_str(), &notify, false);
    }
    size_t Logins() { return m_server.Control().Commands(8701).size(); }
};

TEST_F(MultiAVMPComponent, NullArgumentsChangeNothing)
{
    IMultiAVMP* avmp = Create();
    ASSERT_NE(avmp, nullptr);
    LoginProbe& probe = m_probes[0];
    const WBASE_NOTIFY notify = probe.Notify();
    EXPECT_EQ(avmp->Login2(TestGuid(1), kUser, kCheckCode, kMediaApp, nullptr, &notify, false), E_POINTER);
    EXPECT_EQ(avmp->Login(TestGuid(1), kUser, kCheckCode, kMediaApp, m_server.AddrLink().c_str(), nullptr), E_POINTER);
    EXPECT_EQ(Impl(avmp)->AudioListenId(), 0u);
    EXPECT_EQ(Impl(avmp)->VideoListenId(), 0u);
    EXPECT_EQ(m_timers.LiveTimers(), 0u);
    EXPECT_FALSE(Impl(avmp)->IsRunning());

    IKvpAVMP* kvp = nullptr;
    ASSERT_EQ(avmp->QueryInterface(IID_IKvpAVMP, reinterpret_cast<void**>(&kvp)), S_OK);
    EXPECT_EQ(kvp->Connect(nullptr, "1", "g", "u", nullptr), E_POINTER);
    EXPECT_FALSE(Impl(avmp)->IsConnectMode());
    kvp->Release();

    EXPECT_EQ(avmp->Initialize(nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(avmp->GetQosState(nullptr), E_POINTER);
    MultiAVQosState state;
    state.nUpMaxLostRate = 9;
    EXPECT_EQ(avmp->GetQosState(&state), S_OK);
    EXPECT_EQ(state.nUpMaxLostRate, 0); // no stream on either side: six zeros
    EXPECT_EQ(state.nDownAvgLostRate, 0);
    EXPECT_EQ(avmp->SetVideoSourceMaxParam(1, nullptr), E_POINTER);
    EXPECT_EQ(avmp->GetMixerUserID(nullptr), E_POINTER);
    void* other = nullptr;
    EXPECT_EQ(avmp->QueryInterface(IID_IMultiAVMP, nullptr), E_POINTER);
    EXPECT_EQ(avmp->QueryInterface(IID_ITimerAllocator, &other), E_NOINTERFACE);
}

TEST_F(MultiAVMPComponent, CreationWithoutFrameworkFails)
{
    HRESULT hr = S_OK;
    EXPECT_EQ(wmultiavmp::CMultiAVMPImpl::CreateInstance(nullptr, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(m_log->Count("ERR:CMultiAVMPImpl::CreateInstance Fail!"), 1u);
}

// The login outcomes the owner sees, and whether the tick tries again.
TEST_F(MultiAVMPComponent, LoginRepliesReachTheOwnerAndRefusalsAreNotRetried)
{
    struct Case
    {
        const char* name;
        ControlReply reply;
        uint32_t code;
        uint64_t notified;
    };
    const Case cases[] = {
        {"registered login", ControlReply::Answer, kCheckCode, 1},
        {"wrong check code", ControlReply::Answer, kCheckCode + 1, 0},
        {"server refuses all", ControlReply::Refuse, kCheckCode, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MediaControlBehaviour behaviour;
        behaviour.reply = c.reply;
        behaviour.mixerUserId = 4242;
        m_server.Control().SetBehaviour(behaviour);
        Register();
        IMultiAVMP* avmp = Create();
        LoginProbe& probe = m_probes[0];
        probe.Reset();
        const size_t before = Logins();
        ASSERT_EQ(LoginTo(avmp, probe, c.code), S_OK);
        ASSERT_TRUE(probe.WaitCount(1));
        EXPECT_EQ(probe.Results()[0], c.notified);
        int32_t mixer = 0;
        EXPECT_EQ(avmp->GetMixerUserID(&mixer), S_OK);
        EXPECT_EQ(mixer, 4242);
        // A refused login closes the session and is not tried again.
        Tick(3);
        EXPECT_EQ(Logins(), before + 1);
        EXPECT_EQ(Impl(avmp)->GetSessionId() != 0, c.notified == 1);
        Destroy(avmp);
    }
}

TEST_F(MultiAVMPComponent, FrameworkExitStopsALoggedInComponent)
{
    // What the framework does at its exit, before it releases the network, the timers and the
    // pools: a logged-in component stops its control session and tick, lets the process's QoS
    // manager go and gives back the framework's services it holds.
    Register();
    IMultiAVMP* avmp = Create();
    LoginProbe& probe = m_probes[0];
    ASSERT_EQ(LoginTo(avmp, probe), S_OK);
    ASSERT_TRUE(probe.WaitCount(1));
    ASSERT_EQ(probe.Results()[0], 1u);
    const uint16_t control = Impl(avmp)->GetSessionId();
    ASSERT_NE(control, 0u);
    ASSERT_NE(Impl(avmp)->TimerId(), 0u);
    const uint32_t qosUses = avqos_transfer::GetQosManagerView().initCount;
    ASSERT_GE(qosUses, 1u);

    FRAMEWORKSDK::CFrameUnknown::RunFrameExit(m_framework.get());
    EXPECT_EQ(Impl(avmp)->TimerId(), 0u);
    EXPECT_EQ(Impl(avmp)->GetSessionId(), 0u);
    SESSION_INFO info{};
    EXPECT_TRUE(FAILED(m_client->GetSessionInfo(control, &info))) << "the control session outlived the exit";
    EXPECT_EQ(avqos_transfer::GetQosManagerView().initCount, qosUses - 1);
    // A login afterwards finds no session layer.
    EXPECT_NE(LoginTo(avmp, probe), S_OK);
    Destroy(avmp);
}

TEST_F(MultiAVMPComponent, LoginCommandCarriesTheBracedGuidAndClientVersion)
{
    Register(0xAB);
    IMultiAVMP* avmp = Create();
    LoginProbe& probe = m_probes[0];
    ASSERT_EQ(LoginTo(avmp, probe, kCheckCode, 0xAB), S_OK);
    ASSERT_TRUE(probe.WaitCount(1));
    const auto logins = m_server.Control().Commands(8701);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].Field("Guid"), GuidText(0xAB));
    EXPECT_EQ(logins[0].Field("FrontUserID"), "1001");
    EXPECT_EQ(logins[0].Field("CheckCode"), std::to_string(static_cast<int32_t>(kCheckCode)));
    EXPECT_EQ(logins[0].Field("ClientVersion"), "nc");
    EXPECT_EQ(probe.Results()[0], 1u);
}

TEST_F(MultiAVMPComponent, FailedFirstCreationNotifiesZeroAndIsNotRetried)
{
    IMultiAVMP* avmp = Create();
    LoginProbe& probe = m_probes[0];
    const WBASE_NOTIFY notify = probe.Notify();
    // A port nobody listens on: the session's creation fails once it is tried.
    ASSERT_EQ(avmp->Login2(TestGuid(1), kUser, kCheckCode, kMediaApp, "TCP:127.0.0.1:1;", &notify, false), S_OK);
    ASSERT_TRUE(probe.WaitCount(1, 20000));
    EXPECT_EQ(probe.Results()[0], 0u);
    Tick(3);
    EXPECT_EQ(m_log->Count("CMultiAVMPImpl::DoConnect sucess."), 1u);
    EXPECT_EQ(probe.Results().size(), 1u);
}

TEST_F(MultiAVMPComponent, AddressWithoutTcpLinkFailsAtOnceWithoutNotifying)
{
    IMultiAVMP* avmp = Create();
    LoginProbe& probe = m_probes[0];
    const WBASE_NOTIFY notify = probe.Notify();
    EXPECT_EQ(avmp->Login2(TestGuid(1), kUser, kCheckCode, kMediaApp, "no link at all", &notify, false), E_FAIL);
    EXPECT_EQ(m_log->Count("CMultiAVMPImpl::DoConnect start session fail."), 1u);
    EXPECT_FALSE(Impl(avmp)->IsRunning());
    EXPECT_TRUE(probe.Results().empty());
}

TEST_F(MultiAVMPComponent, ClosedControlSessionIsReopenedAtTheNextTick)
{
    Register();
    IMultiAVMP* avmp = Create();
    LoginProbe& probe = m_probes[0];
    ASSERT_EQ(LoginTo(avmp, probe), S_OK);
    ASSERT_TRUE(probe.WaitCount(1));
    const uint16_t session = m_server.Control().SessionOf("1001");
    ASSERT_NE(session, 0);
    m_server.CloseSession(session);
    ASSERT_TRUE(Poll([&] { return !Impl(avmp)->ReconnectState().IsConnected(); }));
    Tick();
    ASSERT_TRUE(probe.WaitCount(2));
    EXPECT_EQ(probe.Results()[1], 1u);
    EXPECT_EQ(Logins(), 2u);
}

TEST_F(MultiAVMPComponent, ByeClosesTheSessionForGood)
{
    Register();
    IMultiAVMP* avmp = Create();
    LoginProbe& probe = m_probes[0];
    ASSERT_EQ(LoginTo(avmp, probe), S_OK);
    ASSERT_TRUE(probe.WaitCount(1));
    ASSERT_TRUE(m_server.Control().SendBye("1001"));
    ASSERT_TRUE(Poll([&] { return Impl(avmp)->GetSessionId() == 0; }));
    Tick(3);
    EXPECT_EQ(Logins(), 1u);
    EXPECT_EQ(m_log->Count("OnBye"), 1u);
}

TEST_F(MultiAVMPComponent, MalformedAndUnknownCommandsAreDropped)
{
    Register();
    IMultiAVMP* avmp = Create();
    LoginProbe& probe = m_probes[0];
    ASSERT_EQ(LoginTo(avmp, probe), S_OK);
    ASSERT_TRUE(probe.WaitCount(1));
    for (const std::string& bytes :
         {std::string("<c"), std::string("plain text"), std::string("<cmd id=\"8799\"/>"),
          std::string("<cmd id=\"8702\"><Result"), std::string("<cmd><Result val=\"0\"/></cmd>")})
        ASSERT_TRUE(m_server.Control().SendRaw("1001", bytes));
    // A login reply after the junk is still read, so every earlier message has been handled.
    ASSERT_TRUE(m_server.Control().SendRaw("1001", R"(<cmd id="8702"><Result val="0"/><MixerUserID val="5"/></cmd>)"));
    ASSERT_TRUE(probe.WaitCount(2));
    EXPECT_EQ(m_log->Count("ERR:CMultiAVMPImpl::OnSessionData Unknown cmd[8799]."), 1u);
    int32_t mixer = 0;
    avmp->GetMixerUserID(&mixer);
    EXPECT_EQ(mixer, 5);
    EXPECT_NE(Impl(avmp)->GetSessionId(), 0);
}

TEST_F(MultiAVMPComponent, CpVersionTurnsOnStreamServerMode)
{
    MediaControlBehaviour behaviour;
    behaviour.cpVersion = "3.0";
    m_server.Control().SetBehaviour(behaviour);
    Register();
    IMultiAVMP* avmp = Create();
    EXPECT_FALSE(Impl(avmp)->IsStreamServerMode());
    LoginProbe& probe = m_probes[0];
    ASSERT_EQ(LoginTo(avmp, probe), S_OK);
    ASSERT_TRUE(probe.WaitCount(1));
    EXPECT_TRUE(Impl(avmp)->IsStreamServerMode());
    // Nothing clears it: not a later refusal, not Logout.
    avmp->Logout();
    EXPECT_TRUE(Impl(avmp)->IsStreamServerMode());
}

TEST_F(MultiAVMPComponent, LogoutLeavesNoTimerListenSessionOrThreadAndLoginMayFollow)
{
    Register();
    IMultiAVMP* avmp = Create();
    LoginProbe& probe = m_probes[0];
    ASSERT_EQ(LoginTo(avmp, probe), S_OK);
    ASSERT_TRUE(probe.WaitCount(1));
    EXPECT_NE(Impl(avmp)->AudioListenId(), 0u);
    EXPECT_NE(Impl(avmp)->VideoListenId(), 0u);
    EXPECT_EQ(m_timers.LiveTimers(), 1u);
    EXPECT_EQ(m_timers.IntervalOf(Impl(avmp)->TimerId()), 2000u);
    EXPECT_EQ(avmp->Logout(), S_OK);
    EXPECT_EQ(Impl(avmp)->AudioListenId(), 0u);
    EXPECT_EQ(Impl(avmp)->VideoListenId(), 0u);
    EXPECT_EQ(m_timers.LiveTimers(), 0u);
    EXPECT_EQ(Impl(avmp)->GetSessionId(), 0);
    EXPECT_FALSE(Impl(avmp)->IsRunning());
    // The tick after Logout finds nothing to do.
    Tick(2);
    EXPECT_EQ(Logins(), 1u);
    ASSERT_EQ(LoginTo(avmp, probe), S_OK);
    ASSERT_TRUE(probe.WaitCount(2));
    EXPECT_EQ(probe.Results()[1], 1u);
}

// Binds a UDP port on every address the way another program would; -1 when taken.
int BindUdp(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Four consecutive UDP ports of the run's own range free a moment ago, of which this holds the
// first two; 0 when no such run was found.
uint16_t HoldTwoOfFourFreePorts(int held[2])
{
    const kes_test::UdpPortRange range = kes_test::RunUdpPorts();
    for (uint32_t base = range.first; base != 0 && base + 3 <= range.last; ++base)
    {
        int fds[4];
        int bound = 0;
        while (bound < 4 && (fds[bound] = BindUdp(static_cast<uint16_t>(base + bound))) >= 0)
            ++bound;
        for (int i = 2; i < bound; ++i)
            ::close(fds[i]);
        if (bound == 4)
        {
            held[0] = fds[0];
            held[1] = fds[1];
            return static_cast<uint16_t>(base);
        }
        for (int i = 0; i < std::min(bound, 2); ++i)
            ::close(fds[i]);
    }
    return 0;
}

TEST_F(MultiAVMPComponent, ListensSkipTakenPorts)
{
    // The component searches the run's own range from two ports this test holds.
    struct Held
    {
        int fd[2] = {-1, -1};
        ~Held()
        {
            for (int f : fd)
                if (f >= 0)
                    ::close(f);
        }
    } held;
    const uint16_t base = HoldTwoOfFourFreePorts(held.fd);
    ASSERT_NE(base, 0) << "no four consecutive free UDP ports";
    Register();
    IMultiAVMP* avmp = Create();
    Impl(avmp)->SetUdpListenPortsForTesting(base, kes_test::RunUdpPorts().last);
    LoginProbe& probe = m_probes[0];
    ASSERT_EQ(LoginTo(avmp, probe), S_OK);
    EXPECT_NE(Impl(avmp)->AudioListenId(), 0u);
    EXPECT_NE(Impl(avmp)->VideoListenId(), 0u);
    // Audio took the third and video the fourth: neither can be had while the component holds them.
    const uint16_t audioPort = static_cast<uint16_t>(base + 2);
    const uint16_t videoPort = static_cast<uint16_t>(base + 3);
    EXPECT_EQ(BindUdp(audioPort), -1);
    EXPECT_EQ(BindUdp(videoPort), -1);
    avmp->Logout();
    // The network layer closes a removed listen's socket on its own thread.
    for (uint16_t port : {audioPort, videoPort})
    {
        int fd = -1;
        EXPECT_TRUE(Poll([&] { return (fd = BindUdp(port)) >= 0; })) << port;
        if (fd >= 0)
            ::close(fd);
    }
}

TEST_F(MultiAVMPComponent, ReleaseWithoutLogoutStopsEverything)
{
    Register();
    IMultiAVMP* avmp = Create();
    LoginProbe& probe = m_probes[0];
    ASSERT_EQ(LoginTo(avmp, probe), S_OK);
    ASSERT_TRUE(probe.WaitCount(1));
    Destroy(avmp);
    EXPECT_EQ(m_timers.LiveTimers(), 0u);
    EXPECT_EQ(FRAMEWORKSDK::FrameObjectCount.load() >= 0, true);
    EXPECT_EQ(m_log->Count("INF:CMultiAVMPImpl::Logout End to logout."), 1u);
}

} // namespace
