#include "frameclient/SocketPumpGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace FRAMEWORKSDK;
using namespace std::chrono_literals;

namespace {

template <typename Pred>
bool WaitWithin(std::chrono::milliseconds limit, Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(2ms);
    return pred();
}

} // namespace

// A reading thread closes the gate from inside its own pump while another reading thread pumps
// too: it waits for the other one only, and wakes as soon as that one leaves.
TEST(SocketPumpGate, CloseInsideAPumpWaitsForTheOtherThreadsPumpOnly)
{
    CSocketPumpGate gate;
    std::atomic<bool> entered{false}, go{false}, closed{false};
    std::thread closer([&] {
        ASSERT_TRUE(gate.Enter(2, true));
        entered = true;
        WaitWithin(5s, [&] { return go.load(); });
        EXPECT_EQ(gate.Close(), 0u);
        closed = true;
    });
    ASSERT_TRUE(gate.Enter(1, true));
    ASSERT_TRUE(WaitWithin(5s, [&] { return entered.load(); }));
    go = true;
    EXPECT_FALSE(WaitWithin(100ms, [&] { return closed.load(); })) << "this thread still pumps";
    EXPECT_TRUE(gate.Leave(1));
    EXPECT_TRUE(WaitWithin(5s, [&] { return closed.load(); })) << "woken when the other pump ended";
    gate.Leave(2); // lets a closer that missed the wake-up end
    closer.join();
    EXPECT_FALSE(gate.Enter(3, true)) << "closed to reading threads";
    EXPECT_TRUE(gate.Enter(3, false)) << "the worker still pumps";
}

// Deliveries promised on other threads hold Close; the closing thread's own are handed back to
// it and no longer counted, and nothing more may be promised.
TEST(SocketPumpGate, CloseWaitsForDeliveriesPromisedElsewhereAndHandsBackItsOwn)
{
    CSocketPumpGate gate;
    ASSERT_TRUE(gate.BeginDeferral());
    ASSERT_TRUE(gate.BeginDeferral());
    std::atomic<bool> promised{false}, deliver{false};
    std::thread reader([&] {
        ASSERT_TRUE(gate.BeginDeferral());
        promised = true;
        WaitWithin(5s, [&] { return deliver.load(); });
        gate.EndDeferral();
    });
    ASSERT_TRUE(WaitWithin(5s, [&] { return promised.load(); }));
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        released = true;
        deliver = true;
    });
    EXPECT_EQ(gate.Close(), 2u);
    EXPECT_TRUE(released) << "Close waited for the other thread's delivery";
    reader.join();
    releaser.join();
    EXPECT_FALSE(gate.BeginDeferral());
    gate.EndDeferral(); // a dropped delivery's end is harmless
    gate.Open();
    EXPECT_TRUE(gate.BeginDeferral());
    gate.EndDeferral();
}
