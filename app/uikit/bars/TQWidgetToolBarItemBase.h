// What a tool bar holds: the item base with its enable flag, and the gap, fixed or stretching.
// The button (TQWidgetToolBarItem) is a gap with pictures, a caption and a badge.
#pragma once

#include <QSizeF>
#include <QWidget>

class TQWidgetToolBarItemBase : public QWidget
{
public:
    explicit TQWidgetToolBarItemBase(QWidget* parent = nullptr) : QWidget(parent) {}

    bool enable() const { return m_enable; }
    virtual void setEnable(bool enable) { m_enable = enable; }

private:
    bool m_enable = false;
};

class TQWidgetToolBarSpaceItem : public TQWidgetToolBarItemBase
{
public:
    explicit TQWidgetToolBarSpaceItem(QWidget* parent = nullptr) : TQWidgetToolBarItemBase(parent)
    {
    }

    // A stretching gap takes the bar's stretch width at every layout.
    bool bFliex() const { return m_fliex; }
    void setBFliex(bool fliex) { m_fliex = fliex; }
    // Kept for the owner; the layout does not look at it.
    const QSizeF& realSize() const { return m_realSize; }
    void setRealSize(const QSizeF& size) { m_realSize = size; }

private:
    bool m_fliex = false;
    QSizeF m_realSize;
};
