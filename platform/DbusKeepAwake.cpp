// The hold goes through a private bus connection of its own: the session's inhibitor drops a
// cookie when the connection that took it goes away, and logind's lock is a descriptor that
// closes with the process.
#include "platform/KeepAwake.h"

#include "log/Log.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace platform
{
namespace
{

// Milliseconds one bus call may block. If neither service replies, construction waits for two such
// calls, 10 seconds, besides the time taken to connect.
constexpr int kCallTimeoutMs = 5000;

// The caller owns the returned connection and must close and unref it; null means the bus could
// not be reached. GLib's g_bus_get_sync would return a connection shared across the process, which
// one user must not close.
GDBusConnection* OpenPrivateBus(GBusType type)
{
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(type, nullptr, &error);
    if (!address)
    {
        g_clear_error(&error);
        return nullptr;
    }
    // The message bus flag makes GDBus send the initial Hello and obtain a unique name, without
    // which the bus would not route the calls that follow.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!connection)
        g_clear_error(&error);
    return connection;
}

class DbusKeepAwake final : public IKeepAwake
{
public:
    explicit DbusKeepAwake(const char* reason)
    {
        // The short circuit leaves at most one hold: logind is asked only after the session
        // inhibitor has failed. If both fail the object still exists, and Mechanism() stays None.
        if (InhibitSession(reason) || LockLogind(reason))
            return;
        KES_LOGW("keep-awake: no idle inhibitor answered; the desktop may blank while shared\n");
    }

    ~DbusKeepAwake() override
    {
        // The connection, not the cookie's value, tells whether a session hold exists. UnInhibit
        // has to go out before the close, over the same connection that took the cookie.
        if (m_session)
        {
            g_dbus_connection_call_sync(
                m_session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                "org.freedesktop.ScreenSaver", "UnInhibit", g_variant_new("(u)", m_cookie), nullptr,
                G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
            g_dbus_connection_close_sync(m_session, nullptr, nullptr);
            g_object_unref(m_session);
        }
        if (m_lock >= 0)
            close(m_lock);
    }

    DbusKeepAwake(const DbusKeepAwake&) = delete;
    DbusKeepAwake& operator=(const DbusKeepAwake&) = delete;

    KeepAwakeMechanism Mechanism() const override { return m_mechanism; }

private:
    bool InhibitSession(const char* reason)
    {
        GDBusConnection* connection = OpenPrivateBus(G_BUS_TYPE_SESSION);
        if (!connection)
            return false;
        GError* error = nullptr;
        // NO_AUTO_START asks only a service that already runs, so a missing one gives an error and
        // the constructor moves on to logind.
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
            "org.freedesktop.ScreenSaver", "Inhibit", g_variant_new("(ss)", KES_APP_ID, reason),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
            &error);
        // A null reply comes with error set, so its message can be read without a further check.
        if (!reply)
        {
            KES_LOGT("keep-awake: session inhibitor: %s\n", error->message);
            g_clear_error(&error);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
            return false;
        }
        g_variant_get(reply, "(u)", &m_cookie);
        g_variant_unref(reply);
        // Ownership passes to the member only on success; the failure path above has already
        // closed and released the connection.
        m_session = connection;
        m_mechanism = KeepAwakeMechanism::SessionInhibitor;
        return true;
    }

    bool LockLogind(const char* reason)
    {
        GDBusConnection* connection = OpenPrivateBus(G_BUS_TYPE_SYSTEM);
        if (!connection)
            return false;
        GError* error = nullptr;
        GUnixFDList* fds = nullptr;
        GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
            connection, "org.freedesktop.login1", "/org/freedesktop/login1",
            "org.freedesktop.login1.Manager", "Inhibit",
            g_variant_new("(ssss)", "idle", KES_APP_ID, reason, "block"), G_VARIANT_TYPE("(h)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &fds, nullptr, &error);
        if (reply && fds)
        {
            gint32 index = -1;
            g_variant_get(reply, "(h)", &index);
            // The reply's handle is an index into the descriptor list, so 0 picks the first entry.
            // The getter returns a duplicate, which stays open when the list is released below, or
            // -1 on failure.
            m_lock = g_unix_fd_list_get(fds, index, nullptr);
        }
        else if (error)
        {
            KES_LOGT("keep-awake: logind: %s\n", error->message);
        }
        g_clear_error(&error);
        if (reply)
            g_variant_unref(reply);
        if (fds)
            g_object_unref(fds);
        // The lock is the descriptor; the connection is not needed to keep it.
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        // A refused call, a reply without descriptors and a failed duplication all leave m_lock at
        // -1 and end here.
        if (m_lock < 0)
            return false;
        m_mechanism = KeepAwakeMechanism::LogindIdleLock;
        return true;
    }

    KeepAwakeMechanism m_mechanism = KeepAwakeMechanism::None;
    GDBusConnection* m_session = nullptr;
    guint32 m_cookie = 0;
    int m_lock = -1;
};

} // namespace

std::unique_ptr<IKeepAwake> CreateKeepAwake(const char* reason)
{
    // A null reason becomes an empty text because the GVariant "s" format does not accept null.
    // The result is never null, so callers learn about a missing hold from Mechanism().
    return std::make_unique<DbusKeepAwake>(reason ? reason : "");
}

} // namespace platform
