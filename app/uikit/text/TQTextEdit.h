// The entry windows' input field: a rounded border in a colour of its own instead of the
// platform's bezel, its text inset 5 from the left and 10 from the top.
#pragma once

#include <QColor>
#include <QLineEdit>

class TQTextEditCell
{
public:
    static constexpr qreal kCornerRadius = 5;
    static constexpr qreal kBorderWidth = 2;

    const QColor& color_Border() const { return m_colorBorder; }
    void setBorderColor(const QColor& color) { m_colorBorder = color; }

    // Where the text goes in a frame: 5 in from the left, 10 down from the top, the right and
    // bottom edges unchanged.
    static QRect InteriorRect(const QRect& frame) { return frame.adjusted(5, 10, 0, 0); }

    // The rounded background, and the border when the field is bezeled; no focus ring.
    void drawBackground(QPainter& painter, const QRect& frame, const QColor& background) const;
    void drawBorder(QPainter& painter, const QRect& frame, bool bezeled) const;

private:
    QColor m_colorBorder;
};

class TQTextEdit : public QLineEdit
{
public:
    // Loaded from a layout file: a blue border.
    explicit TQTextEdit(QWidget* parent = nullptr);

    // Passes the colour to the cell and redraws.
    void setBorderColor(const QColor& color);
    void setBezeled(bool bezeled);
    bool isBezeled() const { return m_bezeled; }
    TQTextEditCell& cell() { return m_cell; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TQTextEditCell m_cell;
    QColor m_background;
    bool m_bezeled = true;
};
