// A button without bezel whose title changes colour while pressed.
#pragma once

#include <QColor>
#include <QPushButton>

class TQTextButtonCell
{
public:
    bool bMouseEnter() const { return m_mouseEnter; }
    // Stored; the drawing does not use it.
    void setMouseEnter(bool inside) { m_mouseEnter = inside; }
    const QColor& color_Normal() const { return m_colorNormal; }
    const QColor& color_Press() const { return m_colorPress; }
    void setColor_Normal(const QColor& color) { m_colorNormal = color; }
    void setColor_Press(const QColor& color) { m_colorPress = color; }

    // Where the title goes in a title rectangle: a rectangle taller than the font size moves
    // down by the largest whole multiple of the font size that fits in its height and becomes
    // one font size high; a lower one is used as it is.
    static QRectF TitleRect(const QRectF& titleRect, qreal fontSize);

    // No bezel; the title centred in the pressed colour while held, else the normal colour.
    void drawWithFrame(QPainter& painter, const QRect& frame, const QString& title, const QFont& font,
                       bool highlighted) const;

private:
    bool m_mouseEnter = false;
    QColor m_colorNormal;
    QColor m_colorPress;
};

class TQTextButton : public QPushButton
{
public:
    // Loaded from a layout file: the cell's colours stay unset (the palette's text colour).
    explicit TQTextButton(QWidget* parent = nullptr);
    // Created in code at a y-up frame in its parent: white, gray while pressed.
    TQTextButton(const QRectF& frame, QWidget* parent);

    TQTextButtonCell& cell() { return m_cell; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TQTextButtonCell m_cell;
};
