// An application frees its notification target once it has closed the session or handed the
// session to another target: a notification already under way on a network thread must have
// ended by then, and none may start after. The callback here is slowed on purpose while the
// test thread closes or retargets the session and frees the object the callback writes to.
#include "TwoComponents.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The object the application frees; the callback writes to it after its slow part.
struct Target
{
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
};

// Outlives every target: what the callback reaches the target through and what it saw.
struct Gate
{
    std::atomic<Target*> target{nullptr};
    std::atomic<bool> detached{false};
    std::atomic<int> late{0};
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;

    bool WaitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), [this] { return entered; });
    }
};

bool SlowProc(uint32_t, void*, uint64_t, uint32_t, void* user)
{
    auto& gate = *static_cast<Gate*>(user);
    if (gate.detached.load())
        gate.late.fetch_add(1);
    Target* target = gate.target.load();
    target->inside.fetch_add(1);
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        first = !gate.entered;
        gate.entered = true;
    }
    gate.cv.notify_all();
    // Long enough for the test thread to close or retarget, and free, in the meantime.
    if (first)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    target->calls.fetch_add(1);
    target->inside.fetch_sub(1);
    return true;
}

enum class Detach
{
    Close,
    Retarget,
};

class NotifyTargetLifetime : public TwoComponents, public ::testing::WithParamInterface<Detach>
{
};

TEST_P(NotifyTargetLifetime, OldTargetIsFreeOnceTheCallReturns)
{
    const uint16_t client = m_connector.manager->CreateSession(Listen(true).c_str(), 0, kAppID, &m_connector.notify);
    ASSERT_NE(client, 0);
    ASSERT_TRUE(WaitFor([&] { return SessionWith(m_connector, SESSION_EVENT_CREATED) != 0; }));
    uint16_t server = 0;
    ASSERT_TRUE(WaitFor([&] { return (server = SessionWith(m_acceptor, SESSION_EVENT_ACCEPTED)) != 0; }));

    Gate gate;
    auto* target = new Target;
    gate.target.store(target);
    WBASE_NOTIFY slow{};
    slow.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    slow.pfnNotify = &SlowProc;
    slow.pUserData = &gate;
    ASSERT_EQ(m_acceptor.manager->SetSessionNotify(server, &slow), S_OK);

    const std::vector<uint8_t> first = NumberedMessage(1, 200);
    const std::vector<uint8_t> second = NumberedMessage(2, 200);
    ASSERT_EQ(SendAll(m_connector, client, first), S_OK);
    ASSERT_TRUE(gate.WaitEntered());
    // Queued behind the slowed notification.
    ASSERT_EQ(SendAll(m_connector, client, second), S_OK);

    if (GetParam() == Detach::Close)
        ASSERT_EQ(m_acceptor.manager->CloseSession(server), S_OK);
    else
        ASSERT_EQ(m_acceptor.manager->SetSessionNotify(server, &m_acceptor.notify), S_OK);
    gate.detached.store(true);
    EXPECT_EQ(target->inside.load(), 0) << "a notification to the old target is still under way";
    EXPECT_GE(target->calls.load(), 1);
    delete target;

    if (GetParam() == Detach::Retarget)
    {
        // The new target hears of the data from here on.
        ASSERT_TRUE(WaitFor([&] { return ReceivedBytes(m_acceptor, server) >= first.size() + second.size(); }));
    }
    EXPECT_EQ(gate.late.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Detaches, NotifyTargetLifetime, ::testing::Values(Detach::Close, Detach::Retarget),
                         [](const ::testing::TestParamInfo<Detach>& info) {
                             return info.param == Detach::Close ? "Close" : "Retarget";
                         });

} // namespace
