// The forwarding definitions.
#include "platform/giocalls/GioCalls.h"

#include "log/Log.h"
#include "wbase/LazyLibrary.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <string>

namespace giocalls {

namespace {

void LogMissing(const std::string& text)
{
    // The text goes in as an argument, not as the format, so a percent sign in it prints as it
    // stands.
    KES_LOGW("gio: %s\n", text.c_str());
}

// The one library object behind the forwarders below. As a function's static it is made at the
// first use, and C++ lets one thread make it while others wait.
WBASELIB::LazyLibrary& Gio()
{
    // -1 for g_unix_fd_list_get's descriptor; the one truth value, that of closing, is not read.
    static WBASELIB::LazyLibrary library("libgio-2.0.so.0", -1, &LogMissing);
    return library;
}

} // namespace

const char* LibraryFileName()
{
    // Read off the object the forwarders use, so the name told is the name opened.
    return Gio().FileName().c_str();
}

} // namespace giocalls

using giocalls::Gio;
using WBASELIB::Forward;

extern "C" {

gchar* g_dbus_address_get_for_bus_sync(GBusType bus_type, GCancellable* cancellable, GError** error)
{
    // The address given to Forward is that of this very definition, so it can lend only its type:
    // calling it would come straight back here. GIO's function is found by the string, which must
    // match the name exactly, and the compiler does not check that.
    return Forward<&g_dbus_address_get_for_bus_sync>(Gio(), "g_dbus_address_get_for_bus_sync", bus_type,
                                                     cancellable, error);
}

GDBusConnection* g_dbus_connection_new_for_address_sync(const gchar* address, GDBusConnectionFlags flags,
                                                        GDBusAuthObserver* observer, GCancellable* cancellable,
                                                        GError** error)
{
    // With GIO missing, the null comes without an error set, so a caller has to test error before
    // reading its message.
    return Forward<&g_dbus_connection_new_for_address_sync>(Gio(), "g_dbus_connection_new_for_address_sync",
                                                            address, flags, observer, cancellable, error);
}

GVariant* g_dbus_connection_call_sync(GDBusConnection* connection, const gchar* bus_name, const gchar* object_path,
                                      const gchar* interface_name, const gchar* method_name, GVariant* parameters,
                                      const GVariantType* reply_type, GDBusCallFlags flags, gint timeout_msec,
                                      GCancellable* cancellable, GError** error)
{
    return Forward<&g_dbus_connection_call_sync>(Gio(), "g_dbus_connection_call_sync", connection, bus_name,
                                                 object_path, interface_name, method_name, parameters, reply_type,
                                                 flags, timeout_msec, cancellable, error);
}

GVariant* g_dbus_connection_call_with_unix_fd_list_sync(GDBusConnection* connection, const gchar* bus_name,
                                                        const gchar* object_path, const gchar* interface_name,
                                                        const gchar* method_name, GVariant* parameters,
                                                        const GVariantType* reply_type, GDBusCallFlags flags,
                                                        gint timeout_msec, GUnixFDList* fd_list,
                                                        GUnixFDList** out_fd_list, GCancellable* cancellable,
                                                        GError** error)
{
    // Descriptors travel beside the message: the GVariant holds indexes into the list, and
    // g_unix_fd_list_get turns an index into a descriptor.
    return Forward<&g_dbus_connection_call_with_unix_fd_list_sync>(
        Gio(), "g_dbus_connection_call_with_unix_fd_list_sync", connection, bus_name, object_path, interface_name,
        method_name, parameters, reply_type, flags, timeout_msec, fd_list, out_fd_list, cancellable, error);
}

gboolean g_dbus_connection_close_sync(GDBusConnection* connection, GCancellable* cancellable, GError** error)
{
    // A gboolean is a gint, so with GIO missing this answers -1, which tests as true: the result
    // is no proof of a close.
    return Forward<&g_dbus_connection_close_sync>(Gio(), "g_dbus_connection_close_sync", connection, cancellable,
                                                  error);
}

gint g_unix_fd_list_get(GUnixFDList* list, gint index_, GError** error)
{
    // With GIO missing the answer is -1, the same as GIO's own on failure; 0 would not do, being a
    // valid descriptor.
    return Forward<&g_unix_fd_list_get>(Gio(), "g_unix_fd_list_get", list, index_, error);
}

// GObject's, found through GIO, which depends on it.
void g_object_unref(gpointer object)
{
    Forward<&g_object_unref>(Gio(), "g_object_unref", object);
}

} // extern "C"
