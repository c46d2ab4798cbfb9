// What a whiteboard tab knows of its board apart from its widgets: the board id, the page size
// and count, the zoom it was opened with, the current page, each page's shapes in drawing order,
// and the last background colour and indicator the room sent. The whiteboard controller makes it
// and files it on the core's thread the moment a board is initialised, so that every later event
// of the board lands here in the order the core sent it, whether or not the tab's widgets exist
// yet; the tab reads it when it draws. Every member may be used from any thread.
#pragma once

#include "whiteboard/shapes/WBShapes.h"

#include <QColor>
#include <QMap>
#include <QPointF>
#include <QSizeF>

#include <atomic>
#include <mutex>
#include <optional>

namespace whiteboard {

class WBBoardModel
{
public:
    WBBoardModel(quint32 wbID, const QSizeF& pageSize, int pageCount, int curPage, int zoom);
    WBBoardModel(const WBBoardModel&) = delete;
    WBBoardModel& operator=(const WBBoardModel&) = delete;

    quint32 nID() const { return m_id; }
    QSizeF cgPageSize() const { return m_pageSize; }
    int nPageCount() const { return m_pageCount; }
    int nZoom() const { return m_zoom; }

    int nCurPage() const;
    void setNCurPage(int page);

    // A shape from the room: its older version (same id) leaves the page's list, and it goes to
    // the end, or to the front when it is the page's document picture (z-index 0). True when the
    // page is the current one.
    bool onDraw(const std::shared_ptr<WBGraphicsObj>& shape, int page);
    // The first shape of that id leaves the page's list. True when the page is the current one.
    bool onDelete(quint32 objectID, int page);
    // The user's own edits: a new shape goes to the end; a changed one takes the place of the
    // first shape of its id; a removal takes the first shape of the id.
    void append(int page, const std::shared_ptr<WBGraphicsObj>& shape);
    void replace(int page, const std::shared_ptr<WBGraphicsObj>& shape);
    void remove(int page, quint32 objectID);
    // A copy of the page's list (empty when the page has none).
    WBShapeList pageList(int page) const;
    bool hasPageList(int page) const;

    // One redraw asked of the main thread at a time: true when none was pending, and it is now.
    bool markDrawPending() { return !m_drawPending.exchange(true); }
    void clearDrawPending() { m_drawPending = false; }

    // The last background colour and indicator the room sent, kept for a page view that does
    // not exist yet.
    void setBackground(const QColor& color);
    std::optional<QColor> background() const;
    void setIndicator(const QPointF& point);
    std::optional<QPointF> indicator() const;

private:
    const quint32 m_id;
    const QSizeF m_pageSize;
    const int m_pageCount;
    const int m_zoom;

    mutable std::mutex m_lock;
    int m_curPage;
    QMap<qint64, WBShapeList> m_pages; // WBGraphicObjsMap
    std::optional<QColor> m_background;
    std::optional<QPointF> m_indicator;
    std::atomic<bool> m_drawPending{false};
};

} // namespace whiteboard
