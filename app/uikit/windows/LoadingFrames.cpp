// The busy indicators' turned pictures, drawn once and shared.
#include "uikit/windows/LoadingFrames.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <list>

namespace uikit {

namespace {

// Indicators come in a handful of pictures and sizes (the tiles', the login's, the room
// windows'); a resized window adds a set, and the oldest goes.
constexpr size_t kMaxSets = 8;

// The turned frames of one picture at one device size and ratio, keyed by whole degrees from 0 to
// 359.
struct FrameSet
{
    // QPixmap's cacheKey: copies of a pixmap share it, and altering the pixels changes it, so an
    // altered picture gets a new set.
    qint64 pictureKey;
    QSize deviceSize;
    qreal ratio;
    QHash<int, QPixmap> byAngle;
};

// Ordered by use, the latest at the front, so the back is the one to drop.
std::list<FrameSet>& Sets()
{
    static std::list<FrameSet> sets;
    return sets;
}

} // namespace

QPixmap TurnedPicture(const QPixmap& picture, qint64 angle)
{
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0)
        return {};
    QPixmap turned(picture.size());
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(picture.width() / 2.0, picture.height() / 2.0);
    // Moves the origin to the centre, turns, and moves it back; without this the picture would
    // turn about its top left corner.
    painter.translate(centre);
    painter.rotate(-static_cast<qreal>(angle % 360));
    painter.translate(-centre);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, picture);
    return turned;
}

QPixmap LoadingFrame(const QPixmap& picture, const QSize& deviceSize, qreal devicePixelRatio, qint64 angle)
{
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0 || deviceSize.isEmpty())
        return {};
    std::list<FrameSet>& sets = Sets();
    auto set = std::find_if(sets.begin(), sets.end(), [&](const FrameSet& candidate) {
        return candidate.pictureKey == picture.cacheKey() && candidate.deviceSize == deviceSize &&
               candidate.ratio == devicePixelRatio;
    });
    if (set == sets.end())
    {
        // Room is made before the insertion, so the list never exceeds kMaxSets.
        if (sets.size() >= kMaxSets)
            sets.pop_back();
        sets.push_front(FrameSet{picture.cacheKey(), deviceSize, devicePixelRatio, {}});
        set = sets.begin();
    }
    else if (set != sets.begin())
    {
        // Relinks the node at the front without copying its frames.
        sets.splice(sets.begin(), sets, set);
        set = sets.begin();
    }
    // The remainder keeps the sign of angle, so 360 is added before the second one: -30 becomes
    // 330, and 370 becomes 10.
    const int key = static_cast<int>(((angle % 360) + 360) % 360);
    if (const auto kept = set->byAngle.constFind(key); kept != set->byAngle.constEnd())
        return *kept;
    QPixmap frame(deviceSize);
    frame.fill(Qt::transparent);
    {
        // The scope ends the painter before the frame is marked, stored and returned.
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(QPoint(), deviceSize), TurnedPicture(picture, angle));
    }
    // Set after drawing, so that the target rectangle above counts device pixels: 64 by 64 at
    // ratio 2 then shows as 32 by 32.
    frame.setDevicePixelRatio(devicePixelRatio);
    set->byAngle.insert(key, frame);
    return frame;
}

int LoadingFramesKept()
{
    int kept = 0;
    for (const FrameSet& set : Sets())
        kept += static_cast<int>(set.byAngle.size());
    return kept;
}

} // namespace uikit
