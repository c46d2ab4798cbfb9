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

class CSendGrantList
{
public:
    // Replaces the grant of the same media type and id.
    void Put(const SendGrant& grant);
    void Remove(uint8_t mediaType, const std::string& mediaId);
    std::optional<SendGrant> Find(uint8_t mediaType, const std::string& mediaId) const;
    void Clear();
    size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::list<SendGrant> m_grants;
};

} // namespace wmultiavmp
