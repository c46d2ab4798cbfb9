// The data area's tab bar: a row of tabs of which one is selected. When the row is wider than
// the bar, the tabs that do not fit are hidden, keeping the selected one visible and giving the
// room to its right first, then to its left. Clicks and close requests from the tabs are offered
// to the delegate, which may refuse them, and reported to it afterwards; without a delegate every
// such request is refused.
#pragma once

#include "uikit/bars/BarPaddings.h"
#include "uikit/bars/TQWidgetButtonArrayItem.h"

#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <limits>
#include <memory>

class TQWidghtButtonArrayBarDelegate
{
public:
    virtual ~TQWidghtButtonArrayBarDelegate() = default;
    // YES lets the selection change.
    virtual bool onTabItemWillChanged(TQWidgetButtonArrayItem* item) = 0;
    // The new selection's id and the previous one's (0 when there was none).
    virtual void onTabItemDidChanged(qint64 itemID, qint64 changedItemID) = 0;
    // YES lets the tab close.
    virtual bool onTabItemWillClosed(TQWidgetButtonArrayItem* item) = 0;
    virtual void onTabItemDidClosed(qint64 itemID) = 0;
};

class TQWidgetButtonArrayBar : public QWidget,
                               public BarPaddings,
                               public TQWidghtButtonArrayItemDelegate
{
public:
    // What selectIndex answers when nothing is selected.
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();

    // How much room a layout has gained, for the hiding and revealing of one tab.
    enum LayoutMode
    {
        kNoChange = 0,
        kMoreRoom = 1,
        kLessRoom = 2,
    };

    // Loaded from a layout file.
    explicit TQWidgetButtonArrayBar(QWidget* parent = nullptr);
    // Created in code at a y-up frame in its parent.
    TQWidgetButtonArrayBar(const QRectF& frame, QWidget* parent);

    // Places the tab after the last visible one, numbers it and appends it, hidden when it would
    // reach the right edge. Selects nothing, lays nothing out. NO when it is already on the bar.
    bool addButtonItem(TQWidgetButtonArrayItem* item);
    // Drop the first tab with that id / key (it stays a hidden child for its owner to delete);
    // when it was selected, or nothing was, the tab before it (or the new first) is selected.
    void removeButtonItemByID(qint64 id);
    void removeButtonItemByUserData(qint64 key);
    // Selects the tab, shows it, lays out and tells the delegate, also when it already was the
    // selection. The delegate is not asked first. NO for a null tab.
    bool changeButtonItem(TQWidgetButtonArrayItem* item);
    bool changeButtonItemByID(qint64 id);
    bool changeButtonItemByUserData(qint64 key);
    // The tab just before / after the selected one, hidden or not; none at the ends or without
    // a selection on the bar.
    TQWidgetButtonArrayItem* canChangeLeft() const;
    TQWidgetButtonArrayItem* canChangeRight() const;
    bool changeLeftItem();
    bool changeRightItem();

    // From the tabs. A click on the selected tab answers NO; any other answers YES, whether or
    // not the delegate let the selection change. A close answers the delegate's verdict.
    bool onItemClicked(TQWidgetButtonArrayItem* item) override;
    bool onItemClosed(TQWidgetButtonArrayItem* item) override;

    // The selection; none once its tab was deleted.
    TQWidgetButtonArrayItem* getSelectItem() const { return m_selectItem; }
    TQWidgetButtonArrayItem* getLastItem() const;
    int getItemsCount() const { return static_cast<int>(m_items.size()); }
    qint64 selectIndex() const;
    qint64 selectedItemType() const;
    void setEnable(bool enable);
    void loopOperateItems(quint64 value);
    // Appends to list one new block per tab in order, hidden tabs included (pos the index modulo
    // 256, dataType and dataID from the tab's dataType and userData, userData left 0) and answers
    // the selected tab's pos, 0 when there is none. Block is the bridge's DataBlockObj; the kit
    // makes the blocks without linking the bridge.
    template <class Block>
    quint64 getTabAreaDataBlockListAndSelectItemPos(QList<std::shared_ptr<Block>>* list) const;
    quint64 getAllItemWidht() const;
    qint64 getAllShowingItemWidth() const;
    // -1 leaves a value as it is; nothing happens when no value changes.
    void reloadLayout(qint64 left, qint64 top, qint64 right, qint64 bottom, qint64 space);
    // Hides or reveals tabs around the selection and places the visible ones.
    void reloadUI(int mode);

    // Applies the y-up frame, then lays out for less room when narrower, more when wider.
    void setFrame(const QRectF& frame);

    const QList<TQWidgetButtonArrayItem*>& array_Items() const { return m_items; }
    quint64 int_ItemID() const { return m_lastItemID; }

    // Not owned; the reference empties when the delegate (a QObject) goes.
    TQWidghtButtonArrayBarDelegate* delegate_TabBar() const { return m_delegate.Get(); }
    void setDelegate_TabBar(TQWidghtButtonArrayBarDelegate* delegate) { m_delegate.Set(delegate); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    template <class Field> void RemoveWhere(qint64 value, Field field);
    template <class Field> bool ChangeWhere(qint64 value, Field field);
    // Lays out for the change from the width the bar last had.
    void FollowWidth();
    // start plus, for each visible tab of the range (the selection counts even when hidden), its
    // width (the running sum truncated) and the space.
    qint64 VisibleWidth(qsizetype from, qsizetype to, qint64 start) const;
    void VisibilityAround(TQWidgetButtonArrayItem& selected, qsizetype index);

    QList<TQWidgetButtonArrayItem*> m_items;
    QPointer<TQWidgetButtonArrayItem> m_selectItem;
    quint64 m_lastItemID = 0;
    platform::ui::WeakDelegate<TQWidghtButtonArrayBarDelegate> m_delegate;
    // The whole width the bar was last laid out or framed at.
    qint64 m_knownWidth = -1;
    bool m_inSetFrame = false;
};

template <class Block>
quint64 TQWidgetButtonArrayBar::getTabAreaDataBlockListAndSelectItemPos(
    QList<std::shared_ptr<Block>>* list) const
{
    quint64 selectedPos = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i)
    {
        const TQWidgetButtonArrayItem* item = m_items[i];
        auto block = std::make_shared<Block>();
        block->pos = static_cast<quint8>(i);
        block->dataType = static_cast<qint32>(item->dataType());
        block->dataID = static_cast<quint64>(item->userData());
        if (list)
            list->append(block);
        // Ids start at 1, so no tab matches when nothing is selected.
        if (m_selectItem && item->itemID() == m_selectItem->itemID())
            selectedPos = block->pos;
    }
    return selectedPos;
}
