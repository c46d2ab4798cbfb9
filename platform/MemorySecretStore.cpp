/*
 * Keeps named secrets in a map, with one mutex guarding both the map and the flag that plays an
 * absent service.
 */
#include "platform/MemorySecretStore.h"

namespace platform {

bool MemorySecretStore::Store(const std::string& name, const std::string& secret)
{
    // Has to come before the lock: Forget takes the same non-recursive mutex and would deadlock if
    // it were already held.
    if (secret.empty())
        return Forget(name);
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_bAvailable || name.empty())
        return false;
    m_secrets[name] = secret;
    return true;
}

bool MemorySecretStore::Lookup(const std::string& name, std::string& secret)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    secret.clear();
    if (!m_bAvailable)
        return false;
    auto it = m_secrets.find(name);
    if (it == m_secrets.end())
        return false;
    secret = it->second;
    return true;
}

bool MemorySecretStore::Forget(const std::string& name)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_bAvailable)
        return false;
    // Erasing an unknown name still counts as success, since nothing is stored under it
    // afterwards.
    m_secrets.erase(name);
    return true;
}

bool MemorySecretStore::ForgetAll()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_bAvailable)
        return false;
    m_secrets.clear();
    return true;
}

bool MemorySecretStore::IsAvailable()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_bAvailable;
}

void MemorySecretStore::SetAvailable(bool available)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bAvailable = available;
}

size_t MemorySecretStore::Count() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Ignores m_bAvailable, so the secrets kept while the store plays absent are still counted.
    return m_secrets.size();
}

} // namespace platform
