// The title view of a TQWindow: a background colour under a background picture, the window's
// title in white, and close, minimise and full-screen buttons at the left. The kit binds no
// action to the buttons; the window's owner does.
#pragma once

#include "uikit/buttons/TQ4StateButton.h"

#include <QColor>
#include <QPixmap>
#include <QSizeF>
#include <QWidget>

class TQWindowTitle : public QWidget
{
public:
    explicit TQWindowTitle(QWidget* parent = nullptr);
    // Created in code at a y-up frame in its parent.
    TQWindowTitle(const QRectF& frame, QWidget* parent);

    TQ4StateButton* btn_Closed() const { return m_closed; }
    TQ4StateButton* btn_Min() const { return m_min; }
    TQ4StateButton* btn_FullScreen() const { return m_fullScreen; }
    void setBtn_Closed(TQ4StateButton* button) { m_closed = button; }
    void setBtn_Min(TQ4StateButton* button) { m_min = button; }
    void setBtn_FullScreen(TQ4StateButton* button) { m_fullScreen = button; }

    const QPixmap& img_Background() const { return m_imgBackground; }
    void setImg_Background(const QPixmap& picture);
    const QColor& color_Background() const { return m_colorBackground; }
    void setColor_Background(const QColor& color);
    // Kept for the owner: the title is always drawn white.
    const QColor& color_Title() const { return m_colorTitle; }
    void setColor_Title(const QColor& color) { m_colorTitle = color; }
    qint64 int_MarginLeft() const { return m_marginLeft; }
    void setInt_MarginLeft(qint64 margin) { m_marginLeft = margin; }
    qint64 int_MarginTop() const { return m_marginTop; }
    void setInt_MarginTop(qint64 margin) { m_marginTop = margin; }
    qint64 int_BtnSpace() const { return m_btnSpace; }
    void setInt_BtnSpace(qint64 space) { m_btnSpace = space; }
    const QSizeF& size_BtnSize() const { return m_btnSize; }
    void setSize_BtnSize(const QSizeF& size) { m_btnSize = size; }

    // Draws text white, Helvetica 12, centred and cut with an ellipsis, in rect.
    void drawTitle(QPainter& painter, const QString& title, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Build();

    TQ4StateButton* m_closed = nullptr;
    TQ4StateButton* m_min = nullptr;
    TQ4StateButton* m_fullScreen = nullptr;
    QPixmap m_imgBackground;
    QColor m_colorBackground;
    QColor m_colorTitle;
    qint64 m_marginLeft = 10;
    qint64 m_marginTop = 5;
    qint64 m_btnSpace = 8;
    QSizeF m_btnSize{12, 12};
};
