// A title-bar strip showing one picture stretched over it.
#pragma once

#include <QPixmap>
#include <QWidget>

class TQImageTitlebar : public QWidget
{
public:
    explicit TQImageTitlebar(QWidget* parent = nullptr) : QWidget(parent) {}

    // Redraws.
    void setBackgroundImag(const QPixmap& picture);
    const QPixmap& backgroundImg() const { return m_backgroundImg; }

    // Offered, not used by the windows: the text white, Helvetica 12, centred and cut with an
    // ellipsis, in rect moved 20 right and 4 down.
    void drawString(QPainter& painter, const QString& text, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_backgroundImg;
};
