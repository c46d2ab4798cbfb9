// The media server's current permissions to publish, one per (media type, media id): kept when
// no source exists yet, so that a source added later starts at once.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>

namespace wmultiavmp {

struct SendGrant
{
    uint8_t mediaType = 0;
    std::string mediaId;
    uint32_t channelId = 0;
    uint32_t channelCheckCode = 0;
    // Filled only in stream-server mode.
    std::string streamId;
    std::string publishToken;
    std::string streamServer;
};

// A client publishes a handful of sources; a server that grants more than this many distinct
// ones is not followed, so it cannot make the client hold an unbounded list.
inline constexpr size_t kMaxSendGrants = 256;

class CSendGrantList
{
public:
    // Replaces the grant of the same media type and id. False (nothing kept) for a new grant
    // when kMaxSendGrants are held.
    bool Put(const SendGrant& grant);
    void Remove(uint8_t mediaType, const std::string& mediaId);
    std::optional<SendGrant> Find(uint8_t mediaType, const std::string& mediaId) const;
    void Clear();
    size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::list<SendGrant> m_grants;
};

} // namespace wmultiavmp
