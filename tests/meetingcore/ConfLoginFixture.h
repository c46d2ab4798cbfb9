// A data container started for real (framework, network, session layer) in a throw-away home,
// with the testbed's login site on a loopback port and the login parameters pointing at it;
// listeners that record what the application would hear.
#pragma once

#include "ConfigTestDir.h"
#include "FastDialerClock.h"

#include "frameclient/FrameClient.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/ClientUpdate.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/states/ConfStates.h"
#include "modules/ModuleList.h"
#include "sessionmanager/session/wsessionmanager.h"
#include "testbed/conf/LoginTestServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace conflogin {

using Heard = std::vector<std::string>;

// These two ids must agree with EntranceSrvAppID 21 and FrontSrvAppID 22 in the product file that
// SetUp writes, because the login site is started under the same pair. Change a number in both
// places or the container and the site no longer use the same one.
constexpr uint16_t kEntranceApp = 21;
constexpr uint16_t kFrontApp = 22;

struct EntranceListener : IEntranceConfigNotify
{
    Heard heard;
    void OnEntranceConfigFailed(int result) override { heard.push_back("failed " + std::to_string(result)); }
    void OnEntranceConfigRep(const char* platform, const char* addr) override
    {
        heard.push_back(std::string("rep ") + platform + " " + addr);
    }
};

// Login waits until one of these three calls has been recorded, so a refused login, a closed
// session and a session that could not be created all end the wait and can be told apart by their
// text.
struct LoginListener : LoginConfStateCallback
{
    Heard heard;
    void OnActionResult(int result) override { heard.push_back("result " + std::to_string(result)); }
    void OnSessionClosed() override { heard.push_back("closed"); }
    void OnSessionCreateFailed() override { heard.push_back("create failed"); }
};

struct RoomListener : SelectRoomConfStateCallback
{
    Heard heard;
    std::list<RoomInfo> rooms;
    int topNode = -1;
    // Tells an empty list that was delivered from no delivery at all, which the size of rooms
    // cannot show.
    bool loaded = false;
    void OnActionResult(int result) override { heard.push_back("result " + std::to_string(result)); }
    void OnStartSelectRoom() override { heard.push_back("OnStartSelectRoom"); }
    void LoadRoomList(const std::list<RoomInfo>& list, int flag) override
    {
        heard.push_back("LoadRoomList");
        rooms = list;
        topNode = flag;
        loaded = true;
    }
};

struct UpdateListener : IClientUpdateNotify
{
    Heard heard;
    void OnCheckUpdateFail(int code) override { heard.push_back("fail " + std::to_string(code)); }
    void OnNotNeedUpdate() override { heard.push_back("not needed"); }
    void OnNeedUpdate(int forced, const std::string& version, const std::list<std::string>& urls) override
    {
        // The whole offer becomes one entry, so a test compares a single string: forced 1, version
        // 2.4 and two urls a and b give "need 1 2.4 a b".
        std::string text = "need " + std::to_string(forced) + " " + version;
        for (const std::string& url : urls)
            text += " " + url;
        heard.push_back(text);
    }
};

// A loopback port that nothing listens on.
inline uint16_t ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0 here, which asks the kernel for a free one; getsockname then
    // reads back which it chose.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t length = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    // The socket was bound but not put into listening, and closing it gives the port back. The
    // number is therefore not reserved for the caller, just free at this moment.
    close(fd);
    return ntohs(addr.sin_port);
}

// A loopback port whose connections the kernel completes and nobody answers: a server that
// takes the session request and stays silent.
class SilentServer
{
public:
    SilentServer()
    {
        // Non-blocking, so that accept in HeardARequest returns at once with -1 when no connection
        // is waiting instead of hanging the test.
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        // Listening is enough for the kernel to finish the handshake of a waiting client, so the
        // client sees a working connection although the test has not accepted it.
        listen(m_fd, 8);
        socklen_t length = sizeof(addr);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
    }
    ~SilentServer() { close(m_fd); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    uint16_t Port() const { return m_port; }
    // Takes the next waiting connection: true when it was made and carried bytes (the request).
    bool HeardARequest()
    {
        // Each successful accept takes one connection off the queue, so a second call asks about
        // the next connection, not about the same one again.
        const int conn = accept(m_fd, nullptr, nullptr);
        if (conn < 0)
            return false;
        char byte = 0;
        // On Linux an accepted socket does not inherit the listener's non-blocking mode, hence the
        // flag. No bytes yet gives -1 and a peer that closed without sending gives 0; both count
        // as not heard.
        const bool heard = recv(conn, &byte, 1, MSG_DONTWAIT) == 1;
        close(conn);
        return heard;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

class ConfLoginTest : public conftest::ConfigDir
{
protected:
    void SetUp() override
    {
        conftest::ConfigDir::SetUp();
        DefaultMainLoop().BindToCurrentThread();
        WriteProduct("<root><Version>2.3.1.0</Version><ProductID>P1</ProductID><ProductName>Kestrune</ProductName>"
                     "<EntranceSrvAppID>21</EntranceSrvAppID><FrontSrvAppID>22</FrontSrvAppID>"
                     "<RoomAppID>12</RoomAppID></root>");
        FrameSetComponentModules(ComponentModuleList());
        // A fatal failure here leaves SetUp early; gtest then skips the test body but still runs
        // TearDown, which has to cope with a container that started halfway.
        ASSERT_TRUE(StartContainer());
        server.SetFront(Front());
    }
    // The container and the login site started, alice's login pointed at the site.
    ::testing::AssertionResult StartContainer()
    {
        // The second call runs after the first succeeded, since the condition stops at the first
        // failure. The site comes later because it is given the container's component factory.
        if (!container.InitConfig(Product().c_str(), Data().c_str()) || !container.Init("", Data().c_str()))
            return ::testing::AssertionFailure() << "the container did not start";
        if (!server.Start(container.m_pComponentFactory, kEntranceApp, kFrontApp))
            return ::testing::AssertionFailure() << "the login site did not start";
        LoginParam login;
        login.bSetServerAddr = 1;
        login.strLastServerAddr = "127.0.0.1";
        login.strLastUserName = "alice";
        login.strUserPassword = "alice pw";
        container.SetLoginInfoToCache(login);
        // Done last because the port is known once the site has started, and because it edits the
        // cached network settings of a running container.
        UseServerPort(server.Port());
        return ::testing::AssertionSuccess();
    }
    // The container released and started again in the same process, with a new site.
    ::testing::AssertionResult RestartContainer()
    {
        // The site was started with this container's component factory, so it is stopped before
        // the container is released. Pump then runs what is still queued on the main loop before
        // the next start. The front data is not set again here, unlike in SetUp.
        server.Stop();
        container.Release();
        Pump();
        return StartContainer();
    }
    void TearDown() override
    {
        container.m_clientUpdate.Stop();
        // The proxy setting is the process's: the next test starts without one.
        container.ApplyLoginNetworkParam(NetworkParam{});
        server.Stop();
        container.Release();
        Pump();
        conftest::ConfigDir::TearDown();
    }

    // The account must match the name and password that StartContainer caches, or the default
    // login is refused. Room 101 has an app id, user counts and one service address; room 102
    // keeps the defaults and has no service.
    static testbed::conf::FrontBehaviour Front()
    {
        testbed::conf::FrontBehaviour front;
        front.accounts["alice"] = {"alice pw", 7001, "node-alice"};
        testbed::conf::TestRoom weekly;
        weekly.roomID = 101;
        weekly.appID = 31;
        weekly.name = "Weekly";
        weekly.maxUsers = 50;
        weekly.curUsers = 3;
        weekly.services = {{"TCP:127.0.0.1:9000;", "room"}};
        testbed::conf::TestRoom other;
        other.roomID = 102;
        other.name = "Other";
        front.rooms = {weekly, other};
        return front;
    }

    void UseServerPort(uint16_t port)
    {
        // The cached settings are read first and written back whole, so the other network values
        // survive the change of port.
        NetworkParam net;
        container.GetLoginNetworkParamFromCache(net);
        net.bSetServerPort = 1;
        net.dwServerPort = port;
        container.SetLoginNetworkParamToCache(net); // another port: the link is built anew
    }
    // Changes the name and password in the cached login and keeps the rest, such as the server
    // address set by StartContainer.
    void SetUser(const std::string& user, const std::string& password)
    {
        LoginParam login;
        container.GetLoginInfoFromCache(login);
        login.strLastUserName = user;
        login.strUserPassword = password;
        container.SetLoginInfoToCache(login);
    }

    // The container's session connectors time their reply windows on the fast clock (15 s in
    // 300 ms); first connects are on real time otherwise.
    static constexpr uint32_t kConnectClockScale = 50;
    void UseFastConnects()
    {
        // The clock can be set on the concrete manager, hence the cast. ASSERT_NE leaves this
        // function alone, so a calling test goes on after a failed cast.
        auto* sessions = dynamic_cast<CWSessionManager*>(container.m_pSessionManager);
        ASSERT_NE(sessions, nullptr);
        sessions->GetDialerFactory().SetConnectClockForTesting(&connectClock);
    }

    void Pump() { DefaultMainLoop().Pump(); }
    // Gives up after 20 seconds. Login and CheckUpdate do not look at the result, so a timeout
    // reaches the test as an empty list of heard calls.
    bool PumpUntil(const std::function<bool()>& done)
    {
        return DefaultMainLoop().PumpUntil(done, std::chrono::seconds(20));
    }

    Heard Login()
    {
        LoginListener listener;
        // The cast is unchecked: state number 2 has to be the login state.
        auto* state = static_cast<LoginConfState*>(container.GetStateController()->GetState(2));
        state->SetUICallback(&listener);
        state->LoginServer();
        PumpUntil([&] { return !listener.heard.empty(); });
        // The listener is a local object, so the state must let go of it before this function
        // returns.
        state->SetUICallback(nullptr);
        return listener.heard;
    }

    Heard CheckUpdate()
    {
        UpdateListener listener;
        LoginParam login;
        container.GetLoginInfoFromCache(login);
        NetworkParam net;
        container.GetLoginNetworkParamFromCache(net);
        login.strLoginAddrLink.clear(); // built by the check itself
        if (!container.m_clientUpdate.StartUpdate(login, net, &listener))
            return {"not started"};
        PumpUntil([&] { return !listener.heard.empty(); });
        // Stopped while the listener still exists, since the check was given a pointer to this
        // local object.
        container.m_clientUpdate.Stop();
        return listener.heard;
    }

    FastDialerClock connectClock{kConnectClockScale}; // outlives the container's connectors
    // Members are destroyed in reverse order: the server first, then the container, then the
    // clock. Moving the clock below the container would break that.
    CConfDataContainer container{nullptr};
    testbed::conf::LoginTestServer server;
};

} // namespace conflogin
