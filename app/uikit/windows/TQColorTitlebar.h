// A title-bar strip filled with one colour, its top corners rounded.
#pragma once

#include <QColor>
#include <QWidget>

class TQColorTitlebar : public QWidget
{
public:
    explicit TQColorTitlebar(QWidget* parent = nullptr) : QWidget(parent) {}

    // Redraws.
    void setBackgroundColor(const QColor& color);
    const QColor& backgroundColor() const { return m_backgroundColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_backgroundColor;
};
