/*
 * Keeps one shape list per page behind a single mutex, so a reader on one thread never sees a list
 * half changed by another. The room's events go through onDraw and onDelete, which also answer
 * whether the shown page needs a redraw; the user's own edits go through append, replace and
 * remove. The mutex is not recursive, so a member holding it must not call another that locks.
 */
#include "whiteboard/views/WBBoardModel.h"

namespace whiteboard {

namespace {

// Call it with m_lock held. Null entries are skipped, because append stores the pointer it is
// given without a check.
qsizetype IndexOf(const WBShapeList& list, quint32 objectID)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->m_id == objectID)
            return i;
    return -1;
}

} // namespace

WBBoardModel::WBBoardModel(quint32 wbID, const QSizeF& pageSize, int pageCount, int curPage, int zoom)
    : m_id(wbID), m_pageSize(pageSize), m_pageCount(pageCount), m_zoom(zoom), m_curPage(curPage)
{
}

int WBBoardModel::nCurPage() const
{
    const std::lock_guard hold(m_lock);
    return m_curPage;
}

void WBBoardModel::setNCurPage(int page)
{
    const std::lock_guard hold(m_lock);
    m_curPage = page;
}

// A null shape changes no list, but the answer is still worked out, so page -1 or the current page
// asks for a redraw all the same.
bool WBBoardModel::onDraw(const std::shared_ptr<WBGraphicsObj>& shape, int page)
{
    const std::lock_guard hold(m_lock);
    if (shape)
    {
        auto found = m_pages.find(page);
        if (found == m_pages.end())
        {
            m_pages.insert(page, WBShapeList{shape});
        }
        else
        {
            // Taking the older version out first keeps its id from appearing twice. With ids 5, 7,
            // 9 a new 7 gives 5, 9, 7, or 7, 5, 9 when its z-index is 0.
            const qsizetype older = IndexOf(*found, shape->m_id);
            if (older >= 0)
                found->removeAt(older);
            if (shape->m_zIndex == 0)
                found->prepend(shape);
            else
                found->append(shape);
        }
    }
    return page == -1 || page == m_curPage;
}

bool WBBoardModel::onDelete(quint32 objectID, int page)
{
    const std::lock_guard hold(m_lock);
    auto found = m_pages.find(page);
    if (found != m_pages.end())
    {
        const qsizetype index = IndexOf(*found, objectID);
        if (index >= 0)
            found->removeAt(index);
    }
    // The answer depends on the page alone, not on whether a shape was found.
    return page == -1 || page == m_curPage;
}

void WBBoardModel::append(int page, const std::shared_ptr<WBGraphicsObj>& shape)
{
    const std::lock_guard hold(m_lock);
    // The subscript creates the page's list when there is none, so hasPageList is true from then
    // on.
    m_pages[page].append(shape);
}

void WBBoardModel::replace(int page, const std::shared_ptr<WBGraphicsObj>& shape)
{
    if (!shape)
        return;
    const std::lock_guard hold(m_lock);
    auto found = m_pages.find(page);
    if (found == m_pages.end())
        return;
    // The changed shape keeps its place in the drawing order. An id that has left the list
    // meanwhile is not brought back.
    const qsizetype index = IndexOf(*found, shape->m_id);
    if (index >= 0)
        (*found)[index] = shape;
}

void WBBoardModel::remove(int page, quint32 objectID)
{
    // onDelete takes the lock itself; locking here as well would deadlock.
    onDelete(objectID, page);
}

WBShapeList WBBoardModel::pageList(int page) const
{
    // A list of its own, not one sharing the stored list's buffer: the stored list changes on
    // the core's thread while the copy is drawn on the main thread.
    const std::lock_guard hold(m_lock);
    // Only the pointers are copied: the shapes themselves are still shared with the stored list.
    WBShapeList copy;
    const auto found = m_pages.constFind(page);
    if (found != m_pages.cend())
    {
        copy.reserve(found->size());
        for (const std::shared_ptr<WBGraphicsObj>& shape : *found)
            copy.append(shape);
    }
    return copy;
}

bool WBBoardModel::hasPageList(int page) const
{
    const std::lock_guard hold(m_lock);
    // A list that deletions have emptied still counts, since onDelete leaves it in the map.
    return m_pages.contains(page);
}

void WBBoardModel::setBackground(const QColor& color)
{
    const std::lock_guard hold(m_lock);
    m_background = color;
}

std::optional<QColor> WBBoardModel::background() const
{
    const std::lock_guard hold(m_lock);
    return m_background;
}

void WBBoardModel::setIndicator(const QPointF& point)
{
    const std::lock_guard hold(m_lock);
    m_indicator = point;
}

std::optional<QPointF> WBBoardModel::indicator() const
{
    const std::lock_guard hold(m_lock);
    return m_indicator;
}

} // namespace whiteboard
