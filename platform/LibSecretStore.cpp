// The Secret Service through libsecret. Secrets go to the default collection (the user's login
// keyring), so they outlive the session; each is found by the application id and its name.
#include "platform/ISecretStore.h"
#include "platform/SecretPrefetch.h"
#include "platform/SessionBus.h"

#include "log/Log.h"
#include "platform/secretcalls/SecretCalls.h"

#include <libsecret/secret.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

const SecretSchema* Schema()
{
    static const SecretSchema schema = {
        KES_APP_ID,
        // Found by the attributes alone, so other clients (secret-tool, a settings window)
        // reach the same items.
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Logs the service's complaint (never the secret) and frees it; false when there was one.
bool Check(GError* error, const char* what)
{
    if (!error)
        return true;
    KES_LOGW("secret store: %s failed: %s\n", what, error->message);
    g_error_free(error);
    return false;
}

// The attributes that find our items: the application id, and the name of one of them unless
// all of them are meant. The table borrows the texts, which outlive each call.
struct AttributesDeleter
{
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, AttributesDeleter>;

Attributes ItemAttributes(const std::string* name)
{
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(KES_APP_ID));
    if (name)
        g_hash_table_insert(table.get(), const_cast<char*>("key"), const_cast<char*>(name->c_str()));
    return table;
}

// The library is opened at the first call: without it no store runs, and every operation
// answers false, rather than the success libsecret's absent calls would look like. Nor is it
// opened where no session bus can be reached, since every call would fail at once: loading it
// (with GIO, GObject and gcrypt) held the launch up for milliseconds.
bool Reachable()
{
    return SessionBusMayBeReachable() && secretcalls::Opens();
}

class LibSecretStore final : public ISecretStore
{
public:
    bool Store(const std::string& name, const std::string& secret) override
    {
        if (secret.empty())
            return Forget(name);
        if (name.empty() || !Reachable())
            return false;
        GError* error = nullptr;
        const std::string label = std::string(KES_APP_ID) + ": " + name;
        const gboolean stored = secret_password_storev_sync(Schema(), ItemAttributes(&name).get(),
                                                            SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                            secret.c_str(), nullptr, &error);
        return Check(error, "store") && stored;
    }

    bool Lookup(const std::string& name, std::string& secret) override
    {
        secret.clear();
        if (!Reachable())
            return false;
        GError* error = nullptr;
        gchar* found = secret_password_lookupv_sync(Schema(), ItemAttributes(&name).get(), nullptr, &error);
        if (!Check(error, "lookup") || !found)
            return false;
        secret = found;
        secret_password_free(found);
        return true;
    }

    bool Forget(const std::string& name) override
    {
        if (!Reachable())
            return false;
        GError* error = nullptr;
        // FALSE without an error only means there was nothing to remove.
        secret_password_clearv_sync(Schema(), ItemAttributes(&name).get(), nullptr, &error);
        return Check(error, "forget");
    }

    bool ForgetAll() override
    {
        if (!Reachable())
            return false;
        GError* error = nullptr;
        // The service attribute alone matches every item of ours; clear removes all matches.
        secret_password_clearv_sync(Schema(), ItemAttributes(nullptr).get(), nullptr, &error);
        return Check(error, "forget all");
    }

    bool IsAvailable() override
    {
        // A lookup the service answers, found or not, shows it runs; without a service to
        // activate on the bus, the call fails at once with an error.
        if (!Reachable())
            return false;
        GError* error = nullptr;
        const std::string none;
        gchar* found = secret_password_lookupv_sync(Schema(), ItemAttributes(&none).get(), nullptr, &error);
        secret_password_free(found);
        if (!error)
            return true;
        g_error_free(error);
        return false;
    }
};

std::mutex g_prefetchMutex;
const SecretPrefetch* g_prefetch = nullptr;

} // namespace

std::unique_ptr<ISecretStore> CreateDesktopSecretStore()
{
    std::lock_guard lock(g_prefetchMutex);
    if (g_prefetch)
        return g_prefetch->Wrap(std::make_shared<LibSecretStore>());
    return std::make_unique<LibSecretStore>();
}

DesktopSecretPrefetch::DesktopSecretPrefetch(std::vector<std::string> names)
    : m_prefetch(std::make_shared<LibSecretStore>(), std::move(names))
{
    std::lock_guard lock(g_prefetchMutex);
    g_prefetch = &m_prefetch;
}

// The stores made meanwhile keep the answers; the thread is joined after the lock is let go.
DesktopSecretPrefetch::~DesktopSecretPrefetch()
{
    std::lock_guard lock(g_prefetchMutex);
    g_prefetch = nullptr;
}

const char* GetAppId()
{
    return KES_APP_ID;
}

} // namespace platform
