// The login site on its own, through a bare client session and a plain TCP connection: the
// entrance reply with the values a test sets, the front login against configured accounts, and
// the update server behind the "UPDT" pattern on the same port.
#include "testbed/conf/LoginTestServer.h"

#include "../sessionmanager/FrameworkHome.h"
#include "BareClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace testbed::conf;
using testbedtest::BareClient;
using namespace std::chrono_literals;

// Fixture whose members are built anew for each test, so settings and the server's log never carry
// over. The login site runs on two application numbers, 21 for the entrance and 22 for the front
// login, and the tests pick one through Ask.
class LoginTestServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.Start("kes-testbed"));
        // Needs the framework started first, since the server is built on its factory. A failed
        // assertion here skips the test body, but TearDown still runs and calls Stop.
        ASSERT_TRUE(server.Start(home.Factory(), 21, 22));
    }
    void TearDown() override { server.Stop(); }

    // Sends one request on a session of its own and returns the unpacked reply. It gives nullopt
    // if the session's first event is not its creation or the next one is not data, so callers
    // assert the reply before reading it.
    std::optional<ReceivedCommand> Ask(uint16_t app, const Command& request)
    {
        BareClient client(home.Factory());
        client.Open(server.AddressLink(), app);
        if (client.Next().first != SESSION_EVENT_CREATED)
            return std::nullopt;
        client.Send(request.Pack());
        auto [code, payload] = client.Next();
        if (code != SESSION_EVENT_DATA)
            return std::nullopt;
        return UnpackCommand(payload.data(), payload.size());
    }

    // Declared before the server so that it is destroyed after it.
    FrameworkHome home;
    LoginTestServer server;
};

TEST_F(LoginTestServerTest, EntranceAnswersWithTheValuesSet)
{
    EntranceBehaviour entrance;
    entrance.configCenterAddr.reset();
    entrance.extraValues = {{"ServiceBackEnd", "svc"}};
    server.SetEntrance(entrance);
    auto reply = Ask(21, Command(1000, "1.0").Add("TerminalType", 2));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 1100);
    EXPECT_EQ(reply->Value("PlatformType"), "kestrune");
    EXPECT_FALSE(reply->Value("ConfigCenterAddr"));
    EXPECT_EQ(reply->Value("ServiceBackEnd"), "svc");
    // The whole list is compared, so a second entrance request in this test would break the check.
    EXPECT_EQ(server.Log().entranceValues, (std::vector<std::string>{"TerminalType=2"}));
}

TEST_F(LoginTestServerTest, FrontLoginChecksAccountsAndListsRooms)
{
    FrontBehaviour front;
    front.accounts["bob"] = {"pw", 12, "node-b"};
    TestRoom room;
    room.roomID = 5;
    room.name = "R";
    room.services = {{"TCP:1.2.3.4:5;", "media"}};
    front.rooms = {room};
    // The checks below still read plain XML, because Ask passes each payload through
    // UnpackCommand.
    front.compress = true;
    server.SetFront(front);
    struct Case
    {
        std::string user, password;
        std::string result;
    };
    // A matching password gives 0, a wrong one 30102 and an unknown user 30101; only the first
    // reply may carry LocalNodeID.
    for (const Case& c : {Case{"bob", "pw", "0"}, Case{"bob", "no", "30102"}, Case{"eve", "pw", "30101"}})
    {
        auto reply = Ask(22, Command(30000, "1.2").Add("UserName", c.user).Add("UserPassword", c.password));
        ASSERT_TRUE(reply) << c.user;
        EXPECT_EQ(reply->id, 30001);
        EXPECT_EQ(reply->Value("Result"), c.result) << c.user << " " << c.password;
        EXPECT_EQ(reply->Value("LocalNodeID").has_value(), c.result == "0");
    }
    // Ask opens a new session here, so the list is answered without a login on that session.
    auto list = Ask(22, Command(30002, "1.2").Add("IsGetAllList", 1));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->id, 30003);
    tinyxml2::XMLElement* info = list->cmd->FirstChildElement("RoomInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->FirstChildElement("Name")->Attribute("val"), "R");
    EXPECT_STREQ(info->FirstChildElement("Server")->FirstChildElement("SrvName")->Attribute("val"), "media");
}

TEST_F(LoginTestServerTest, UpdateServerAnswersOnThePlainConnection)
{
    UpdateBehaviour update;
    update.newVersion = "2.4";
    update.downloadUrls = {"u1", "u2"};
    server.SetUpdate(update);

    IWNetwork* network = nullptr;
    ASSERT_EQ(home.Factory()->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&network)), S_OK);
    std::mutex mutex;
    std::condition_variable cv;
    struct Waiter
    {
        std::mutex* mutex;
        std::condition_variable* cv;
    } waiter{&mutex, &cv};
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pUserData = &waiter;
    // The lambda captures nothing and reaches the mutex and condition variable through pUserData.
    // It only wakes the test; the events are popped in the loop below.
    notify.pfnNotify = [](uint32_t, void*, uint64_t, uint32_t, void* user) {
        auto* w = static_cast<Waiter*>(user);
        std::lock_guard<std::mutex> guard(*w->mutex);
        w->cv->notify_all();
        return true;
    };
    const uint32_t sock = network->CreateTcpSock(inet_addr("127.0.0.1"), server.Port(), 5000, &notify, nullptr);
    ASSERT_NE(sock, 0u);
    // 83 bytes. The session layer reads the fifth byte of a connection's first data as a session
    // packet type first: a request whose length byte reads as a session request or resumption
    // (0x10 to 0x1F, 0x40 to 0x4F) never reaches the update server.
    const std::vector<uint8_t> request =
        FrameUpdate("<cmd id=\"10000\" ver=\"0\"><ProductID val=\"P1\"/><Version val=\"2.3.1.0\"/></cmd>");
    ASSERT_EQ(request.size(), 83u);
    network->TcpSend(sock, request.data(), static_cast<uint32_t>(request.size()));
    std::vector<uint8_t> reply;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Bytes 4 and 5 hold the total length, low byte first, with the 8 header bytes counted: the 91
    // characters expected below make 99. The size test comes first so that neither byte is read
    // before it has arrived.
    while ((reply.size() < 8 || reply.size() < static_cast<size_t>(reply[4] | (reply[5] << 8u))) && std::chrono::steady_clock::now() < deadline)
    {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // A wake-up sent while the loop is draining events is missed, so the wait is kept to
            // 20 ms and the queue is looked at again regardless.
            cv.wait_for(lock, 20ms);
        }
        while (WNET_EVENT* event = network->PopupMsg(sock, 0))
        {
            // The reply may come in several pieces, so each is appended, and copied before
            // FreeEvent releases its event.
            if (event->nEventType == WNET_EVENT_TCP_RECV_DATA)
                reply.insert(reply.end(), static_cast<uint8_t*>(event->pData),
                             static_cast<uint8_t*>(event->pData) + event->nDataLen);
            network->FreeEvent(0, event);
        }
    }
    // The callback uses locals of this test, so the socket is closed before they go out of scope.
    network->CloseTcpSock(sock);
    network->Release();
    // After a timeout the reply may be shorter than its header, and skipping 8 bytes would then
    // run past its end.
    ASSERT_GE(reply.size(), 8u);
    const std::string xml(reply.begin() + 8, reply.end());
    EXPECT_EQ(xml, "<cmd id=\"10010\"><NewVersion val=\"2.4\"/><DownloadURL val=\"u1\"/><DownloadURL val=\"u2\"/></cmd>");
    ASSERT_EQ(server.Log().updates.size(), 1u);
    EXPECT_EQ(server.Log().updates[0].productID, "P1");
    EXPECT_EQ(server.Log().updates[0].version, "2.3.1.0");
}

} // namespace
