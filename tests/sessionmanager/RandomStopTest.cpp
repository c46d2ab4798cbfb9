// The whole framework with two session-manager components and sessions carrying data both
// ways, stopped at a random moment while its users keep calling in (the components stopped by
// their users, or the framework ending under them): no call may touch freed memory or race
// (the test runs in the AddressSanitizer and ThreadSanitizer trees), and no stop may hang. The seed of each round is printed, so a failing round can be run again.
#include "FrameworkHome.h"

#include "sessionmanager/isessionmanager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint16_t kRandomStopAppID = 93;
constexpr int kRounds = 10;

bool CountNotify(uint32_t, void*, uint64_t, uint32_t, void* user)
{
    static_cast<std::atomic<uint64_t>*>(user)->fetch_add(1, std::memory_order_relaxed);
    return true;
}

struct Component
{
    ISessionManager2* manager = nullptr;
    std::atomic<uint64_t> notified{0};
    WBASE_NOTIFY notify{};
};

// One user of one side: sends on every session it knows and takes every event back, until
// told to stop; every call is allowed to fail once the component is stopped.
void RunUser(Component& side, const std::vector<uint16_t>* sessions, std::atomic<bool>& running, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> data(1 + random() % 1200, static_cast<uint8_t>(seed));
    while (running.load())
    {
        for (uint16_t id : *sessions)
        {
            side.manager->SendData(id, data.data(), static_cast<int32_t>(1 + random() % data.size()));
            while (SESSION_EVENT2* event = side.manager->GetSessionEvent(id))
                side.manager->FreeSessionEvent(id, event);
        }
        std::this_thread::yield();
    }
}

std::string ListenLink(ISessionManager2* acceptor, bool tcp, std::mt19937& random)
{
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        const auto port = static_cast<uint16_t>(20000 + random() % 30000);
        const uint32_t id = tcp ? acceptor->AddTcpListen(inet_addr("127.0.0.1"), port, false)
                                : acceptor->AddUdpListen(inet_addr("127.0.0.1"), port, false);
        if (id != 0)
            return std::string(tcp ? "TCP" : "KCP") + ":127.0.0.1:" + std::to_string(port) + ";";
    }
    return {};
}

// How a round ends: the components stopped by their users, or left running for the
// framework's exit to stop before it releases the network and the pools.
enum class Ending
{
    ComponentsStopped,
    FrameworkExits,
};

void RunRound(uint32_t seed, Ending ending)
{
    std::mt19937 random(seed);
    FrameworkHome home;
    ASSERT_TRUE(home.Start("randomstop"));
    Component acceptor;
    Component connector;
    for (Component* side : {&acceptor, &connector})
    {
        side->notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        side->notify.pfnNotify = &CountNotify;
        side->notify.pUserData = &side->notified;
        ASSERT_EQ(home.Factory()->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                                  reinterpret_cast<void**>(&side->manager)),
                  S_OK);
        ASSERT_EQ(side->manager->Start(false), S_OK);
    }
    ASSERT_EQ(acceptor.manager->RegisterApplication(kRandomStopAppID, &acceptor.notify, 0), S_OK);

    // A few sessions over both transports; the accepting side learns its ids from the
    // sessions it is told of, so its user starts on whatever exists by then.
    std::vector<uint16_t> clientSessions;
    for (int i = 0; i < 3; ++i)
    {
        const bool tcp = random() % 2 == 0;
        const std::string link = ListenLink(acceptor.manager, tcp, random);
        ASSERT_FALSE(link.empty());
        const uint16_t id = connector.manager->CreateSession(link.c_str(), tcp ? 0 : 2,
                                                             kRandomStopAppID, &connector.notify);
        if (id != 0)
            clientSessions.push_back(id);
    }
    // Most rounds let the sessions come up first; the others stop while they connect.
    if (random() % 4 != 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (connector.notified.load() < clientSessions.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<uint16_t> serverSessions;
    for (uint32_t id = 1; id < 65536 && serverSessions.size() < clientSessions.size(); ++id)
    {
        SESSION_INFO info{};
        if (SUCCEEDED(acceptor.manager->GetSessionInfo(static_cast<uint16_t>(id), &info)))
            serverSessions.push_back(static_cast<uint16_t>(id));
    }

    std::atomic<bool> running{true};
    std::thread clientUser(RunUser, std::ref(connector), &clientSessions, std::ref(running), seed);
    std::thread serverUser(RunUser, std::ref(acceptor), &serverSessions, std::ref(running), seed + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));

    if (ending == Ending::ComponentsStopped)
    {
        // Either side first, the users still calling in while it stops.
        Component* first = random() % 2 == 0 ? &acceptor : &connector;
        Component* second = first == &acceptor ? &connector : &acceptor;
        EXPECT_EQ(first->manager->Stop(), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
        EXPECT_EQ(second->manager->Stop(), S_OK);
    }
    else
    {
        // The framework ends under the running components, their users still calling in; the
        // components themselves are released only afterwards.
        home.Stop();
    }
    running.store(false);
    clientUser.join();
    serverUser.join();
    for (Component* side : {&connector, &acceptor})
    {
        side->manager->Release();
        side->manager = nullptr;
    }
    home.Stop();
}

void RunRounds(Ending ending, int rounds)
{
    const uint32_t base = std::random_device{}();
    for (int round = 0; round < rounds; ++round)
    {
        const uint32_t seed = base + static_cast<uint32_t>(round);
        SCOPED_TRACE("seed " + std::to_string(seed));
        RunRound(seed, ending);
        if (::testing::Test::HasFailure())
        {
            std::fprintf(stderr, "round %d failed, seed %u\n", round, seed);
            return;
        }
    }
}

TEST(RandomStopTest, FrameworkWithBusySessionsStopsAtAnyMoment) { RunRounds(Ending::ComponentsStopped, kRounds); }

TEST(RandomStopTest, FrameworkExitStopsComponentsLeftRunning) { RunRounds(Ending::FrameworkExits, kRounds / 2); }

} // namespace
