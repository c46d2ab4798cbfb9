/*
 * Keeps the stream list under its lock, with at most one entry per user, media type and media id,
 * so that callers can act on real changes only.
 */
#include "meetingcore/recording/RecordStreamMgr.h"

#include <algorithm>

bool CRecordStreamMgr::Update(uint32_t userId, uint8_t mediaType, uint8_t mediaId, bool add, uint32_t value)
{
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = std::find_if(m_streams.begin(), m_streams.end(), [&](const RecordStream& stream) {
        return stream.dwUserID == userId && stream.bMediaType == mediaType && stream.bMediaID == mediaId;
    });
    if (!add)
    {
        if (it == m_streams.end())
            return false;
        m_streams.erase(it);
        return true;
    }
    // A repeated add keeps the stored value, even when the new one differs.
    if (it != m_streams.end())
        return false;
    m_streams.push_back({userId, value, mediaType, mediaId});
    return true;
}

std::vector<RecordStream> CRecordStreamMgr::Streams() const
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_streams;
}
