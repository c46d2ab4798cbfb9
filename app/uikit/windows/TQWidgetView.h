// A plain view with an optional background colour. It takes its mouse presses, so that a press
// on it never reaches a window that moves when its background is dragged.
#pragma once

#include <QColor>
#include <QWidget>

class TQWidgetView : public QWidget
{
public:
    // Loaded from a layout file.
    explicit TQWidgetView(QWidget* parent = nullptr) : QWidget(parent) {}
    // Created in code at a y-up frame in its parent.
    TQWidgetView(const QRectF& frame, QWidget* parent);

    // Invalid (the default): nothing is filled.
    const QColor& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor m_backgroundColor;
};
