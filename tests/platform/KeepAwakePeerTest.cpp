// Keep-awake against a fake idle inhibitor on a private session bus (dbus-run-session).
#include "FakeScreenSaver.h"
#include "platform/KeepAwake.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using platform::KeepAwakeMechanism;

TEST(KeepAwakePeer, HoldIsTakenAndGivenBack)
{
    FakeScreenSaver fake;
    ASSERT_TRUE(fake.Ready());
    {
        const auto hold = platform::CreateKeepAwake("sharing the screen");
        EXPECT_EQ(hold->Mechanism(), KeepAwakeMechanism::SessionInhibitor);
        const auto state = fake.WaitFor([](const auto& s) { return s.inhibits == 1; });
        EXPECT_EQ(state.holds.size(), 1U);
        EXPECT_EQ(state.lastApplication, KES_APP_ID);
    }
    const auto state = fake.WaitFor([](const auto& s) { return s.holds.empty(); });
    EXPECT_EQ(state.uninhibits, 1);
}

TEST(KeepAwakePeer, HoldEndsWithAKilledProcess)
{
    FakeScreenSaver fake;
    ASSERT_TRUE(fake.Ready());
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    // The holder program's path comes from the test's environment, set by the build.
    const char* const named = std::getenv("KEEPAWAKE_HOLDER");
    ASSERT_NE(named, nullptr) << "KEEPAWAKE_HOLDER names no holder program";
    std::string holder = named;
    char* argv[] = {holder.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, holder.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);

    FILE* fromHolder = fdopen(output[0], "r");
    int mechanism = -1;
    ASSERT_EQ(std::fscanf(fromHolder, "%d", &mechanism), 1);
    std::fclose(fromHolder);
    EXPECT_EQ(mechanism, static_cast<int>(KeepAwakeMechanism::SessionInhibitor));
    fake.WaitFor([](const auto& s) { return s.holds.size() == 1; });

    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const auto state = fake.WaitFor([](const auto& s) { return s.holds.empty(); });
    EXPECT_EQ(state.vanished, 1);
    EXPECT_EQ(state.uninhibits, 0);
}

TEST(KeepAwakePeer, NothingAnsweringHoldsNothing)
{
    // No fake on the bus; a system bus, when there is one, has no logind in a test container
    // either, so the mechanism may only be logind where logind really runs.
    const auto hold = platform::CreateKeepAwake("nobody listens");
    EXPECT_NE(hold->Mechanism(), KeepAwakeMechanism::SessionInhibitor);
}

} // namespace
