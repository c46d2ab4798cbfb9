// The button-array (tab) bar.
#include "uikit/bars/TQWidgetButtonArrayBar.h"

#include "platform/ui/Geometry.h"

#include <QChildEvent>

#include <cmath>

namespace {

// Keeps a list of tabs with one selection among them, hides the tabs that do not fit and places
// the rest in a row. A selection made in code goes through changeButtonItem, which lays the row
// out with reloadUI; a click changes the selection once the delegate agrees, and lays nothing out.
// Width changes from setFrame and from resize events meet in FollowWidth, which compares them with
// the last known width before calling reloadUI. The delegate is told of a change only after the
// bar's own state is settled.
qint64 Trunc(qreal value)
{
    return static_cast<qint64>(std::trunc(value));
}

} // namespace

TQWidgetButtonArrayBar::TQWidgetButtonArrayBar(QWidget* parent)
    : QWidget(parent), BarPaddings(0, 0, 0, 0, 0), m_knownWidth(width())
{
}

TQWidgetButtonArrayBar::TQWidgetButtonArrayBar(const QRectF& frame, QWidget* parent)
    : QWidget(parent), BarPaddings(0, 0, 0, 0, 0)
{
    platform::ui::SetFrame(*this, frame);
    // Recorded after the frame is set, so a resize event that comes later with this same width
    // lays nothing out.
    m_knownWidth = width();
}

bool TQWidgetButtonArrayBar::addButtonItem(TQWidgetButtonArrayItem* item)
{
    if (!item || m_items.contains(item))
        return false;
    qreal x = m_paddingLeft;
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it)
    {
        // isHidden tells whether the tab itself was hidden, not whether it is on screen, so tabs
        // line up properly even before the bar is shown. With the last one at 4, 80 wide, and a
        // space of 2, the new tab goes to 86.
        if (!(*it)->isHidden())
        {
            const QRectF last = platform::ui::Frame(**it);
            x = last.x() + last.width() + m_spaceWidth;
            break;
        }
    }
    // A change of parent hides the tab, and a bar it came from drops it in childEvent. The
    // setVisible below settles whether it shows here.
    if (item->parentWidget() != this)
        item->setParent(this);
    const qreal itemWidth = item->width();
    platform::ui::SetFrame(
        *item, QRectF(x, m_paddingBottom, itemWidth, height() - m_paddingBottom - m_paddingTop));
    item->setDelegate_Item(this);
    // Counted up before use, so ids start at 1 and 0 can mean that there was no previous
    // selection. Ids of removed tabs are not given out again.
    ++m_lastItemID;
    item->setItemID(static_cast<qint64>(m_lastItemID));
    m_items.append(item);
    item->setVisible(x + itemWidth < width());
    return true;
}

template <class Field> void TQWidgetButtonArrayBar::RemoveWhere(qint64 value, Field field)
{
    // Having no selection counts as removing the selected tab, so the bar picks a neighbour then
    // too.
    const bool wasSelected = !m_selectItem || field(*m_selectItem) == value;
    qsizetype index = 0;
    while (index < m_items.size() && field(*m_items[index]) != value)
        ++index;
    if (index == m_items.size())
        return;
    TQWidgetButtonArrayItem* removed = m_items.takeAt(index);
    // Its view stays with the bar, hidden, until the owner deletes it; the selection may still
    // name it.
    removed->hide();
    if (m_items.isEmpty())
        return;
    if (!wasSelected)
    {
        // The removed tab left room, so a hidden one may come back.
        reloadUI(kMoreRoom);
        return;
    }
    // The index now refers to the shortened list. Removing C from A, B, C, D selects B; removing A
    // selects B, the new first.
    changeButtonItem(m_items[index == 0 ? 0 : index - 1]);
}

void TQWidgetButtonArrayBar::removeButtonItemByID(qint64 id)
{
    RemoveWhere(id, [](const TQWidgetButtonArrayItem& item) { return item.itemID(); });
}

void TQWidgetButtonArrayBar::removeButtonItemByUserData(qint64 key)
{
    RemoveWhere(key, [](const TQWidgetButtonArrayItem& item) { return item.userData(); });
}

bool TQWidgetButtonArrayBar::changeButtonItem(TQWidgetButtonArrayItem* item)
{
    if (!item)
        return false;
    TQWidgetButtonArrayItem* previous = m_selectItem;
    const qint64 previousID = previous ? previous->itemID() : 0;
    // Choosing the selected tab again skips the state changes, but still lays out and tells the
    // delegate.
    if (item != previous)
    {
        if (previous)
            previous->onNormalState();
        m_selectItem = item;
        item->onChangedState();
    }
    // Shown ahead of the layout, which hides it again if the tab and the two paddings are wider
    // than the bar.
    if (item->isHidden())
        item->show();
    reloadUI(kLessRoom);
    if (TQWidghtButtonArrayBarDelegate* delegate = m_delegate.Get())
        delegate->onTabItemDidChanged(item->itemID(), previousID);
    return true;
}

template <class Field> bool TQWidgetButtonArrayBar::ChangeWhere(qint64 value, Field field)
{
    // Returns straight from the match, as the delegate told by changeButtonItem may alter the list
    // this loop walks.
    for (TQWidgetButtonArrayItem* item : m_items)
    {
        if (field(*item) == value)
            return changeButtonItem(item);
    }
    return false;
}

bool TQWidgetButtonArrayBar::changeButtonItemByID(qint64 id)
{
    return ChangeWhere(id, [](const TQWidgetButtonArrayItem& item) { return item.itemID(); });
}

bool TQWidgetButtonArrayBar::changeButtonItemByUserData(qint64 key)
{
    return ChangeWhere(key, [](const TQWidgetButtonArrayItem& item) { return item.userData(); });
}

TQWidgetButtonArrayItem* TQWidgetButtonArrayBar::canChangeLeft() const
{
    // The index is -1 without a selection, and also when the selected tab was removed from the
    // list but not deleted.
    const qsizetype index = m_selectItem ? m_items.indexOf(m_selectItem.data()) : -1;
    return index > 0 ? m_items[index - 1] : nullptr;
}

TQWidgetButtonArrayItem* TQWidgetButtonArrayBar::canChangeRight() const
{
    const qsizetype index = m_selectItem ? m_items.indexOf(m_selectItem.data()) : -1;
    // The first test matters: an index of -1 would otherwise pass the second and answer the first
    // tab.
    return index >= 0 && index + 1 < m_items.size() ? m_items[index + 1] : nullptr;
}

bool TQWidgetButtonArrayBar::changeLeftItem()
{
    TQWidgetButtonArrayItem* neighbour = canChangeLeft();
    return neighbour && changeButtonItem(neighbour);
}

bool TQWidgetButtonArrayBar::changeRightItem()
{
    TQWidgetButtonArrayItem* neighbour = canChangeRight();
    return neighbour && changeButtonItem(neighbour);
}

bool TQWidgetButtonArrayBar::onItemClicked(TQWidgetButtonArrayItem* item)
{
    if (item == m_selectItem)
        return false;
    TQWidghtButtonArrayBarDelegate* delegate = m_delegate.Get();
    // The delegate may delete the tab while it is being asked, so the pointer is checked again
    // before use.
    const QPointer<TQWidgetButtonArrayItem> clicked(item);
    if (delegate && delegate->onTabItemWillChanged(item) && clicked)
    {
        // Read after the question, since the delegate may have moved the selection meanwhile.
        TQWidgetButtonArrayItem* previous = m_selectItem;
        const qint64 previousID = previous ? previous->itemID() : 0;
        if (previous)
            previous->onNormalState();
        item->onChangedState();
        m_selectItem = item;
        // Fetched afresh, as the delegate may have gone since it was asked.
        if (TQWidghtButtonArrayBarDelegate* told = m_delegate.Get())
            told->onTabItemDidChanged(item->itemID(), previousID);
    }
    // Also when the delegate refused: the click was taken.
    return true;
}

bool TQWidgetButtonArrayBar::onItemClosed(TQWidgetButtonArrayItem* item)
{
    TQWidghtButtonArrayBarDelegate* delegate = m_delegate.Get();
    const QPointer<TQWidgetButtonArrayItem> closing(item);
    if (!item || !delegate || !delegate->onTabItemWillClosed(item) || !closing)
        return false;
    // Only the id is kept past the removal. If the closed tab was the selected one, the removal
    // selects a neighbour, so the delegate hears onTabItemDidChanged before onTabItemDidClosed and
    // may delete the tab there.
    const qint64 id = item->itemID();
    removeButtonItemByID(id);
    if (TQWidghtButtonArrayBarDelegate* told = m_delegate.Get())
        told->onTabItemDidClosed(id);
    return true;
}

TQWidgetButtonArrayItem* TQWidgetButtonArrayBar::getLastItem() const
{
    return m_items.isEmpty() ? nullptr : m_items.last();
}

qint64 TQWidgetButtonArrayBar::selectIndex() const
{
    const qsizetype index = m_selectItem ? m_items.indexOf(m_selectItem.data()) : -1;
    return index < 0 ? kNotFound : index;
}

qint64 TQWidgetButtonArrayBar::selectedItemType() const
{
    return m_selectItem ? m_selectItem->dataType() : 0;
}

void TQWidgetButtonArrayBar::setEnable(bool enable)
{
    for (TQWidgetButtonArrayItem* item : m_items)
        item->setEnable(enable);
}

void TQWidgetButtonArrayBar::loopOperateItems(quint64 value)
{
    for (TQWidgetButtonArrayItem* item : m_items)
        item->customOperate(value);
}

qint64 TQWidgetButtonArrayBar::VisibleWidth(qsizetype from, qsizetype to, qint64 start) const
{
    qint64 sum = start;
    for (qsizetype i = from; i < to; ++i)
    {
        const TQWidgetButtonArrayItem* item = m_items[i];
        if (item->isHidden() && item != m_selectItem)
            continue;
        // The space follows each counted tab, the last too: from a start of 4, widths 80 and 60
        // with a space of 2 give 148.
        sum = Trunc(sum + item->width()) + m_spaceWidth;
    }
    return sum;
}

quint64 TQWidgetButtonArrayBar::getAllItemWidht() const
{
    // Hidden tabs count here, unlike in getAllShowingItemWidth.
    qint64 sum = m_paddingLeft;
    for (const TQWidgetButtonArrayItem* item : m_items)
        sum = Trunc(sum + item->width()) + m_spaceWidth;
    return static_cast<quint64>(sum + m_paddingRight);
}

qint64 TQWidgetButtonArrayBar::getAllShowingItemWidth() const
{
    return VisibleWidth(0, m_items.size(), m_paddingLeft) + m_paddingRight;
}

void TQWidgetButtonArrayBar::reloadLayout(qint64 left, qint64 top, qint64 right, qint64 bottom,
                                          qint64 space)
{
    const auto changes = [](qint64 given, qint64 current)
    { return given != -1 && given != current; };
    if (!changes(left, m_paddingLeft) && !changes(top, m_paddingTop) &&
        !changes(right, m_paddingRight) && !changes(bottom, m_paddingBottom) &&
        !changes(space, m_spaceWidth))
        return;
    // Worked out before store overwrites the old spacing. A change of paddings alone keeps
    // kNoChange, which skips the single-tab steps of reloadUI but not the fitting after them.
    int mode = kNoChange;
    if (changes(space, m_spaceWidth))
        mode = space < m_spaceWidth ? kLessRoom : kMoreRoom;
    const auto store = [](qint64 given, qint64& field)
    {
        if (given != -1)
            field = given;
    };
    store(left, m_paddingLeft);
    store(top, m_paddingTop);
    store(right, m_paddingRight);
    store(bottom, m_paddingBottom);
    store(space, m_spaceWidth);
    reloadUI(mode);
}

void TQWidgetButtonArrayBar::reloadUI(int mode)
{
    TQWidgetButtonArrayItem* selected = m_selectItem;
    // Without a selection on the bar no tab is hidden or revealed; the visible ones are just
    // placed again.
    const qsizetype index = selected ? m_items.indexOf(selected) : -1;
    if (index >= 0)
    {
        // Zero for a first tab, so that the padding alone does not pass for tabs to hide on the
        // left.
        const qint64 left = index == 0 ? 0 : VisibleWidth(0, index, m_paddingLeft);
        const qint64 right = VisibleWidth(index + 1, m_items.size(), m_paddingRight);
        const qreal selectedWidth = selected->width();
        const qreal barWidth = width();
        if (mode == kMoreRoom && barWidth > Trunc(left + right + selectedWidth) + m_spaceWidth)
        {
            // At most one tab is revealed: the hidden one farthest right, or, if that side has
            // none, the one farthest left.
            TQWidgetButtonArrayItem* reveal = nullptr;
            for (qsizetype i = m_items.size() - 1; i > index && !reveal; --i)
                reveal = m_items[i]->isHidden() ? m_items[i] : nullptr;
            for (qsizetype i = 0; i < index && !reveal; ++i)
                reveal = m_items[i]->isHidden() ? m_items[i] : nullptr;
            if (reveal)
                reveal->show();
        }
        if (mode == kLessRoom && left + right + selectedWidth + m_spaceWidth > barWidth)
        {
            // At most one tab is hidden, starting from the end farthest from the selection.
            TQWidgetButtonArrayItem* hide = nullptr;
            if (left != 0)
            {
                for (qsizetype i = 0; i < index && !hide; ++i)
                    hide = m_items[i]->isHidden() ? nullptr : m_items[i];
            }
            else if (right != 0)
            {
                for (qsizetype i = m_items.size() - 1; i > index && !hide; --i)
                    hide = m_items[i]->isHidden() ? nullptr : m_items[i];
            }
            if (hide)
                hide->hide();
        }
        // Decides every other tab afresh, so the steps above have a lasting effect only when the
        // selected tab alone does not fit and this returns early.
        VisibilityAround(*selected, index);
    }

    // Hidden tabs take no room, so the row closes up. Each tab keeps its own size.
    qint64 x = m_paddingLeft;
    for (TQWidgetButtonArrayItem* item : m_items)
    {
        if (item->isHidden())
            continue;
        platform::ui::SetFrame(*item, QRectF(QPointF(x, m_paddingTop), QSizeF(item->size())));
        x = Trunc(x + item->width()) + m_spaceWidth;
    }
}

void TQWidgetButtonArrayBar::VisibilityAround(TQWidgetButtonArrayItem& selected, qsizetype index)
{
    const qint64 barWidth = Trunc(width());
    // The selected tab and both paddings are counted first, so the other tabs share what is left.
    qint64 used = m_paddingLeft + Trunc(selected.width()) + m_paddingRight;
    if (used > barWidth)
    {
        selected.hide();
        return;
    }
    // The right side first, then the left from the nearest: the left gets what the right left,
    // and nothing once a tab on the right did not fit.
    bool overflow = false;
    // In a bar of 200 with paddings of 4, a space of 2 and a selected tab of 60, used starts at
    // 68. A tab of 80 makes it 150 and shows; the next, of 60, makes it 212 and is hidden, as are
    // all visited after it, however narrow.
    const auto visit = [&](TQWidgetButtonArrayItem* item)
    {
        if (!overflow)
        {
            used = Trunc(used + item->width()) + m_spaceWidth;
            overflow = used > barWidth;
        }
        item->setVisible(!overflow);
    };
    for (qsizetype i = index + 1; i < m_items.size(); ++i)
        visit(m_items[i]);
    for (qsizetype i = index - 1; i >= 0; --i)
        visit(m_items[i]);
}

void TQWidgetButtonArrayBar::setFrame(const QRectF& frame)
{
    // Keeps resizeEvent from laying out as well, so the row is laid out once. FollowWidth is
    // called directly because Qt holds back the resize event of a widget not yet shown.
    m_inSetFrame = true;
    platform::ui::SetFrame(*this, frame);
    m_inSetFrame = false;
    FollowWidth();
}

void TQWidgetButtonArrayBar::FollowWidth()
{
    const qint64 now = width();
    const qint64 before = m_knownWidth;
    // A change of height alone leaves the width equal, and nothing is laid out.
    m_knownWidth = now;
    if (now < before)
        reloadUI(kLessRoom);
    else if (now > before)
        reloadUI(kMoreRoom);
}

void TQWidgetButtonArrayBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_inSetFrame)
        FollowWidth();
}

// Compares addresses only, because a tab being destroyed is no more than a QObject by the time
// this event comes. No layout or new selection follows.
void TQWidgetButtonArrayBar::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // A tab deleted (or taken elsewhere) while on the bar leaves the list rather than dangle in it.
    if (event->removed())
        m_items.removeIf([child = event->child()](TQWidgetButtonArrayItem* item)
                         { return static_cast<QObject*>(item) == child; });
}
