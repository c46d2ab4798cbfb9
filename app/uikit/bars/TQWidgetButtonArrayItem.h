// A tab of the button-array bar. The bar numbers it (itemID) and is its delegate; the owner's
// key and kind of content ride along. Subclasses draw the tab, report clicks and close requests
// to the delegate, and fill the hooks the bar calls when the tab gains or loses the selection.
#pragma once

#include "platform/ui/WeakDelegate.h"

#include <QWidget>

class TQWidgetButtonArrayItem;

class TQWidghtButtonArrayItemDelegate
{
public:
    virtual ~TQWidghtButtonArrayItemDelegate() = default;
    virtual bool onItemClicked(TQWidgetButtonArrayItem* item) = 0;
    virtual bool onItemClosed(TQWidgetButtonArrayItem* item) = 0;
};

class TQWidgetButtonArrayItem : public QWidget
{
public:
    // Loaded from a layout file.
    explicit TQWidgetButtonArrayItem(QWidget* parent = nullptr) : QWidget(parent) {}
    // Created in code at a y-up frame in its parent.
    TQWidgetButtonArrayItem(const QRectF& frame, QWidget* parent);

    // The item has become the selected one / has stopped being it; empty here.
    virtual void onChangedState() {}
    virtual void onNormalState() {}
    // A value broadcast by the bar's loopOperateItems; empty here.
    virtual void customOperate(quint64) {}

    qint64 itemID() const { return m_itemID; }
    void setItemID(qint64 id) { m_itemID = id; }
    qint64 userData() const { return m_userData; }
    void setUserData(qint64 data) { m_userData = data; }
    qint64 dataType() const { return m_dataType; }
    void setDataType(qint64 type) { m_dataType = type; }
    // Stored for the subclass.
    bool enable() const { return m_enable; }
    void setEnable(bool enable) { m_enable = enable; }
    // Stored; nothing sets or reads it yet.
    bool isAllwaysShow() const { return m_allwaysShow; }
    void setIsAllwaysShow(bool always) { m_allwaysShow = always; }

    // Not owned (the bar, once added); the reference empties when the delegate (a QObject) goes.
    TQWidghtButtonArrayItemDelegate* delegate_Item() const { return m_delegate.Get(); }
    void setDelegate_Item(TQWidghtButtonArrayItemDelegate* delegate) { m_delegate.Set(delegate); }

private:
    qint64 m_itemID = 0;
    qint64 m_userData = 0;
    qint64 m_dataType = 0;
    bool m_enable = true;
    bool m_allwaysShow = false;
    platform::ui::WeakDelegate<TQWidghtButtonArrayItemDelegate> m_delegate;
};
