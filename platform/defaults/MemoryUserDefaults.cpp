/*
 * Keeps settings in one dictionary in memory: setting a key replaces its value, removing an absent
 * key does nothing, and Synchronize just counts the call and reports success.
 */
#include "platform/defaults/MemoryUserDefaults.h"

namespace platform
{

std::optional<PlistValue> MemoryUserDefaults::UserObject(const std::string& key) const
{
    auto it = m_user.find(key);
    if (it == m_user.end())
        return std::nullopt;
    return it->second;
}

void MemoryUserDefaults::SetObject(const std::string& key, const PlistValue& value)
{
    m_user[key] = value;
}

void MemoryUserDefaults::RemoveObject(const std::string& key)
{
    m_user.erase(key);
}

bool MemoryUserDefaults::Synchronize()
{
    ++m_synchronizeCount;
    return true;
}

} // namespace platform
