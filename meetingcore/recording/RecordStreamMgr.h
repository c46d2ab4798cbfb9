// The media streams a local recording takes: (user, media type, media id) entries in the order
// they were added, each with the value handed to the media processor alongside it.
#pragma once

#include "wbase/WLock.h"

#include <cstdint>
#include <vector>

struct RecordStream
{
    uint32_t dwUserID = 0;
    uint32_t dwValue = 0;
    uint8_t bMediaType = 0; // 1 audio, 2 video
    uint8_t bMediaID = 0;
};

class CRecordStreamMgr
{
public:
    virtual ~CRecordStreamMgr() = default;

    // Adds (when absent) or removes (when present) the stream; true when the list changed.
    bool Update(uint32_t userId, uint8_t mediaType, uint8_t mediaId, bool add, uint32_t value);
    std::vector<RecordStream> Streams() const;

    // The list's lock, which also guards what a recording keeps per stream.
    WBASELIB::WLock& Lock() const { return m_lock; }

private:
    mutable WBASELIB::WLock m_lock;
    std::vector<RecordStream> m_streams;
};
