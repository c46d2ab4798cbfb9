// What a video tile tells its owner, the video area: the mouse gestures on the tile, with points
// in the window's coordinates (origin bottom-left). The tile also asks its owner which tile is
// the single-video tile and which grid tile that one came from; an owner without a single-video
// view keeps the answers below.
#pragma once

#include <QPointF>

class TQViewVideoItem;

class TQViewVideoItemDelegate
{
public:
    virtual void onVideoItemBeginDrag(TQViewVideoItem* item, const QPointF& pt) = 0;
    virtual void onVideoItemDragIng(const QPointF& pt) = 0;
    virtual void onVideoItemEndDrag(TQViewVideoItem* item, const QPointF& pt) = 0;
    virtual void onDoubleClicked(TQViewVideoItem* item) = 0;
    virtual void onMenuPopup(TQViewVideoItem* item, const QPointF& menuOrigin) = 0;

    // view_SinglVideoWidget of the video area.
    virtual TQViewVideoItem* singleVideoItem() { return nullptr; }
    // The grid tile showing the same user and media as the single-video tile, or none.
    virtual TQViewVideoItem* theOriginVideoItem() { return nullptr; }

protected:
    ~TQViewVideoItemDelegate() = default;
};
