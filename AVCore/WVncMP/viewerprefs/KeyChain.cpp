/*
 * Checks passwords and their keys before handing them to the secret store, which does the keeping.
 * Storing, looking up and removing all build the name through SecretName, so they reach the same
 * entry for the same pair.
 */
#include "viewerprefs/KeyChain.h"

#include "platform/ISecretStore.h"

#include "log/Log.h"

namespace viewerprefs
{

namespace
{

void AppendEscaped(std::string& out, const std::string& text)
{
    for (char c : text)
    {
        if (c == ':' || c == '\\')
            out += '\\';
        out += c;
    }
}

} // namespace

KeyChain::KeyChain(platform::ISecretStore& store) : m_store(store) {}

std::string KeyChain::SecretName(const std::string& service, const std::string& account)
{
    // Escaping keeps the separator unambiguous: "a:b" with "c" gives "VncPassword:a\:b:c", while
    // "a" with "b:c" gives "VncPassword:a:b\:c".
    std::string name = "VncPassword:";
    AppendEscaped(name, service);
    name += ':';
    AppendEscaped(name, account);
    return name;
}

bool KeyChain::SetGenericPassword(const std::string& password, const std::string& service,
                                  const std::string& account)
{
    if (service.empty() || account.empty())
        return false;
    if (password.empty())
    {
        RemoveGenericPassword(service, account);
        // False even when the removal succeeded, because no password was stored.
        return false;
    }
    if (password.size() > m_maxPasswordLength)
    {
        // The length only: the password itself never reaches a log.
        KES_LOGW("KeyChain: password of %zu bytes refused (at most %zu)\n", password.size(),
                 m_maxPasswordLength);
        return false;
    }
    return m_store.Store(SecretName(service, account), password);
}

std::string KeyChain::GenericPasswordForService(const std::string& service,
                                                const std::string& account)
{
    if (service.empty() || account.empty())
        return std::string();
    std::string secret;
    // The length is checked against the present maximum, so lowering it hides longer secrets
    // stored earlier without removing them.
    if (!m_store.Lookup(SecretName(service, account), secret) ||
        secret.size() > m_maxPasswordLength)
        return std::string();
    return secret;
}

bool KeyChain::RemoveGenericPassword(const std::string& service, const std::string& account)
{
    if (service.empty() || account.empty())
        return false;
    return m_store.Forget(SecretName(service, account));
}

} // namespace viewerprefs
