// The desktop's secret store as the core and the application see it: named secrets of this
// application, kept outside every file we write. Every operation answers false when no store
// runs, so a caller simply does not remember the secret then.
#pragma once

#include <memory>
#include <string>

namespace platform {

class ISecretStore
{
public:
    virtual ~ISecretStore() = default;

    // Replaces the secret under name. An empty secret forgets it instead.
    virtual bool Store(const std::string& name, const std::string& secret) = 0;
    // True and the secret when one is stored under name; false and an empty text otherwise.
    virtual bool Lookup(const std::string& name, std::string& secret) = 0;
    // True when nothing is stored under name afterwards.
    virtual bool Forget(const std::string& name) = 0;
    // Forgets every secret this application stored (the reset-configuration start option).
    virtual bool ForgetAll() = 0;
    // Whether a store runs now, so that a window can say why a secret will not be remembered.
    virtual bool IsAvailable() = 0;
};

// The desktop's Secret Service through libsecret; secrets carry the application id as their
// service attribute. The object is cheap: every call talks to the service afresh.
std::unique_ptr<ISecretStore> CreateDesktopSecretStore();

// The application id that names our secrets (and, later, our desktop entry and bus names).
const char* GetAppId();

} // namespace platform
