// GIO and libsecret are not loaded with the program but by their first calls, and the calls
// reach them: the keep-awake hold's first bus call opens GIO alone, the secret store's first
// question libsecret, unless no session bus can be reached at all.
#include "platform/ISecretStore.h"
#include "platform/giocalls/GioCalls.h"
#include "platform/secretcalls/SecretCalls.h"

#include <gio/gio.h>

#include <stdlib.h>
#include <unistd.h>

#include "LibraryLoaded.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Loaded(const char* fileName)
{
    return kes_test::LibraryLoaded(fileName);
}

TEST(LibraryCallsTest, TheFirstCallsOpenGioThenLibsecret)
{
    // No bus at all: no address, an empty runtime folder, no X display to start one for. The
    // store answers as libsecret would there, without opening it.
    char runtime[] = "/tmp/kes-library-calls-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    ASSERT_EQ(unsetenv("DBUS_SESSION_BUS_ADDRESS"), 0);
    ASSERT_EQ(unsetenv("DISPLAY"), 0);
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime, 1), 0);
    {
        const auto store = platform::CreateDesktopSecretStore();
        EXPECT_FALSE(store->IsAvailable());
        std::string secret = "left over";
        EXPECT_FALSE(store->Lookup("UserPwd", secret));
        EXPECT_EQ(secret, "");
        EXPECT_FALSE(store->Store("UserPwd", "secret"));
    }
    EXPECT_FALSE(Loaded(secretcalls::LibraryFileName()));
    rmdir(runtime);

    // A bus that is not there: every question fails at once, as in a session without one.
    const std::string bus = "unix:path=/nonexistent/kestrune-library-calls-test";
    ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1), 0);

    // This program makes no other call of either: nothing loaded them yet.
    EXPECT_FALSE(Loaded(giocalls::LibraryFileName()));
    EXPECT_FALSE(Loaded(secretcalls::LibraryFileName()));

    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(std::string(address), bus);
    g_free(address);
    EXPECT_TRUE(Loaded(giocalls::LibraryFileName()));
    EXPECT_FALSE(Loaded(secretcalls::LibraryFileName()));

    // Without a service the store answers as before: nothing is kept, nothing found.
    const auto store = platform::CreateDesktopSecretStore();
    EXPECT_FALSE(store->IsAvailable());
    std::string secret = "left over";
    EXPECT_FALSE(store->Lookup("UserPwd", secret));
    EXPECT_EQ(secret, "");
    EXPECT_TRUE(Loaded(secretcalls::LibraryFileName()));
}

} // namespace
