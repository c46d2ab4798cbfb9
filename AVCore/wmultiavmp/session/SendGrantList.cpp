/*
 * A mutex-guarded list in which Put keeps at most one grant per media type and id, and Find
 * returns a copy that later changes to the list do not affect.
 */
#include "wmultiavmp/session/SendGrantList.h"

#include <algorithm>

namespace wmultiavmp {

bool CSendGrantList::Put(const SendGrant& grant)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const size_t before = m_grants.size();
    m_grants.remove_if([&](const SendGrant& g) { return g.mediaType == grant.mediaType && g.mediaId == grant.mediaId; });
    // An unchanged size means the grant is new. With 256 held, a renewed grant shrinks the list to
    // 255 and is added again, while a new one still finds 256 and is refused.
    if (m_grants.size() == before && before >= kMaxSendGrants)
        return false;
    m_grants.push_back(grant);
    return true;
}

void CSendGrantList::Remove(uint8_t mediaType, const std::string& mediaId)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_grants.remove_if([&](const SendGrant& g) { return g.mediaType == mediaType && g.mediaId == mediaId; });
}

std::optional<SendGrant> CSendGrantList::Find(uint8_t mediaType, const std::string& mediaId) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = std::find_if(m_grants.begin(), m_grants.end(),
                           [&](const SendGrant& g) { return g.mediaType == mediaType && g.mediaId == mediaId; });
    if (it == m_grants.end())
        return std::nullopt;
    return *it;
}

void CSendGrantList::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_grants.clear();
}

size_t CSendGrantList::Size() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_grants.size();
}

} // namespace wmultiavmp
