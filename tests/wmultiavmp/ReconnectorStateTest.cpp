/*
 * Drives a fresh CReconnectorState through a list of member calls per table row, then compares its
 * state number and its two answers with the row. The calls are stored as member function pointers,
 * so a new sequence needs only a new row.
 */
#include "wmultiavmp/session/ReconnectorState.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Step = void (CReconnectorState::*)();

// One row: the constructor flag, the calls in order and the results expected after the last call;
// what labels a failed check.
struct StateCase
{
    const char* what;
    bool requireEstablished;
    std::vector<Step> steps;
    int state;
    bool shouldReconnect;
    bool connected;
};

TEST(ReconnectorState, Table)
{
    const Step start = &CReconnectorState::onConnectStart;
    const Step established = &CReconnectorState::onConnectEstablished;
    const Step closed = &CReconnectorState::onSessionClosed;
    const Step failed = &CReconnectorState::onSessionCreateFail;
    // State 3 alone does not decide a reconnect: with the flag set, start and failed end in 3
    // without one, while start, established and closed end in 3 with one.
    const StateCase cases[] = {
        {"fresh", false, {}, 0, false, false},
        {"closed while idle stays idle", false, {closed}, 0, false, false},
        {"connecting", false, {start}, 1, false, false},
        {"connected", false, {start, established}, 2, false, true},
        {"lost after connect", false, {start, established, closed}, 3, true, false},
        {"failed before ever connecting, retried", false, {start, failed}, 3, true, false},
        {"failed before ever connecting, required", true, {start, failed}, 3, false, false},
        {"lost after connect, required", true, {start, established, closed}, 3, true, false},
        {"second failure while lost stays lost", true, {start, established, closed, failed}, 3, true, false},
        {"new attempt after loss", true, {start, established, closed, start}, 1, false, false},
    };
    for (const auto& c : cases)
    {
        CReconnectorState state(c.requireEstablished);
        for (Step step : c.steps)
            (state.*step)();
        EXPECT_EQ(state.GetState(), c.state) << c.what;
        EXPECT_EQ(state.ShouldReconnect(), c.shouldReconnect) << c.what;
        EXPECT_EQ(state.IsConnected(), c.connected) << c.what;
    }
}

} // namespace
