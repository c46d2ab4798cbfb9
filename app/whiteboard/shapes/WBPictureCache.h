// The decoded whiteboard pictures, one per file, shared by every page view. A picture is
// decoded off the painting thread, in a decoder process of its own (PictureDecoderProcess.h), at
// the size the board shows it: a paint asks for the picture at the device size of its box, gets
// nothing the first time, and the widget it painted is repainted when the picture is ready. A
// picture held smaller than a later paint shows it is drawn as it is while it is decoded again
// at the larger size. A few pictures decode at once, so a slow one does not hold the others. A
// file that changes (a page picture still arriving) is decoded again. The decoded pictures held
// are bounded in bytes; the least recently drawn go first, but never one that the paint which
// asked for the picture being stored has drawn: the pictures of a page are all kept, within a
// hard bound, however large they are together.
#pragma once

#include "whiteboard/shapes/PictureDecoderProcess.h"
#include "whiteboard/shapes/PictureDecoding.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace whiteboard {

class WBPictureCache : public QObject
{
public:
    // Decoded bytes kept at the most, but for the pictures the latest paint drew.
    static constexpr qint64 kMaxBytes = qint64{256} << 20;
    // Files remembered at the most, refused ones included.
    static constexpr int kMaxEntries = 512;
    // Decoder processes at once.
    static constexpr int kConcurrentDecodes = 3;

    struct Options
    {
        PictureLimits limits;
        DecoderProcessLimits process;
        QString program = PictureDecoderProgram(); // tests start decoders of their own
        QStringList testArguments;
        qint64 maxBytes = kMaxBytes;
    };

    enum class State
    {
        Missing, // no such file (yet): nothing to draw
        Pending, // being decoded
        Ready,   // image holds the picture
        Refused, // not an accepted picture, too large, or its decoder failed: draw a placeholder
    };
    struct Lookup
    {
        State state = State::Missing;
        QImage image;
    };

    // The process's cache, owned by the application object. GUI thread only.
    static WBPictureCache& Instance();

    explicit WBPictureCache(QObject* parent = nullptr, const PictureLimits& limits = PictureLimits());
    WBPictureCache(QObject* parent, Options options);
    ~WBPictureCache() override;
    WBPictureCache(const WBPictureCache&) = delete;
    WBPictureCache& operator=(const WBPictureCache&) = delete;

    // GUI thread. The picture of the file at path as far as it is decoded; a decode is started
    // when none is under way for the file as it is now, or the picture held is smaller than shown
    // (device pixels; invalid: as large as the limits allow). repaint (may be null) is updated
    // once the decode ends.
    Lookup Find(const QString& path, QWidget* repaint, QSize shown = QSize());

    // For tests: blocks until no decode is under way and their results are stored.
    void WaitForDecodes();
    // For tests: the decodes started so far.
    quint64 DecodesStarted() const;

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
        QSize decodedFor;       // the shown size the image was decoded for
        bool decoding = false;      // a decode for this stamp is under way
        bool enlargeFailed = false; // a decode at a larger size failed: not tried again
        quint64 lastUse = 0;
        quint64 lastPaint = 0;  // the paint (m_paint) that last asked for it
        QList<QPointer<QWidget>> waiting;
    };

    // Under m_lock: whether the image held shows at shown without losing detail.
    static bool Serves(const Entry& entry, QSize shown);
    void Decode(const QString& path, const Stamp& stamp, QSize shown, quint64 paint);
    // Worker thread: stores the result when the file is still as it was decoded.
    void Store(const QString& path, const Stamp& stamp, QSize shown, quint64 paint, DecodedPicture picture);
    // GUI thread: repaints the widgets that wait for the file and logs a refusal.
    void Deliver(const QString& path, const Stamp& stamp, const QString& refusal);
    // Under m_lock: drops the least recently used entries above the bounds, none that the paint
    // numbered keep (or a later one) asked for; the bytes only when bytes is set. Answers whether
    // the bytes are still above twice their bound.
    bool Trim(quint64 keep, bool bytes);
    // GUI thread, under m_lock: the lookups until control returns to the event loop are one paint.
    void MarkPaint();

    const Options m_options;
    QThreadPool m_pool;
    mutable std::mutex m_lock;
    QHash<QString, Entry> m_entries; // under m_lock
    qint64 m_bytes = 0;              // under m_lock: decoded bytes held
    quint64 m_uses = 0;              // under m_lock
    quint64 m_paint = 1;             // under m_lock
    bool m_paintMarked = false;      // under m_lock: the paint's end is queued
    quint64 m_decodes = 0;           // under m_lock
    std::atomic<bool> m_closing{false}; // ends the decoders under way
};

} // namespace whiteboard
