#include "whiteboard/shapes/WBPictureCache.h"

#include "log/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>

namespace whiteboard {

namespace {

WBPictureCache::Options WithLimits(const PictureLimits& limits)
{
    WBPictureCache::Options options;
    options.limits = limits;
    return options;
}

} // namespace

WBPictureCache& WBPictureCache::Instance()
{
    // Parented to the application object, so that it (and its workers) ends with it.
    static QPointer<WBPictureCache> cache;
    if (!cache)
        cache = new WBPictureCache(QCoreApplication::instance());
    return *cache;
}

WBPictureCache::WBPictureCache(QObject* parent, const PictureLimits& limits) : WBPictureCache(parent, WithLimits(limits))
{
}

WBPictureCache::WBPictureCache(QObject* parent, Options options) : QObject(parent), m_options(std::move(options))
{
    // A few at once: one slow picture does not hold the page, and a run of hostile ones takes a
    // few cores for their decoders' processor limit at the most.
    m_pool.setMaxThreadCount(kConcurrentDecodes);
}

WBPictureCache::~WBPictureCache()
{
    // The queued decodes are dropped and the decoders under way ended.
    m_pool.clear();
    m_closing = true;
    m_pool.waitForDone();
}

bool WBPictureCache::Serves(const Entry& entry, QSize shown)
{
    if (entry.enlargeFailed || !shown.isValid() || shown.isEmpty())
        return true;
    // A side decoded smaller than was asked for is the picture's whole side.
    const QSize held = entry.image.size();
    const QSize asked = entry.decodedFor;
    const bool wide = held.width() >= shown.width() || !asked.isValid() || held.width() < asked.width();
    const bool high = held.height() >= shown.height() || !asked.isValid() || held.height() < asked.height();
    return wide && high;
}

WBPictureCache::Lookup WBPictureCache::Find(const QString& path, QWidget* repaint, QSize shown)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    const Stamp stamp{info.size(), info.lastModified()};
    bool start = false;
    quint64 paint = 0;
    Lookup found;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        MarkPaint();
        Entry& entry = m_entries[path];
        if (entry.stamp != stamp)
        {
            // A new file, or one that changed since it was decoded: decode it as it is now.
            m_bytes -= entry.image.sizeInBytes();
            entry = Entry();
            entry.stamp = stamp;
        }
        entry.lastUse = ++m_uses;
        entry.lastPaint = m_paint;
        if (!entry.decoding && (entry.state == State::Pending || (entry.state == State::Ready && !Serves(entry, shown))))
        {
            start = true;
            entry.decoding = true;
            paint = m_paint;
            ++m_decodes;
        }
        found.state = entry.state;
        found.image = entry.image;
        if (entry.decoding && repaint && !entry.waiting.contains(repaint))
            entry.waiting.append(repaint);
        if (start)
            Trim(m_paint, false);
    }
    if (start)
        Decode(path, stamp, shown, paint);
    return found;
}

void WBPictureCache::MarkPaint()
{
    if (m_paintMarked)
        return;
    m_paintMarked = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_paint;
            m_paintMarked = false;
        },
        Qt::QueuedConnection);
}

void WBPictureCache::Decode(const QString& path, const Stamp& stamp, QSize shown, quint64 paint)
{
    DecoderRequest request;
    request.program = m_options.program;
    request.testArguments = m_options.testArguments;
    request.path = path;
    request.shown = shown;
    request.limits = m_options.limits;
    request.process = m_options.process;
    request.cancel = &m_closing;
    m_pool.start([this, request, stamp, paint] {
        Store(request.path, stamp, request.shown, paint, DecodeInDecoderProcess(request));
    });
}

void WBPictureCache::Store(const QString& path, const Stamp& stamp, QSize shown, quint64 paint, DecodedPicture picture)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_entries.find(path);
        // Dropped meanwhile, or the file changed again and a newer decode is queued.
        if (it == m_entries.end() || it->stamp != stamp)
            return;
        it->decoding = false;
        if (picture.image.isNull())
        {
            // A picture held smaller stays drawn.
            if (it->state == State::Ready)
                it->enlargeFailed = true;
            else
                it->state = State::Refused;
        }
        else
        {
            m_bytes -= it->image.sizeInBytes();
            it->image = std::move(picture.image);
            it->decodedFor = shown;
            it->state = State::Ready;
            m_bytes += it->image.sizeInBytes();
            if (Trim(paint, true))
            {
                // Only a page made to exhaust memory gets here: its pictures past the bound are
                // refused, not decoded again and again.
                m_bytes -= it->image.sizeInBytes();
                it->image = QImage();
                it->state = State::Refused;
                picture.refusal = QStringLiteral("the pictures drawn at once need more than %1 MiB")
                                      .arg(2 * m_options.maxBytes >> 20);
            }
        }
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

bool WBPictureCache::Trim(quint64 keep, bool bytes)
{
    while (m_entries.size() > kMaxEntries || (bytes && m_bytes > m_options.maxBytes))
    {
        // Entries being decoded stay (their widgets wait for them), and so do those the paint
        // that asked for this picture drew: dropping them would have its next paint decode them
        // again, and that decode drop another.
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (!it->decoding && it->lastPaint < keep && (oldest == m_entries.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        if (oldest == m_entries.end())
            break;
        m_bytes -= oldest->image.sizeInBytes();
        m_entries.erase(oldest);
    }
    return bytes && m_bytes > 2 * m_options.maxBytes;
}

void WBPictureCache::WaitForDecodes()
{
    m_pool.waitForDone();
    // The results are stored by then; their repaints are queued on this thread.
    QCoreApplication::sendPostedEvents(this);
}

quint64 WBPictureCache::DecodesStarted() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_decodes;
}

} // namespace whiteboard
