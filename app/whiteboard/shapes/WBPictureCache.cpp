#include "whiteboard/shapes/WBPictureCache.h"

#include "log/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>

namespace whiteboard {

WBPictureCache& WBPictureCache::Instance()
{
    // Parented to the application object, so that it (and its worker) ends with it.
    static QPointer<WBPictureCache> cache;
    if (!cache)
        cache = new WBPictureCache(QCoreApplication::instance());
    return *cache;
}

WBPictureCache::WBPictureCache(QObject* parent, const PictureLimits& limits) : QObject(parent), m_limits(limits)
{
    // One decode at a time: a run of hostile pictures queues up instead of taking every core.
    m_pool.setMaxThreadCount(1);
}

WBPictureCache::~WBPictureCache()
{
    // The queued decodes are dropped; the one running is bounded in size and ends soon.
    m_pool.clear();
    m_pool.waitForDone();
}

WBPictureCache::Lookup WBPictureCache::Find(const QString& path, QWidget* repaint)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    const Stamp stamp{info.size(), info.lastModified()};
    bool start = false;
    Lookup found;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Entry& entry = m_entries[path];
        if (entry.stamp != stamp)
        {
            // A new file, or one that changed since it was decoded: decode it as it is now.
            m_bytes -= entry.image.sizeInBytes();
            entry.image = QImage();
            entry.stamp = stamp;
            entry.state = State::Pending;
            start = true;
        }
        entry.lastUse = ++m_uses;
        found.state = entry.state;
        found.image = entry.image;
        if (entry.state == State::Pending && repaint && !entry.waiting.contains(repaint))
            entry.waiting.append(repaint);
        if (start)
            Trim();
    }
    if (start)
        Decode(path, stamp);
    return found;
}

void WBPictureCache::Decode(const QString& path, const Stamp& stamp)
{
    m_pool.start([this, path, stamp] { Store(path, stamp, DecodePictureFile(path, m_limits)); });
}

void WBPictureCache::Store(const QString& path, const Stamp& stamp, DecodedPicture picture)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_entries.find(path);
        // Dropped meanwhile, or the file changed again and a newer decode is queued.
        if (it == m_entries.end() || it->stamp != stamp)
            return;
        it->state = picture.image.isNull() ? State::Refused : State::Ready;
        it->image = std::move(picture.image);
        m_bytes += it->image.sizeInBytes();
        Trim();
    }
    QMetaObject::invokeMethod(
        this, [this, path, stamp, refusal = std::move(picture.refusal)] { Deliver(path, stamp, refusal); },
        Qt::QueuedConnection);
}

void WBPictureCache::Deliver(const QString& path, const Stamp& stamp, const QString& refusal)
{
    QList<QPointer<QWidget>> waiting;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_entries.find(path);
        if (it != m_entries.end() && it->stamp == stamp)
            waiting.swap(it->waiting);
    }
    if (!refusal.isEmpty())
        KES_LOGW("whiteboard picture %s refused: %s", path.toUtf8().constData(), refusal.toUtf8().constData());
    // Outside the lock: a repaint may come straight back for the picture.
    for (const QPointer<QWidget>& widget : waiting)
        if (widget)
            widget->update();
}

void WBPictureCache::Trim()
{
    while (m_entries.size() > 1 && (m_bytes > kMaxBytes || m_entries.size() > kMaxEntries))
    {
        // Pending entries stay: their decode is under way and its widgets wait for it.
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->state != State::Pending && (oldest == m_entries.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        if (oldest == m_entries.end())
            return;
        m_bytes -= oldest->image.sizeInBytes();
        m_entries.erase(oldest);
    }
}

void WBPictureCache::WaitForDecodes()
{
    m_pool.waitForDone();
    // The results are stored by then; their repaints are queued on this thread.
    QCoreApplication::sendPostedEvents(this);
}

} // namespace whiteboard
