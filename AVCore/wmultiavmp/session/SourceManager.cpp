/*
 * Pairs each local source with a CMediaSender and holds both from AddSource until Dispose. Removal
 * takes items out of the list under the lock, then stops the senders and releases the sources once
 * the lock is free. StopAll copies the shared sender pointers instead and leaves the list alone,
 * so an item removed meanwhile does not destroy a sender that is still being stopped.
 */
#include "wmultiavmp/session/SourceManager.h"

#include "wmultiavmp/session/MediaSender.h"

#include "framework/IUnknown.h"

#include <vector>

namespace wmultiavmp {

CSourceManager::~CSourceManager()
{
    RemoveAll();
}

SourceItem* CSourceManager::AddSource(uint32_t streamId, uint8_t mediaType, const char* mediaId, IUnknown* source,
                                      uint32_t sessionType)
{
    if (!source)
        return nullptr;
    auto item = std::make_unique<SourceItem>();
    item->mediaType = mediaType;
    item->mediaId = mediaId ? mediaId : "";
    item->sender = std::make_shared<CMediaSender>(streamId, sessionType < 3 ? sessionType : MEDIA_SESSION_TYPE_UDP);
    source->AddRef();
    item->source = source;
    // The lock covers just the insertion. The returned pointer outlives other additions and
    // removals, as the list holds the item by unique_ptr, but ends with the item's own removal.
    WBASELIB::WAutoLock guard(&m_lock);
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

SourceItem* CSourceManager::FindSource(uint8_t mediaType, const char* mediaId)
{
    // A null id is looked up as empty text, the form in which AddSource stores it.
    const std::string id = mediaId ? mediaId : "";
    for (auto& item : m_items)
        if (item->mediaType == mediaType && item->mediaId == id)
            return item.get();
    return nullptr;
}

void CSourceManager::Dispose(std::unique_ptr<SourceItem> item)
{
    // The sender leaves the source before the source may go: it holds its own reference until
    // it is destroyed, and is destroyed here before the item's reference is dropped (unless a
    // StopAll still holds it, which then destroys it in turn).
    if (item->sender)
        item->sender->Stop();
    item->sender.reset();
    if (item->source)
        item->source->Release();
}

int CSourceManager::RemoveSource(uint8_t mediaType, const char* mediaId)
{
    std::unique_ptr<SourceItem> removed;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        const std::string id = mediaId ? mediaId : "";
        for (auto it = m_items.begin(); it != m_items.end(); ++it)
        {
            if ((*it)->mediaType == mediaType && (*it)->mediaId == id)
            {
                removed = std::move(*it);
                m_items.erase(it);
                break;
            }
        }
    }
    if (removed)
        Dispose(std::move(removed));
    return 1;
}

void CSourceManager::RemoveAll()
{
    std::list<std::unique_ptr<SourceItem>> removed;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // The swap empties the list in one step, so a later RemoveAll, such as the destructor's,
        // does not dispose of the same items again.
        removed.swap(m_items);
    }
    for (auto& item : removed)
        Dispose(std::move(item));
}

void CSourceManager::StopAll()
{
    std::vector<std::shared_ptr<CMediaSender>> senders;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        for (auto& item : m_items)
            if (item->sender)
                senders.push_back(item->sender);
    }
    for (auto& sender : senders)
        sender->Stop();
}

} // namespace wmultiavmp
