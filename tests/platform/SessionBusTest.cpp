// Whether a session bus may be reached, from the environment GLib looks at: the address, the
// runtime folder's "bus" (or the cache folder's without a runtime folder), and dbus-launch for
// an X display.
#include "platform/SessionBus.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// A throwaway tree under /tmp with one folder for each way a bus can be present or absent. The
// call operator turns a name into a full path without checking that it exists, and the destructor
// removes the tree, so the object must outlive the cases.
struct Folders
{
    Folders()
    {
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/kes-session-bus-XXXXXX";
        root = mkdtemp(pattern);
        for (const char* sub : {"run", "run-with-bus", "home/.cache", "cache-with-bus", "bin"})
            fs::create_directories(root / sub);
        // GLib takes the path when it exists; a real bus is a socket.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                      (root / "run-with-bus/bus").c_str());
        // Binding creates the socket's file, which stays after the descriptor is closed. Nobody
        // listens on it, so the answer has to come from the file's presence and not from a
        // connection.
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
        std::ofstream(root / "cache-with-bus/bus") << "";
        const fs::path launcher = root / "bin/dbus-launch";
        std::ofstream(launcher) << "#!/bin/sh\n";
        // A search of PATH for a program passes over files without the execute bit, so the script
        // needs it to count.
        fs::permissions(launcher, fs::perms::owner_all);
    }
    ~Folders() { fs::remove_all(root); }
    std::string operator()(const char* sub) const { return (root / sub).string(); }
    fs::path root;
};

TEST(SessionBusTest, FollowsTheWaysGLibFindsTheSessionBus)
{
    const Folders folders;
    struct Case
    {
        const char* what;
        // No value and an empty string are different cases: the first becomes a null pointer for
        // ScopedEnv, the second a variable that is set but empty.
        std::optional<std::string> address, runtime, cache, home, display, path;
        bool reachable;
    };
    // The name of a sibling folder that is not created. As the whole PATH it keeps a dbus-launch
    // installed on the machine from being found.
    const std::string none = folders("bin") + "-missing";
    const std::vector<Case> cases = {
        {"an address",
         "unix:path=/nonexistent",
         folders("run"),
         {},
         folders("home"),
         {},
         none,
         true},
        {"an empty address and nothing else",
         "",
         folders("run"),
         {},
         folders("home"),
         {},
         none,
         false},
        {"the runtime folder's bus",
         {},
         folders("run-with-bus"),
         {},
         folders("home"),
         {},
         none,
         true},
        {"a runtime folder without one", {}, folders("run"), {}, folders("home"), {}, none, false},
        {"the cache folder's bus without a runtime folder",
         {},
         {},
         folders("cache-with-bus"),
         folders("home"),
         {},
         none,
         true},
        {"the cache folder's bus beside a runtime folder",
         {},
         folders("run"),
         folders("cache-with-bus"),
         folders("home"),
         {},
         none,
         false},
        {"a display and dbus-launch",
         {},
         folders("run"),
         {},
         folders("home"),
         ":5",
         folders("bin"),
         true},
        {"a display without dbus-launch",
         {},
         folders("run"),
         {},
         folders("home"),
         ":5",
         none,
         false},
        {"dbus-launch without a display",
         {},
         folders("run"),
         {},
         folders("home"),
         {},
         folders("bin"),
         false},
    };
    for (const Case& c : cases)
    {
        // Takes the optional by reference because the pointer goes into its string; a copy would
        // be gone before ScopedEnv reads it.
        const auto value = [](const std::optional<std::string>& v)
        { return v ? v->c_str() : nullptr; };
        // The six guards live until the end of the iteration, so the call below sees them
        // together. Each case passes all six, so that the developer's own session does not decide
        // an answer.
        const kes_test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", value(c.address));
        const kes_test::ScopedEnv runtime("XDG_RUNTIME_DIR", value(c.runtime));
        const kes_test::ScopedEnv cache("XDG_CACHE_HOME", value(c.cache));
        const kes_test::ScopedEnv home("HOME", value(c.home));
        const kes_test::ScopedEnv display("DISPLAY", value(c.display));
        const kes_test::ScopedEnv path("PATH", value(c.path));
        EXPECT_EQ(platform::SessionBusMayBeReachable(), c.reachable) << c.what;
    }
}

} // namespace
