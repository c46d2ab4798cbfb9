/*
 * Answers Inhibit and UnInhibit calls on the session bus from a thread with its own GLib main
 * context, while the test reads the results from another thread. The constructor starts Run() and
 * blocks until it reports whether the bus name was obtained. Bus callbacks then arrive in Run()'s
 * loop and pass to the On... methods, which change m_state under m_lock and notify m_changed, and
 * that wakes WaitFor(). The destructor stops the loop and joins the thread, after Run() has given
 * the name back and closed its connection.
 */
#include "FakeScreenSaver.h"

#include <gio/gio.h>

namespace
{

// GDBus checks incoming calls against this description before HandleCall sees them. The argument
// types here must therefore agree with the format strings used there.
const char kIntrospection[] =
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>";

// Runs on the fake's thread, because the object is registered while Run()'s context is that
// thread's default.
void HandleCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                gpointer user)
{
    auto* fake = static_cast<FakeScreenSaver*>(user);
    if (g_strcmp0(method, "Inhibit") == 0)
    {
        const gchar* application = nullptr;
        const gchar* reason = nullptr;
        // "&s" lends pointers into parameters, so neither string is freed here.
        g_variant_get(parameters, "(&s&s)", &application, &reason);
        unsigned cookie = 0;
        // sender is the caller's unique bus name, the same name that NameOwnerChanged reports when
        // that connection goes away.
        fake->OnInhibit(sender, application, cookie);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
        return;
    }
    // The interface declares just two methods, so a call that is not Inhibit can only be
    // UnInhibit.
    guint32 cookie = 0;
    g_variant_get(parameters, "(u)", &cookie);
    fake->OnUnInhibit(cookie);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void HandleOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer user)
{
    const gchar* name = nullptr;
    const gchar* oldOwner = nullptr;
    const gchar* newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
    // The signal also reports names that appear or change hands. Only an empty new owner means the
    // name is gone: (":1.7", ":1.7", "") drops the holds of ":1.7", while (":1.7", "", ":1.7") is
    // ignored.
    if (newOwner[0] == '\0')
        static_cast<FakeScreenSaver*>(user)->OnNameLost(name);
}

} // namespace

// m_thread is the last member declared, so the lock, the condition and the flags exist before
// Run() can touch them. Waiting for m_started also means that m_ready is final once the
// constructor returns, which lets Ready() read it without the lock.
FakeScreenSaver::FakeScreenSaver() : m_thread([this] { Run(); })
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [this] { return m_started; });
}

FakeScreenSaver::~FakeScreenSaver()
{
    {
        // When the name was not obtained, Run() never enters its loop and there is nothing to
        // quit; the join alone is enough.
        std::lock_guard<std::mutex> guard(m_lock);
        // Through the loop's own context, so that a quit before the loop runs is not lost.
        if (m_ready)
            g_main_context_invoke(
                g_main_loop_get_context(m_loop),
                [](gpointer loop)
                {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                m_loop);
    }
    m_thread.join();
}

// The predicate runs with m_lock held, so it must not call back into the fake. The returned state
// is a copy made under the same lock, so its counters and holds belong to one moment.
FakeScreenSaver::State FakeScreenSaver::WaitFor(const std::function<bool(const State&)>& predicate)
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return predicate(m_state); });
    return m_state;
}

void FakeScreenSaver::OnInhibit(const std::string& sender, const std::string& application,
                                unsigned& cookie)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Cookies count up from 1 and are not reused, so two calls from one sender make two separate
    // holds.
    cookie = m_nextCookie++;
    m_state.holds[cookie] = sender;
    ++m_state.inhibits;
    m_state.lastApplication = application;
    m_changed.notify_all();
}

void FakeScreenSaver::OnUnInhibit(unsigned cookie)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Erasing an unknown cookie changes nothing in holds, but the call is still counted below.
    m_state.holds.erase(cookie);
    ++m_state.uninhibits;
    m_changed.notify_all();
}

// Drops every hold of the departed sender and counts each one: a sender with two cookies adds 2 to
// vanished. uninhibits stays as it was, so a test can tell a lost connection from a proper
// release.
void FakeScreenSaver::OnNameLost(const std::string& name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_state.holds.begin(); it != m_state.holds.end();)
    {
        if (it->second == name)
        {
            // erase() invalidates the iterator it is given, so the loop goes on from the one it
            // returns.
            it = m_state.holds.erase(it);
            ++m_state.vanished;
        }
        else
        {
            ++it;
        }
    }
    m_changed.notify_all();
}

void FakeScreenSaver::Run()
{
    GMainContext* context = g_main_context_new();
    // Must come before the connection is used: GDBus delivers method calls and signals to the
    // context that is the thread's default at registration or subscription.
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    // A connection of its own, not the process's shared one: a shared connection can outlive this
    // fake and still own the name when the next fake asks for it.
    GDBusConnection* connection = nullptr;
    // Without an address or a connection, ready stays false and the constructor still gets its
    // answer below.
    if (gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
    {
        connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
    }
    guint object = 0;
    guint subscription = 0;
    bool ready = false;
    if (connection)
    {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable = {HandleCall, nullptr, nullptr, {}};
        // The object and the signal subscription are in place before the name is requested, so a
        // client that sees the name owned can call it at once.
        object =
            g_dbus_connection_register_object(connection, "/org/freedesktop/ScreenSaver",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        subscription = g_dbus_connection_signal_subscribe(
            connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, HandleOwnerChanged, this,
            nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.ScreenSaver", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        // No reply means the request failed, and the fake then reports that it is not ready.
        if (reply)
        {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            ready = result == 1; // primary owner
            g_variant_unref(reply);
        }
    }
    {
        // Publishes the outcome in both cases, since the constructor waits for m_started and not
        // for success. m_loop is set in the same locked step as m_ready, so the destructor finds a
        // valid loop whenever m_ready is true.
        std::lock_guard<std::mutex> guard(m_lock);
        m_ready = ready;
        m_started = true;
        m_loop = loop;
        m_changed.notify_all();
    }
    // Blocks here for the fake's whole working life, until the destructor's quit arrives.
    if (ready)
        g_main_loop_run(loop);
    if (connection)
    {
        g_dbus_connection_signal_unsubscribe(connection, subscription);
        g_dbus_connection_unregister_object(connection, object);
        // Given back by a call the bus answers, so the name is free before the next fake asks.
        if (ready)
        {
            GVariant* released = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "ReleaseName", g_variant_new("(s)", "org.freedesktop.ScreenSaver"),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (released)
                g_variant_unref(released);
        }
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    g_main_loop_unref(loop);
    // Undoes the push above and has to happen on the same thread.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}
