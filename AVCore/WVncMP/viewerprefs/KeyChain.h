// Generic passwords by service and account, kept in the desktop's secret store (never in the
// user defaults, never in a log). The store already marks every secret with the application
// id; service and account make the secret's name.
#pragma once

#include <cstddef>
#include <string>

namespace platform
{
class ISecretStore;
}

namespace viewerprefs
{

class KeyChain
{
public:
    static constexpr size_t kDefaultMaxPasswordLength = 127;

    explicit KeyChain(platform::ISecretStore& store);

    // Stores the password; an empty one removes the stored one. Nothing happens without a
    // service or an account, and a password longer than the maximum length is refused (logged,
    // the stored one kept): a cut password would fail at the server without saying why. False
    // when nothing was stored.
    bool SetGenericPassword(const std::string& password, const std::string& service,
                            const std::string& account);
    // The password, or empty on any failure (none stored, no store, no service or account, or
    // a stored secret longer than the maximum length).
    std::string GenericPasswordForService(const std::string& service, const std::string& account);
    bool RemoveGenericPassword(const std::string& service, const std::string& account);

    void SetMaxPasswordLength(size_t length) { m_maxPasswordLength = length; }
    size_t MaxPasswordLength() const { return m_maxPasswordLength; }

    // The secret's name: "VncPassword:" then service and account, each with ':' and '\' escaped
    // so that no two pairs share a name.
    static std::string SecretName(const std::string& service, const std::string& account);

private:
    platform::ISecretStore& m_store;
    size_t m_maxPasswordLength = kDefaultMaxPasswordLength;
};

} // namespace viewerprefs
