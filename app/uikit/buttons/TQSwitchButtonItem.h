// One item of a switch: a picture per state (normal, hot, active) with a caption. It follows the
// pointer and activates itself on the mouse-down; the switch that made it is its delegate.
#pragma once

#include "platform/ui/WeakDelegate.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

class TQSwitchButtonItem;

class TQSwitchButtonItemDelegate
{
public:
    virtual ~TQSwitchButtonItemDelegate() = default;
    virtual void onItemChange(TQSwitchButtonItem* item) = 0;
};

class TQSwitchButtonItem : public QWidget
{
public:
    enum State
    {
        kNormal = 0,
        kHot = 1,
        kActive = 2,
    };

    // Made by the switch at a y-up frame in it.
    TQSwitchButtonItem(const QRectF& frame, QWidget* parent);

    int state() const { return m_state; }
    // Stores and redraws; 2 (active) tells the delegate, which activates this item.
    void setState(int state);
    // Back to normal unless already there.
    void reset();

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QColor& textColor() const { return m_textColor; }
    const QColor& textActiveColor() const { return m_textActiveColor; }
    // Both stored as given, invalid colours included.
    void setTextColor(const QColor& color, const QColor& activeColor);
    qint64 textSize() const { return m_textSize; }
    void setTextSize(qint64 size) { m_textSize = size; }

    const QPixmap& img_normal() const { return m_imgNormal; }
    const QPixmap& img_hot() const { return m_imgHot; }
    const QPixmap& img_active() const { return m_imgActive; }
    // All three stored as given, null pictures included; no redraw.
    void setImage(const QPixmap& normal, const QPixmap& hot, const QPixmap& active);

    bool bTextAbsolutePostion() const { return m_textAbsolute; }
    void setBTextAbsolutePostion(bool absolute) { m_textAbsolute = absolute; }
    const QPointF& textMarginLeftTop() const { return m_marginLeftTop; }
    void setTextMarginLeftTop(const QPointF& margin) { m_marginLeftTop = margin; }
    const QPointF& textMarginRightBottom() const { return m_marginRightBottom; }
    void setTextMarginRightBottom(const QPointF& margin) { m_marginRightBottom = margin; }

    // Not owned; the reference empties when the delegate (a QObject) goes.
    TQSwitchButtonItemDelegate* itemDelegate() const { return m_delegate.Get(); }
    void setItemDelegate(TQSwitchButtonItemDelegate* delegate) { m_delegate.Set(delegate); }

    // Where the caption goes, y-up in the item: from the two margins when absolute, else a band
    // textSize + 2 high centred on whole points.
    QRectF captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_state = kNormal;
    QString m_text;
    QColor m_textColor{Qt::white};
    QColor m_textActiveColor{128, 128, 128};
    qint64 m_textSize = 13;
    QPixmap m_imgNormal;
    QPixmap m_imgHot;
    QPixmap m_imgActive;
    bool m_textAbsolute = false;
    QPointF m_marginLeftTop;
    QPointF m_marginRightBottom;
    platform::ui::WeakDelegate<TQSwitchButtonItemDelegate> m_delegate;
};
