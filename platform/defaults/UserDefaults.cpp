/*
 * Looks a key up in the user domain first and then in the registration domain held here in memory;
 * the typed reads convert whatever that lookup gives.
 */
#include "platform/defaults/UserDefaults.h"

namespace platform
{

void UserDefaults::RegisterDefaults(const PlistValue::Dictionary& values)
{
    // Keys that values lacks keep what was registered before, so registrations add up.
    for (const auto& [key, value] : values)
        m_registered[key] = value;
}

std::optional<PlistValue> UserDefaults::Object(const std::string& key) const
{
    // Tests presence, not content: a user's stored false or 0 still hides a registered true or 5.
    if (auto value = UserObject(key))
        return value;
    return RegisteredObject(key);
}

std::optional<PlistValue> UserDefaults::RegisteredObject(const std::string& key) const
{
    auto it = m_registered.find(key);
    if (it == m_registered.end())
        return std::nullopt;
    return it->second;
}

bool UserDefaults::Bool(const std::string& key) const
{
    auto value = Object(key);
    return value && value->BoolValue();
}

int64_t UserDefaults::Integer(const std::string& key) const
{
    auto value = Object(key);
    return value ? value->IntegerValue() : 0;
}

double UserDefaults::Double(const std::string& key) const
{
    auto value = Object(key);
    return value ? value->DoubleValue() : 0.0;
}

std::string UserDefaults::String(const std::string& key) const
{
    auto value = Object(key);
    return value ? value->StringValue() : std::string();
}

} // namespace platform
