// The session layer's listen manager over a scripted network: listen ids, persistent listens
// and their restoration, and the address-list text for peers.
#include "FakeNetwork.h"
#include "LogCapture.h"

#include "sessionmanager/listen/sessionlistenmanager.h"

#include "framework/IAddrConfig.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

namespace {

// The result is in network byte order, the form in which dwIP is compared below.
uint32_t HostIP(const char* text)
{
    return inet_addr(text);
}

// Records what the manager opens, sets and closes, and takes ids from two counters so that tests
// can foretell them: the first TCP listen is 1 and the first UDP socket 500. With open set to
// false every open call gives 0 and uses up no id.
class ListenNetwork : public FakeNetwork
{
public:
    uint32_t AddListen(uint32_t ip, uint16_t port, const WBASE_NOTIFY* notify) override
    {
        // A null target or port 0 fails as well, so a listen re-opened without its saved target
        // would get no socket.
        if (!open || !notify || port == 0)
            return 0;
        tcpOpened.emplace_back(ip, port);
        return nextTcp++;
    }
    uint32_t RemoveListen(uint32_t id) override
    {
        tcpRemoved.push_back(id);
        return 0;
    }
    uint32_t CreateUdpSock(uint32_t ip, uint16_t port, bool asyncSend, const WBASE_NOTIFY* notify, void*) override
    {
        if (!open || !notify || port == 0)
            return 0;
        udpOpened.emplace_back(ip, port, asyncSend);
        // The message id is copied out, which lets the restoration test see that a re-opened
        // socket reports to the same target.
        udpNotifyIds.push_back(notify->nMsgID);
        return nextUdp++;
    }
    uint32_t SetUdpSockOpt(uint32_t id, uint32_t option, void* value, int* length) override
    {
        // The value is read as 32 bits in the next step, so the length has to be 4.
        EXPECT_EQ(*length, 4);
        options[id][option] = *static_cast<int32_t*>(value);
        return 0;
    }
    uint32_t CloseUdpSock(uint32_t id) override
    {
        udpClosed.push_back(id);
        return 0;
    }

    bool open = true;
    uint32_t nextTcp = 1;
    uint32_t nextUdp = 500;
    std::vector<std::pair<uint32_t, uint16_t>> tcpOpened;
    std::vector<std::tuple<uint32_t, uint16_t, bool>> udpOpened;
    std::vector<uint32_t> udpNotifyIds;
    std::vector<uint32_t> tcpRemoved;
    std::vector<uint32_t> udpClosed;
    std::map<uint32_t, std::map<uint32_t, int32_t>> options;
};

// An address configuration with a scripted text and result. Its reference count starts at 1 and is
// expected to be 1 again at TearDown.
class FakeAddrConfig final : public IAddrConfig
{
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    HRESULT SetIPList(const char*, int32_t) override { return S_OK; }
    HRESULT GetIPList(char*, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetAddr(const char*, uint32_t, int32_t) override { return S_OK; }
    HRESULT GetAddrList(char* buffer, uint32_t capacity) override
    {
        // A scripted failure leaves the caller's buffer untouched.
        if (FAILED(result))
            return result;
        std::snprintf(buffer, capacity, "%s", text.c_str());
        return S_OK;
    }
    std::string text;
    HRESULT result = S_OK;
    int refs = 1;
};

// Serves the address configuration and no other interface; with serve set to false it refuses that
// one too. It lives inside the fixture, so its own AddRef and Release count nothing.
class FakeFactory final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IAddrConfig || !serve)
            return E_NOINTERFACE;
        // The reference goes to the caller, who has to release it; one that is kept shows up in
        // TearDown as a count above 1.
        config.AddRef();
        *out = static_cast<IAddrConfig*>(&config);
        return S_OK;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    FakeAddrConfig config;
    bool serve = true;
};

class ListenFixture : public ::testing::Test
{
protected:
    // The callback reads physical and physicalOk at each call, so a test can set them after the
    // manager has been built.
    ListenFixture()
        : manager([this](std::vector<std::string>& out) {
              out = physical;
              return physicalOk;
          })
    {
    }
    void SetUp() override
    {
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.nMsgID = 202;
        ASSERT_TRUE(manager.Init(&network, &factory));
    }
    void TearDown() override { EXPECT_EQ(factory.config.refs, 1) << "every IAddrConfig reference is given back"; }

    // Fetches the list into a buffer of exactly the given capacity and checks that the returned
    // length leaves out the terminating zero.
    std::string AddrList(bool tcp, bool udp, int32_t capacity = 256, int32_t* length = nullptr)
    {
        // Filled with 'x' so that an untouched buffer does not pass for an empty list.
        std::vector<char> text(capacity > 0 ? capacity : 1, 'x');
        int32_t n = capacity;
        EXPECT_EQ(manager.GetListenAddrList(text.data(), &n, tcp, udp), S_OK);
        if (length)
            *length = n;
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(text.data()));
        return text.data();
    }

    // Members are destroyed in reverse order, so the manager goes before the network, the factory
    // and the address data it uses.
    ListenNetwork network;
    FakeFactory factory;
    std::vector<std::string> physical;
    bool physicalOk = true;
    CListenManager manager;
    WBASE_NOTIFY notify{};
};

TEST_F(ListenFixture, InitRefusesNullArguments)
{
    CListenManager other;
    EXPECT_FALSE(other.Init(nullptr, &factory));
    EXPECT_FALSE(other.Init(&network, nullptr));
    EXPECT_EQ(other.AddTcpListen(0, 1089, &notify, 1), 0u) << "nothing stored by a refused Init";
}

TEST_F(ListenFixture, ListenIdsStartAtTwoAndFailuresUseNone)
{
    EXPECT_EQ(manager.AddUdpListen(0, 10000, &notify, 0), 2u);
    network.open = false;
    EXPECT_EQ(manager.AddTcpListen(0, 1089, &notify, 0), 0u);
    network.open = true;
    // Had the failed call used up an id, this one would be 4.
    EXPECT_EQ(manager.AddTcpListen(0, 1089, &notify, 0), 3u);
    // A second add of the same point gets a socket and an id of its own.
    EXPECT_EQ(manager.AddTcpListen(0, 1089, &notify, 0), 4u);
    ASSERT_TRUE(manager.Init(&network, &factory));
    EXPECT_EQ(manager.AddTcpListen(0, 1090, &notify, 0), 2u) << "Init restarts the ids";
}

TEST_F(ListenFixture, FailureMessagesOnlyForPersistentWildcardListens)
{
    LogCapture log;
    network.open = false;
    EXPECT_EQ(manager.AddUdpListen(0, 5000, &notify, 1), 0u);
    EXPECT_EQ(manager.AddUdpListen(0, 5001, &notify, 0), 0u);
    // The flag is set here, but a listen on a specific address logs no failure.
    EXPECT_EQ(manager.AddUdpListen(HostIP("192.0.2.1"), 5002, &notify, 1), 0u);
    EXPECT_EQ(manager.AddTcpListen(0, 5003, &notify, 1), 0u);
    EXPECT_EQ(log.Count("Failed To Listen UDP IP 127.0.0.1,Port 5000."), 1u);
    EXPECT_EQ(log.Count("Failed To Listen UDP"), 1u);
    EXPECT_EQ(log.Count("Failed To Listen TCP IP 127.0.0.1,Port 5003."), 1u);
    network.open = true;
    EXPECT_EQ(manager.AddUdpListen(0, 5000, &notify, 1), 2u);
    EXPECT_EQ(log.Count("Listen UDP IP 0.0.0.0,Port 5000."), 1u);
}

TEST_F(ListenFixture, UdpBufferSizesFollowThePersistentFlag)
{
    const uint32_t persistent = manager.AddUdpListen(0, 7000, &notify, 1);
    const uint32_t transient = manager.AddUdpListen(0, 7001, &notify, 0);
    // Starts as neither 0 nor 1, so the first lookup has to write it.
    uint8_t flag = 9;
    const uint32_t sockP = manager.GetUdpListenSock(persistent, &flag);
    EXPECT_EQ(flag, 1);
    const uint32_t sockT = manager.GetUdpListenSock(transient, &flag);
    EXPECT_EQ(flag, 0);
    // Whole maps are compared, so an extra option fails the test just as a missing one does. The
    // persistent socket gets 8 MiB for the first option and 4 MiB for the other two; the transient
    // one gets 512 KiB and 1 MiB.
    EXPECT_EQ(network.options[sockP],
              (std::map<uint32_t, int32_t>{{0x2000, 0x800000}, {0x2007, 0x400000}, {0x2008, 0x400000}}));
    EXPECT_EQ(network.options[sockT],
              (std::map<uint32_t, int32_t>{{0x2000, 0x80000}, {0x2007, 0x100000}, {0x2008, 0x100000}}));
    EXPECT_TRUE(std::get<2>(network.udpOpened[0])) << "a persistent socket sends on a thread of its own";
    EXPECT_FALSE(std::get<2>(network.udpOpened[1]));
}

TEST_F(ListenFixture, RemoveByKind)
{
    const uint32_t udp = manager.AddUdpListen(0, 7000, &notify, 0);
    const uint32_t tcp = manager.AddTcpListen(0, 7001, &notify, 0);
    EXPECT_EQ(manager.RemoveUdpListen(tcp), E_INVALIDARG);
    // The two calls differ on an id of the other kind: the UDP one reports E_INVALIDARG, while the
    // TCP one reports S_OK and still removes nothing, as the count of 2 shows.
    EXPECT_EQ(manager.RemoveTcpListen(udp), S_OK);
    EXPECT_EQ(manager.GetActiveItems().size(), 2u);
    uint8_t flag = 7;
    EXPECT_EQ(manager.GetUdpListenSock(tcp, &flag), 0u);
    EXPECT_EQ(flag, 7) << "the flag is left alone for a TCP listen";
    EXPECT_EQ(manager.RemoveUdpListen(udp), S_OK);
    EXPECT_EQ(manager.RemoveTcpListen(tcp), S_OK);
    EXPECT_TRUE(manager.GetActiveItems().empty());
    EXPECT_EQ(network.udpClosed, (std::vector<uint32_t>{500}));
    EXPECT_EQ(network.tcpRemoved, (std::vector<uint32_t>{1}));
}

TEST_F(ListenFixture, ClosedPersistentListenIsRestoredUnderANewId)
{
    const uint32_t id = manager.AddUdpListen(HostIP("192.0.2.1"), 7000, &notify, 1);
    const uint32_t sock = manager.GetUdpListenSock(id, nullptr);
    uint8_t flag = 0;
    // The manager closes the socket itself and moves the entry from the active list to the closed
    // one, from which RestoreListen works.
    EXPECT_TRUE(manager.OnUdpListenSockClosed(sock, &flag));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(network.udpClosed, (std::vector<uint32_t>{sock}));
    EXPECT_TRUE(manager.GetActiveItems().empty());
    ASSERT_EQ(manager.GetClosedItems().size(), 1u);

    network.open = false;
    manager.RestoreListen();
    EXPECT_EQ(manager.GetClosedItems().size(), 1u) << "a failed re-open is tried again later";
    network.open = true;
    manager.RestoreListen();
    const auto active = manager.GetActiveItems();
    ASSERT_EQ(active.size(), 1u);
    // The failed attempt took no id, so the listen that was 2 comes back as 3.
    EXPECT_EQ(active[0].dwListenID, id + 1);
    EXPECT_EQ(active[0].dwIP, HostIP("192.0.2.1"));
    EXPECT_EQ(active[0].wPort, 7000);
    EXPECT_EQ(network.udpNotifyIds.back(), 202u) << "re-opened with the same target";
    EXPECT_TRUE(manager.GetClosedItems().empty());
    EXPECT_EQ(manager.GetUdpListenSock(id, nullptr), 0u) << "the old id names nothing";
}

TEST_F(ListenFixture, ClosedEntriesAreForgottenByRemoveAndNeverRestoredWithoutTheFlag)
{
    const uint32_t persistent = manager.AddUdpListen(0, 7000, &notify, 1);
    const uint32_t transient = manager.AddTcpListen(0, 7001, &notify, 0);
    uint8_t flag = 1;
    EXPECT_TRUE(manager.OnUdpListenSockClosed(manager.GetUdpListenSock(persistent, nullptr), &flag));
    // 1 is the network's id of the first TCP listen, not the manager's listen id.
    manager.OnTcpListenSockClosed(1);
    EXPECT_EQ(network.tcpRemoved, (std::vector<uint32_t>{1}));
    EXPECT_EQ(manager.GetClosedItems().size(), 2u);

    // The call reports failure and yet drops the closed entry: RestoreListen then opens nothing,
    // and only the transient entry is left of the two.
    EXPECT_EQ(manager.RemoveUdpListen(persistent), E_INVALIDARG) << "only a closed entry had the id";
    manager.RestoreListen();
    EXPECT_TRUE(manager.GetActiveItems().empty());
    ASSERT_EQ(manager.GetClosedItems().size(), 1u);
    // For TCP, an id found only among the closed entries counts as success.
    EXPECT_EQ(manager.RemoveTcpListen(transient), S_OK);
    EXPECT_TRUE(manager.GetClosedItems().empty());
}

TEST_F(ListenFixture, UnknownClosedSocketIsStillClosed)
{
    uint8_t flag = 0;
    EXPECT_FALSE(manager.OnUdpListenSockClosed(999, &flag));
    // An unknown socket also sets the flag to 1, so only the return value tells whether a listen
    // was found.
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(network.udpClosed, (std::vector<uint32_t>{999}));
}

TEST_F(ListenFixture, RemoveAllClosesActiveOnly)
{
    manager.AddUdpListen(0, 7000, &notify, 1);
    const uint32_t tcp = manager.AddTcpListen(0, 7001, &notify, 1);
    manager.OnTcpListenSockClosed(1);
    manager.RemoveAllListen();
    EXPECT_TRUE(manager.GetActiveItems().empty());
    EXPECT_EQ(manager.GetClosedItems().size(), 1u);
    EXPECT_EQ(network.udpClosed, (std::vector<uint32_t>{500}));
    // The closed persistent TCP listen returns once restoring runs again.
    manager.RestoreListen();
    ASSERT_EQ(manager.GetActiveItems().size(), 1u);
    // RemoveAllListen does not restart the numbering, so the restored listen gets an id above its
    // old one.
    EXPECT_GT(manager.GetActiveItems()[0].dwListenID, tcp);
}

TEST_F(ListenFixture, AddrListWildcardUdpAndSpecificTcp)
{
    // One configured address has no port and is also a local one; the other brings its own port,
    // which is kept for all three kinds.
    factory.config.text = "192.0.2.10;198.51.100.7:8000;";
    physical = {"192.0.2.10"};
    manager.AddUdpListen(0, 10000, &notify, 0);
    manager.AddTcpListen(HostIP("192.0.2.10"), 1089, &notify, 0);
    int32_t length = 0;
    EXPECT_EQ(AddrList(true, true, 256, &length),
              "TCP:198.51.100.7:8000;UDP:198.51.100.7:8000;KCP:198.51.100.7:8000;UDP:192.0.2.10:10000;"
              "KCP:192.0.2.10:10000;TCP:192.0.2.10:1089;");
    // Three entries of 22 characters, two of 21 and one of 20 make 66 + 42 + 20 = 128.
    EXPECT_EQ(length, 128);
}

TEST_F(ListenFixture, AddrListConfiguredAddressesGetTheLastPortAndStopWhenFull)
{
    factory.config.text = "192.0.2.10;203.0.113.5;";
    physical = {"192.0.2.10"};
    manager.AddTcpListen(HostIP("192.0.2.10"), 1089, &notify, 0);
    int32_t length = 0;
    EXPECT_EQ(AddrList(true, false, 256, &length), "TCP:192.0.2.10:1089;TCP:203.0.113.5:1089;");
    EXPECT_EQ(length, 41);
    // The first entry takes 20 characters and the second would need 21 more. It does not fit into
    // 30, so it is left out whole rather than cut.
    EXPECT_EQ(AddrList(true, false, 30, &length), "TCP:192.0.2.10:1089;");
    EXPECT_EQ(length, 20);
    // One byte has room for the terminating zero alone.
    EXPECT_EQ(AddrList(true, false, 1, &length), "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(AddrList(false, false, 256, &length), "");
}

TEST_F(ListenFixture, AddrListWithoutListens)
{
    factory.config.text = "203.0.113.5;";
    physical = {"192.0.2.10"};
    // With no listen to take a port from, the configured address is written with port 0, and the
    // local address is not written at all.
    EXPECT_EQ(AddrList(true, false), "TCP:203.0.113.5:0;");
    EXPECT_EQ(AddrList(false, true), "UDP:203.0.113.5:0;KCP:203.0.113.5:0;");
}

TEST_F(ListenFixture, AddrListSkippedWildcardDoesNotCount)
{
    factory.config.text = "203.0.113.5;";
    physical = {"192.0.2.10"};
    manager.AddTcpListen(HostIP("192.0.2.10"), 1089, &notify, 0);
    // Added last, but UDP is not asked for below, so its port 10000 must not become the one given
    // to the configured address.
    manager.AddUdpListen(0, 10000, &notify, 0);
    EXPECT_EQ(AddrList(true, false), "TCP:192.0.2.10:1089;TCP:203.0.113.5:1089;");
}

TEST_F(ListenFixture, AddrListAddressBothConfiguredAndLocalIsWrittenOnce)
{
    factory.config.text = "192.0.2.10;";
    physical = {"192.0.2.10", "192.0.2.11"};
    manager.AddTcpListen(0, 1089, &notify, 0);
    // The wildcard listen is written once for each local address; the configured address is among
    // them and adds nothing. UDP is asked for too, but there is no UDP listen to write.
    EXPECT_EQ(AddrList(true, true), "TCP:192.0.2.10:1089;TCP:192.0.2.11:1089;");
}

TEST_F(ListenFixture, AddrListFallsBackToLoopbackWhenTheConfigurationFails)
{
    LogCapture log;
    factory.config.result = E_FAIL;
    physical = {"192.0.2.10"};
    manager.AddUdpListen(0, 10000, &notify, 0);
    EXPECT_EQ(AddrList(false, true),
              "UDP:127.0.0.1:10000;KCP:127.0.0.1:10000;UDP:192.0.2.10:10000;KCP:192.0.2.10:10000;");
    EXPECT_EQ(log.Count("Failed to GetIPList,hr = 80004005."), 1u);
    EXPECT_EQ(log.Count("Failed to GetAddrList,Add 127.0.0.1."), 1u);

    // Now both sources fail, the interface query and the local address list, and loopback alone is
    // left.
    factory.serve = false;
    physicalOk = false;
    EXPECT_EQ(AddrList(false, true), "UDP:127.0.0.1:10000;KCP:127.0.0.1:10000;");
    EXPECT_EQ(log.Count("Failed to query IIPConfig interface,hr = 80004002."), 1u);
    EXPECT_EQ(log.Count("Failed to GetPhysicalIPList."), 1u);
}

TEST_F(ListenFixture, AddrListDropsPiecesThatAreNoAddress)
{
    // The empty piece and "localhost" are dropped, while example.org passes with port 0, so the
    // filter does not ask for a numeric address.
    factory.config.text = "localhost;;10.1.1.1:99;example.org;";
    physical = {};
    EXPECT_EQ(AddrList(true, false), "TCP:10.1.1.1:99;TCP:example.org:0;");
}

TEST_F(ListenFixture, AddrListNullArguments)
{
    int32_t n = 10;
    char text[10];
    EXPECT_EQ(manager.GetListenAddrList(nullptr, &n, true, true), E_POINTER);
    EXPECT_EQ(manager.GetListenAddrList(text, nullptr, true, true), E_POINTER);
}

} // namespace
