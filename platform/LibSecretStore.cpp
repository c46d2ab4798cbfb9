// The Secret Service through libsecret. Secrets go to the default collection (the user's login
// keyring), so they outlive the session; each is found by the application id and its name.
#include "platform/ISecretStore.h"

#include "log/Log.h"

#include <libsecret/secret.h>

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

class LibSecretStore final : public ISecretStore
{
public:
    bool Store(const std::string& name, const std::string& secret) override
    {
        if (secret.empty())
            return Forget(name);
        if (name.empty())
            return false;
        GError* error = nullptr;
        const std::string label = std::string(KES_APP_ID) + ": " + name;
        const gboolean stored = secret_password_store_sync(
            Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
            "service", KES_APP_ID, "key", name.c_str(), nullptr);
        return Check(error, "store") && stored;
    }

    bool Lookup(const std::string& name, std::string& secret) override
    {
        secret.clear();
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "service",
                                                   KES_APP_ID, "key", name.c_str(), nullptr);
        if (!Check(error, "lookup") || !found)
            return false;
        secret = found;
        secret_password_free(found);
        return true;
    }

    bool Forget(const std::string& name) override
    {
        GError* error = nullptr;
        // FALSE without an error only means there was nothing to remove.
        secret_password_clear_sync(Schema(), nullptr, &error, "service", KES_APP_ID, "key",
                                   name.c_str(), nullptr);
        return Check(error, "forget");
    }

    bool ForgetAll() override
    {
        GError* error = nullptr;
        // The service attribute alone matches every item of ours; clear removes all matches.
        secret_password_clear_sync(Schema(), nullptr, &error, "service", KES_APP_ID, nullptr);
        return Check(error, "forget all");
    }

    bool IsAvailable() override
    {
        // A lookup the service answers, found or not, shows it runs; without a session bus or a
        // service to activate on it, the call fails at once with an error.
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "service", KES_APP_ID, "key",
                                                   "", nullptr);
        secret_password_free(found);
        if (!error)
            return true;
        g_error_free(error);
        return false;
    }
};

} // namespace

std::unique_ptr<ISecretStore> CreateDesktopSecretStore()
{
    return std::make_unique<LibSecretStore>();
}

const char* GetAppId()
{
    return KES_APP_ID;
}

} // namespace platform
