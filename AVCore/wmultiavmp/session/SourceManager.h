// The media processor's list of local sources (the microphone, the cameras), each with the
// sender that publishes it.
//
// Every operation but FindSource takes the lock itself; callers that keep an item across calls
// bracket their use with Lock and Unlock. Senders are stopped and destroyed outside the lock,
// since stopping one joins its session thread.
#pragma once

#include "wbase/WLock.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

class IUnknown;

namespace wmultiavmp {

class CMediaSender;

struct SourceItem
{
    uint8_t mediaType = 0; // 1 audio, 2 video
    std::string mediaId;
    IUnknown* source = nullptr;           // one reference held
    std::shared_ptr<CMediaSender> sender; // publishes the source
};

class CSourceManager
{
public:
    CSourceManager() = default;
    virtual ~CSourceManager();
    CSourceManager(const CSourceManager&) = delete;
    CSourceManager& operator=(const CSourceManager&) = delete;

    // A session type of 3 or more counts as UDP. Null for a null source.
    SourceItem* AddSource(uint32_t streamId, uint8_t mediaType, const char* mediaId, IUnknown* source,
                          uint32_t sessionType);
    // Stops and drops the source and its sender; 1 whether or not one matched.
    int RemoveSource(uint8_t mediaType, const char* mediaId);
    // The first item of the type whose media id text is byte-equal; takes no lock.
    SourceItem* FindSource(uint8_t mediaType, const char* mediaId);
    void RemoveAll();
    // Stops every sender and keeps the items.
    void StopAll();
    // Runs fn on every item under the lock.
    void ForEach(const std::function<void(SourceItem&)>& fn)
    {
        WBASELIB::WAutoLock guard(&m_lock);
        for (auto& item : m_items)
            fn(*item);
    }
    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

private:
    static void Dispose(std::unique_ptr<SourceItem> item);

    WBASELIB::WLock m_lock;
    std::list<std::unique_ptr<SourceItem>> m_items;
};

} // namespace wmultiavmp
