// A tool-bar button: a picture per state (disabled, normal, hot, pressed), a white caption
// above its bottom edge and a count badge in its top-right corner. A single click reports to
// the delegate on the mouse-up; a disabled button ignores the pointer.
#pragma once

#include "uikit/bars/TQWidgetToolBarItemBase.h"

#include "platform/ui/WeakDelegate.h"

#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>

class TQWidgetToolBarItem;

class TQWidgetToolBarItemDelegate
{
public:
    virtual ~TQWidgetToolBarItemDelegate() = default;
    // The answer is not used.
    virtual bool onToolBarItemChange(TQWidgetToolBarItem* item) = 0;
};

class TQWidgetToolBarItem : public TQWidgetToolBarSpaceItem
{
public:
    enum State
    {
        kDisabled = 0,
        kNormal = 1,
        kHot = 2,
        kPressed = 3,
    };

    // What the badge shows for a count: its text, font size and y-up rectangle in the item.
    struct NoticeLabel
    {
        QString text;
        qreal fontSize = 0;
        QRectF rect;
    };

    // Made by the bar with a y-up frame in it; the badge's place is fixed from that size.
    TQWidgetToolBarItem(const QRectF& frame, QWidget* parent);

    int state() const { return m_state; }
    // Stores, redraws, answers the previous state.
    int setState(int state);
    // Back to normal unless already there; answers the previous state.
    int resetState();
    // Stores the flag, then shows normal when enabled and disabled when not.
    void setEnable(bool enable) override;

    // Each non-null picture replaces its state's; not owned in the design, shared here.
    void setItemImages(const QPixmap& normal, const QPixmap& hot, const QPixmap& press,
                       const QPixmap& disable);
    const QPixmap& img_Normal() const { return m_imgNormal; }
    const QPixmap& img_Hot() const { return m_imgHot; }
    const QPixmap& img_Press() const { return m_imgPress; }
    const QPixmap& img_Disable() const { return m_imgDisable; }

    const QPixmap& img_Notice() const { return m_imgNotice; }
    void setImg_Notice(const QPixmap& picture) { m_imgNotice = picture; }
    // y-up in the item.
    const QRectF& rect_Notice() const { return m_rectNotice; }
    void setRect_Notice(const QRectF& rect) { m_rectNotice = rect; }
    // Stored only; the owner marks the item for redraw.
    qint64 int_Notice() const { return m_notice; }
    void setInt_Notice(qint64 count) { m_notice = count; }

    const QString& str_Text() const { return m_text; }
    void setText(const QString& text);
    qint64 int_TextMargin() const { return m_textMargin; }
    void setInt_TextMargin(qint64 margin) { m_textMargin = margin; }
    qint64 int_TextHeight() const { return m_textHeight; }
    void setInt_TextHeight(qint64 height) { m_textHeight = height; }
    // Kept; the drawing does not look at it.
    int textMarginType() const { return m_textMarginType; }
    void setTextMarginType(int type) { m_textMarginType = type; }

    // Not owned; the reference empties when the delegate (a QObject) goes.
    TQWidgetToolBarItemDelegate* toolBarItemDelegate() const { return m_delegate.Get(); }
    void setToolBarItemDelegate(TQWidgetToolBarItemDelegate* delegate) { m_delegate.Set(delegate); }

    // The caption's y-up rectangle in the item.
    QRectF captionRect() const;
    // 12, or 11.6 when the caption measured at 12 is wider than the item.
    static qreal CaptionFontSize(const QString& text, qreal itemWidth);
    // None for a count of 0 or less; "99+" from 100; one digit at 14, two at 12.
    static std::optional<NoticeLabel> NoticeLabelFor(qint64 count, const QRectF& rectNotice);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Press(QMouseEvent* event, int clickCount);

    int m_state = kNormal;
    QPixmap m_imgNormal;
    QPixmap m_imgHot;
    QPixmap m_imgPress;
    QPixmap m_imgDisable;
    QPixmap m_imgNotice;
    QRectF m_rectNotice;
    qint64 m_notice = 0;
    QString m_text;
    qint64 m_textMargin = 5;
    qint64 m_textHeight = 15;
    int m_textMarginType = 3;
    // Clicks of the press under way: 2 from the second press of a double click on.
    int m_clickCount = 0;
    platform::ui::WeakDelegate<TQWidgetToolBarItemDelegate> m_delegate;
};
