/*
 * Keeps the values of one reply element as name and text pairs in insertion order; lookups walk
 * the list, and setting a name again changes its text in place.
 */
#include "testbed/room/MeetingRoom.h"

#include <algorithm>

namespace testbed::room {

Values& Values::Set(const std::string& name, const std::string& value)
{
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto& item) { return item.first == name; });
    if (it == m_items.end())
        m_items.emplace_back(name, value);
    else
        it->second = value;
    return *this;
}

Values& Values::Set(const std::string& name, int64_t value)
{
    // Values outside the signed range wrap: 4294967295 is stored as "-1".
    return Set(name, std::to_string(static_cast<int32_t>(value)));
}

Values& Values::Erase(const std::string& name)
{
    std::erase_if(m_items, [&](const auto& item) { return item.first == name; });
    return *this;
}

std::optional<std::string> Values::Get(const std::string& name) const
{
    for (const auto& [key, value] : m_items)
        if (key == name)
            return value;
    return std::nullopt;
}

} // namespace testbed::room
