// The forwarding definitions.
#include "platform/secretcalls/SecretCalls.h"

#include "log/Log.h"
#include "wbase/LazyLibrary.h"

#include <libsecret/secret.h>

#include <string>

namespace secretcalls {

namespace {

void LogMissing(const std::string& text)
{
    KES_LOGW("secret store: %s\n", text.c_str());
}

// A missing call answers FALSE here, not -1 as for GIO: storing and clearing return a gboolean,
// and -1 would test as success.
WBASELIB::LazyLibrary& Secret()
{
    // libsecret's soname has stayed at 0 since its first stable release.
    static WBASELIB::LazyLibrary library("libsecret-1.so.0", FALSE, &LogMissing);
    return library;
}

} // namespace

const char* LibraryFileName()
{
    return Secret().FileName().c_str();
}

bool Opens()
{
    // Opens the same object the forwarders use, so after true they find the library open; a single
    // call can still be lacking in it.
    return Secret().Open();
}

} // namespace secretcalls

using secretcalls::Secret;
using WBASELIB::Forward;

extern "C" {

gboolean secret_password_storev_sync(const SecretSchema* schema, GHashTable* attributes, const gchar* collection,
                                     const gchar* label, const gchar* password, GCancellable* cancellable,
                                     GError** error)
{
    return Forward<&secret_password_storev_sync>(Secret(), "secret_password_storev_sync", schema, attributes,
                                                 collection, label, password, cancellable, error);
}

gchar* secret_password_lookupv_sync(const SecretSchema* schema, GHashTable* attributes, GCancellable* cancellable,
                                    GError** error)
{
    // Null is also libsecret's answer when no password matches, so null alone does not tell an
    // absent entry from an absent library; Opens() does.
    return Forward<&secret_password_lookupv_sync>(Secret(), "secret_password_lookupv_sync", schema, attributes,
                                                  cancellable, error);
}

gboolean secret_password_clearv_sync(const SecretSchema* schema, GHashTable* attributes, GCancellable* cancellable,
                                     GError** error)
{
    return Forward<&secret_password_clearv_sync>(Secret(), "secret_password_clearv_sync", schema, attributes,
                                                 cancellable, error);
}

void secret_password_free(gchar* password)
{
    // Text from the lookup has to come back here, not go to free() or g_free(), because libsecret
    // may keep it in non-pageable memory of its own.
    Forward<&secret_password_free>(Secret(), "secret_password_free", password);
}

} // extern "C"
