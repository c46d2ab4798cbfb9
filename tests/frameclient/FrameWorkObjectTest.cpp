/*
 * Drives the framework through its public entry points, from start and exit to real loopback
 * traffic. The fixture installs the built-in module list and a throwaway home folder before each
 * test, then exits the framework before deleting that folder. A test gets the component factory
 * from a start, asks it for services by interface id, and releases what it was given before the
 * exit. The network tests go further: they hand a working thread's notify target to a socket, so
 * events reach a callback on a worker while the test thread polls for the result under the
 * callback's mutex.
 */
#include "frameclient/FrameClient.h"
#include "frameclient/FrameSdk.h"
#include "frameclient/WorkingThread.h"
#include "framework/IAddrConfig.h"
#include "framework/IConfigCenter.h"
#include "framework/ILogCenter.h"
#include "framework/IMemoryAllocator.h"
#include "framework/ITimerAllocator.h"
#include "framework/IWLog.h"
#include "modules/ModuleList.h"
#include "wbase/WSysUtil.h"
#include "wnetwork/IWNetwork.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Every test starts the framework against a private home folder, so "LogConfig.xml" and the
// per-module logs never touch the real one.
class FrameworkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/frameclient-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_home = pattern;
        // The environment has to change before a test starts the framework, because a home folder
        // looked up during the start would otherwise be the real one.
        setenv("HOME", m_home.c_str(), 1);
        // The module list outlives a single test. Installing the full list here each time undoes
        // the short list that ModulesThatFailOrMismatchAreSkipped leaves behind.
        FrameSetComponentModules(ComponentModuleList());
    }
    void TearDown() override
    {
        // The exit comes before the delete so that the framework has stopped using the folder when
        // it disappears. Tests that have already exited reach this as a second exit, which is
        // allowed.
        FrameClient_Exit();
        FrameDeleteDirectory(m_home.c_str());
    }
    // Starts the framework and passes the factory reference on to the caller, who releases it. A
    // failed check is recorded without ending the test, since a function that returns a value
    // cannot use ASSERT, so callers test the pointer for null themselves.
    IComponentFactory* Start()
    {
        IComponentFactory* factory = nullptr;
        EXPECT_EQ(FrameClient_Start(false, L"", nullptr, &factory), S_OK);
        return factory;
    }
    std::string m_home;
};

// Travels through EnumComponent as the untyped context pointer and gathers the class ids in the
// order the callback receives them.
struct EnumResult
{
    std::vector<CLSID> classes;
};
// A port the kernel just handed out and took back; UDP sockets of the library bind explicit ports.
uint16_t FreeUdpPort()
{
    // The port in addr stays 0, which makes bind pick a free one; getsockname then reads the
    // choice back. The result is converted to host order, the form CreateUdpSock and UdpSendTo are
    // given in these tests.
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    close(probe);
    return ntohs(addr.sin_port);
}

// Returning 0 lets the enumeration go on: the test that expects 16 classes gets them all through
// this callback. The id is copied, so nothing depends on the pointer after the call.
int Collect(const GUID*, const CLSID* clsid, void* context)
{
    static_cast<EnumResult*>(context)->classes.push_back(*clsid);
    return 0;
}

} // namespace

TEST_F(FrameworkFixture, EveryBuiltInServiceIsReachableByInterfaceId)
{
    IComponentFactory* factory = Start();
    ASSERT_NE(factory, nullptr);
    const IID services[] = {IID_IComponentFactory, IID_ITimerAllocator, IID_IMemoryAllocator,
                            IID_IWNetwork,         IID_ILogCenter,      IID_IWLogAllocator,
                            IID_IIPConfig,         IID_IAddrConfig,     IID_IConfigCenter,
                            IID_IUnknown};
    // Each successful query hands out a reference, so each turn of the loop gives one back. ASSERT
    // ends the test at the first service that is missing, before a null pointer could be used.
    for (const IID& iid : services)
    {
        IUnknown* service = nullptr;
        ASSERT_EQ(factory->QueryInterface(iid, reinterpret_cast<void**>(&service)), S_OK);
        ASSERT_NE(service, nullptr);
        service->Release();
    }
    IUnknown* none = nullptr;
    // An id that no service answers to must give E_NOINTERFACE, which shows that the loop above
    // did not pass merely because every query succeeds.
    const IID unknown = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_EQ(factory->QueryInterface(unknown, reinterpret_cast<void**>(&none)), E_NOINTERFACE);

    // Starting again while running reports success but hands out no factory, so a caller cannot
    // take S_OK alone as proof that it holds a reference.
    IComponentFactory* again = nullptr;
    EXPECT_EQ(FrameClient_Start(false, L"", nullptr, &again), S_OK);
    EXPECT_EQ(again, nullptr) << "a second start leaves out untouched";
    factory->Release();
}

// A program may end with the framework still running (its network workers busy); the
// libraries' globals must not be destroyed under it.
TEST_F(FrameworkFixture, ProcessEndingWithoutExitStopsTheFrameworkCleanly)
{
    // In this style the child process runs the test binary afresh up to the EXPECT_EXIT statement
    // instead of continuing from a bare fork. The framework's threads are therefore all created
    // inside the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends with 7 when it got the network service and with 1 when it did not. A crash or
    // an abort during the teardown of globals gives neither, so 7 proves both the start and an
    // orderly end.
    EXPECT_EXIT(
        {
            IComponentFactory* factory = Start();
            IWNetwork* network = nullptr;
            if (factory)
                factory->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&network));
            if (network)
            {
                // An open socket gives the network something to serve when exit runs. The
                // framework itself is deliberately left running, and only the service reference is
                // released.
                network->CreateUdpSock(htonl(INADDR_LOOPBACK), FreeUdpPort(), false, nullptr, nullptr);
                network->Release();
            }
            std::exit(network ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

// Checking the count together with the first and last ids pins the order at both ends without
// listing all 16 classes.
TEST_F(FrameworkFixture, EnumerationListsEveryRegisteredClassInModuleOrder)
{
    IComponentFactory* factory = Start();
    ASSERT_NE(factory, nullptr);
    EnumResult all;
    const GUID none{};
    ASSERT_EQ(factory->EnumComponent(&none, &Collect, &all), S_OK);
    ASSERT_EQ(all.classes.size(), 16u);
    const CLSID sessionManager = {0x33B5D98E, 0xE3AD, 0x4407, {0x83, 0x11, 0x96, 0x0D, 0xE9, 0x59, 0x1D, 0x2A}};
    const CLSID remoteFileConvert = {0xDE2395A4, 0x4268, 0x4968, {0x9C, 0xFE, 0x90, 0xC3, 0xFC, 0xE6, 0xFA, 0xE5}};
    EXPECT_EQ(all.classes.front(), sessionManager);
    EXPECT_EQ(all.classes.back(), remoteFileConvert);

    EnumResult other;
    // Differs from the category above in its last byte alone. Enumeration still succeeds for it
    // but never calls back, so an unmatched category is an empty result and not an error.
    const GUID category = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    ASSERT_EQ(factory->EnumComponent(&category, &Collect, &other), S_OK);
    EXPECT_TRUE(other.classes.empty());
    // A missing callback is refused with E_POINTER even though the category is a valid one.
    EXPECT_EQ(factory->EnumComponent(&none, nullptr, nullptr), E_POINTER);
    factory->Release();
}

TEST_F(FrameworkFixture, CreationFailsCleanlyForUnknownClasses)
{
    IComponentFactory* factory = Start();
    ASSERT_NE(factory, nullptr);
    IUnknown* out = nullptr;
    const CLSID unknown = {0xDEADBEEF, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(factory->CreateComponent(unknown, IID_IUnknown, nullptr, reinterpret_cast<void**>(&out)), E_FAIL);
    // The framework object's own class id cannot be created through the factory either; it fails
    // in the same way as an id nobody registered.
    EXPECT_EQ(factory->CreateComponent(CLSID_FrameWorkObject, IID_IUnknown, nullptr,
                                       reinterpret_cast<void**>(&out)),
              E_FAIL);
    // Neither failed creation may write to the output, so one check after both calls covers the
    // two of them.
    EXPECT_EQ(out, nullptr);
    factory->Release();
}

TEST_F(FrameworkFixture, StartsAndStopsTwiceInOneProcess)
{
    // The second round would fail in Start if the first exit left anything behind that still
    // counts as running, because a start on a running framework returns a null factory.
    for (int round = 0; round < 2; ++round)
    {
        IComponentFactory* factory = Start();
        ASSERT_NE(factory, nullptr) << "round " << round;
        ITimerAllocator* timers = nullptr;
        ASSERT_EQ(factory->QueryInterface(IID_ITimerAllocator, reinterpret_cast<void**>(&timers)), S_OK);
        // Both references go back before the exit, so no interface pointer is held across the
        // stop.
        timers->Release();
        factory->Release();
        EXPECT_EQ(FrameClient_Exit(), S_OK);
    }
    EXPECT_EQ(FrameClient_Exit(), S_OK) << "exit without a framework is harmless";
}

// The framework takes the descriptors the system allows: the soft limit rises to the hard one.
TEST_F(FrameworkFixture, StartRaisesTheDescriptorLimitToTheHardLimit)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The soft limit is set to 256 below. A hard limit of at least 512 guarantees that this really
    // is lower, so the rise can be observed.
    if (saved.rlim_max < 512)
        GTEST_SKIP() << "hard limit too low to lower the soft one";
    rlimit low = saved;
    // Only the soft value changes. Lowering the hard one could not be undone by an unprivileged
    // process.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    IComponentFactory* factory = Start();
    ASSERT_NE(factory, nullptr);
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, saved.rlim_max);
    factory->Release();
    EXPECT_EQ(FrameClient_Exit(), S_OK);
    // Limits belong to the whole process, so the old pair is put back for the tests that follow.
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(FrameworkFixture, ModulesThatFailOrMismatchAreSkipped)
{
    auto failing = [](FrameModuleFuncTable*) -> HRESULT { return E_FAIL; };
    auto wrongVersion = [](FrameModuleFuncTable* table) -> HRESULT {
        // Starts from a table that a real module filled in and replaces just the version function,
        // so the version is the one thing that can get this module skipped.
        HRESULT hr = MultiAVMP_GetFuncTable(table);
        table->pfnGetVersion = [](uint32_t* v, uint32_t*, uint32_t*) -> HRESULT {
            *v = 0x01000002;
            return S_OK;
        };
        return hr;
    };
    // Three modules go in: one whose table call fails, one with a foreign version, and a good one
    // placed last. The single class expected below shows that the two bad ones neither stop the
    // start nor block the module after them.
    FrameSetComponentModules({failing, wrongVersion, &SessionManager_GetFuncTable});
    IComponentFactory* factory = Start();
    ASSERT_NE(factory, nullptr);
    EnumResult all;
    const GUID none{};
    factory->EnumComponent(&none, &Collect, &all);
    EXPECT_EQ(all.classes.size(), 1u);
    factory->Release();
}

TEST(FrameWorkModule, TableSizeAndMissingComponentPathAreRefused)
{
    FrameModuleFuncTable table{};
    // The caller states the size of its table before the call. 40 is refused and 64 accepted, so a
    // table too short for the functions is turned away before it is used.
    table.cbSize = 40;
    EXPECT_EQ(FrameWork_GetFuncTable(&table), E_FAIL);
    EXPECT_EQ(FrameWork_GetFuncTable(nullptr), E_POINTER);
    table.cbSize = 64;
    ASSERT_EQ(FrameWork_GetFuncTable(&table), S_OK);
    // The refused init must leave nothing half started: the exit after it succeeds, and a query
    // then finds no framework and gives E_UNEXPECTED.
    EXPECT_EQ(table.pfnInitFrameWork(false, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(table.pfnExitFrameWork(), S_OK);
    void* out = nullptr;
    EXPECT_EQ(table.pfnQueryInterface(IID_IComponentFactory, &out), E_UNEXPECTED);
    EXPECT_EQ(table.pfnExitFrameWork(), S_OK);
}

namespace {

// Takes TCP events from the working thread: sends a greeting once connected and collects what
// comes back.
class EchoClient final : public INetworkMsgCallback
{
public:
    // Borrowed from the test, which sets it before the workers start and releases it after they
    // stop. The connected event uses it without a null check.
    IWNetwork* net = nullptr;
    std::mutex mutex;
    std::string received;
    // Atomic because they are set on the worker without the mutex and read by the test thread.
    std::atomic<bool> connected{false}, failed{false};

    bool OnTcpRecvComplete(int id, WNET_EVENT* e, bool*) override
    {
        if (e->nEventType == WNET_EVENT_TCP_CONNECTED)
        {
            connected = true;
            // 15 is the length of the text without its terminating zero, and the test waits for
            // the same 15 bytes to come back.
            net->TcpSend(static_cast<uint32_t>(id), "hello framework", 15);
        }
        else if (e->nEventType == WNET_EVENT_TCP_CONNECT_FAILED)
            failed = true;
        else if (e->nEventType == WNET_EVENT_TCP_RECV_DATA)
        {
            std::lock_guard lock(mutex);
            // TCP keeps no message boundaries, so the echo may arrive in several pieces; appending
            // makes the result independent of how it was split.
            received.append(static_cast<const char*>(e->pData), e->nDataLen);
        }
        return true;
    }
    bool OnUdpRecvComplete(int, WNET_EVENT* e, bool*) override
    {
        if (e->nEventType == WNET_EVENT_UDP_RECV_DATA)
        {
            std::lock_guard lock(mutex);
            // Here each event is one datagram and stays a separate entry, so the test can count
            // them as well as compare their content.
            datagrams.emplace_back(static_cast<const char*>(e->pData), e->nDataLen);
        }
        return true;
    }
    std::vector<std::string> datagrams;
};

} // namespace

TEST_F(FrameworkFixture, TcpEchoThroughTheNetworkServiceAndAWorkingThread)
{
    // A plain blocking echo server on an ephemeral loopback port.
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    socklen_t len = sizeof(addr);
    // The bind asked for port 0, so the real port is known only after this call. The client
    // connects to what it puts into addr.
    getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
    // Listening starts before the thread and the client exist. A connect that arrives before
    // accept is called waits in the backlog instead of being refused.
    listen(server, 1);
    // Serves a single connection and ends when read returns 0 or less, which happens once the
    // client's side is closed.
    std::thread echo([server] {
        int c = accept(server, nullptr, nullptr);
        char buf[256];
        ssize_t n;
        while ((n = read(c, buf, sizeof(buf))) > 0)
            write(c, buf, static_cast<size_t>(n));
        close(c);
    });

    IComponentFactory* factory = Start();
    ASSERT_NE(factory, nullptr);
    IWNetwork* net = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&net)), S_OK);

    EchoClient client;
    client.net = net;
    WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
    FRAMEWORKSDK::CWorkingThreadManager workers;
    workers.Start(net, &client, &pool);
    WBASE_NOTIFY tcpNotify;
    workers.GetFirstTimerNotify(&tcpNotify);

    // No time-out: the connect completes on the worker and announces itself with an event.
    const uint32_t id = net->CreateTcpSock(addr.sin_addr.s_addr, ntohs(addr.sin_port), 0, &tcpNotify, nullptr);
    ASSERT_GE(id, 256u);
    // Polls for up to 400 times 5 ms, about two seconds, and leaves early on the full echo or a
    // failed connect. The lock is dropped before each sleep so that the worker can store data.
    for (int i = 0; i < 400; ++i)
    {
        {
            std::lock_guard lock(client.mutex);
            if (client.received.size() >= 15 || client.failed)
                break;
        }
        std::this_thread::sleep_for(5ms);
    }
    // Closing the socket ends the server's read loop. The workers stop next, while the callback,
    // the pool and the service they use are all still alive.
    net->CloseTcpSock(id);
    workers.Stop();
    {
        std::lock_guard lock(client.mutex);
        EXPECT_EQ(client.received, "hello framework") << "connected=" << client.connected << " failed=" << client.failed;
    }
    net->Release();
    factory->Release();
    // If the client never connected, the echo thread is still blocked in accept. Shutting the
    // listening socket down wakes it, so the join below cannot hang.
    shutdown(server, SHUT_RDWR);
    close(server);
    echo.join();
}

TEST_F(FrameworkFixture, UdpRoundTripThroughTheNetworkServiceAndAWorkingThread)
{
    IComponentFactory* factory = Start();
    ASSERT_NE(factory, nullptr);
    IWNetwork* net = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&net)), S_OK);

    EchoClient receiver;
    WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
    FRAMEWORKSDK::CWorkingThreadManager workers;
    workers.Start(net, &receiver, &pool);
    WBASE_NOTIFY udpNotify;
    workers.GetSecondTimerNotify(&udpNotify);

    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    // The receiving port is kept because the sender needs it as the destination; the sender's own
    // port matters to nobody.
    const uint16_t portB = FreeUdpPort();
    const uint32_t a = net->CreateUdpSock(loopback, FreeUdpPort(), false, &udpNotify, nullptr);
    const uint32_t b = net->CreateUdpSock(loopback, portB, false, &udpNotify, nullptr);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);

    // A result of 0 means the send was accepted, unlike the create calls, where 0 would mean that
    // no socket was made.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(net->UdpSendTo(a, "ping", 4, loopback, portB), 0u);
    for (int i = 0; i < 400; ++i)
    {
        {
            std::lock_guard lock(receiver.mutex);
            if (receiver.datagrams.size() >= 3)
                break;
        }
        std::this_thread::sleep_for(5ms);
    }
    net->CloseUdpSock(a);
    net->CloseUdpSock(b);
    workers.Stop();
    {
        std::lock_guard lock(receiver.mutex);
        // Comparing the whole vector checks the number, the content and the boundaries of the
        // datagrams in one step.
        EXPECT_EQ(receiver.datagrams, (std::vector<std::string>{"ping", "ping", "ping"}));
    }
    net->Release();
    factory->Release();
}
