// The decoded whiteboard pictures, one per file, shared by every page view. A picture is
// decoded once, on the cache's own worker thread, never while a page paints: a paint asks for
// the picture, gets nothing the first time, and the widget it painted is repainted when the
// picture is ready. A file that changes (a page picture still arriving) is decoded again. The
// decoded pictures held are bounded in bytes; the least recently drawn go first.
#pragma once

#include "whiteboard/shapes/PictureDecoding.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QWidget>

#include <cstdint>
#include <mutex>

namespace whiteboard {

class WBPictureCache : public QObject
{
public:
    // Decoded bytes kept at the most (a picture alone above it is still drawn, then dropped).
    static constexpr qint64 kMaxBytes = qint64{256} << 20;
    // Files remembered at the most, refused ones included.
    static constexpr int kMaxEntries = 512;

    enum class State
    {
        Missing, // no such file (yet): nothing to draw
        Pending, // being decoded
        Ready,   // image holds the picture
        Refused, // not an accepted picture, or too large: draw a placeholder
    };
    struct Lookup
    {
        State state = State::Missing;
        QImage image;
    };

    // The process's cache, owned by the application object. GUI thread only.
    static WBPictureCache& Instance();

    explicit WBPictureCache(QObject* parent = nullptr, const PictureLimits& limits = PictureLimits());
    ~WBPictureCache() override;
    WBPictureCache(const WBPictureCache&) = delete;
    WBPictureCache& operator=(const WBPictureCache&) = delete;

    // GUI thread. The picture of the file at path as far as it is decoded; a decode is started
    // when none is under way for the file as it is now. repaint (may be null) is updated once
    // the decode ends.
    Lookup Find(const QString& path, QWidget* repaint);

    // For tests: blocks until no decode is under way and their results are stored.
    void WaitForDecodes();

private:
    struct Stamp
    {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry
    {
        Stamp stamp;
        State state = State::Pending;
        QImage image;
        quint64 lastUse = 0;
        QList<QPointer<QWidget>> waiting;
    };

    void Decode(const QString& path, const Stamp& stamp);
    // Worker thread: stores the result when the file is still as it was decoded.
    void Store(const QString& path, const Stamp& stamp, DecodedPicture picture);
    // GUI thread: repaints the widgets that wait for the file and logs a refusal.
    void Deliver(const QString& path, const Stamp& stamp, const QString& refusal);
    // Under m_lock: drops the least recently used entries above the bounds.
    void Trim();

    const PictureLimits m_limits;
    QThreadPool m_pool;
    std::mutex m_lock;
    QHash<QString, Entry> m_entries; // under m_lock
    qint64 m_bytes = 0;              // under m_lock: decoded bytes held
    quint64 m_uses = 0;              // under m_lock
};

} // namespace whiteboard
