// The strip windows' common behaviour.
#include "uikit/windows/TitlebarStripWindow.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/SystemMove.h"

#include <QChildEvent>
#include <QMouseEvent>

TitlebarStripWindow::TitlebarStripWindow(QWidget* parent) : QWidget(parent)
{
    Initialise();
}

TitlebarStripWindow::TitlebarStripWindow(const QRectF& contentRect, Qt::WindowFlags style) : QWidget(nullptr, style)
{
    platform::ui::SetFrame(*this, contentRect);
    Initialise();
}

void TitlebarStripWindow::Initialise()
{
    // Starts from the current palette so that only the Window role changes; the other colours stay
    // as they were.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Without this a window that was given a parent would not paint its own background.
    setAutoFillBackground(true);
}

void TitlebarStripWindow::LayStrip(QWidget& strip)
{
    // Stored before setParent, so that childEvent can tell the strip from other children if it is
    // being added here.
    m_strip = &strip;
    strip.setParent(this);
    strip.setGeometry(0, 0, width(), kStripHeight);
    strip.lower();
    strip.show();
}

void TitlebarStripWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        // Only the left button starts a move; other buttons get the default handling of QWidget.
        platform::ui::SystemMove().StartSystemMove(*this);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TitlebarStripWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Null until LayStrip has run, and again if the strip is deleted, so a resize at those times
    // leaves nothing to lay out.
    if (m_strip)
        m_strip->setGeometry(0, 0, width(), kStripHeight);
}

void TitlebarStripWindow::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // Children added later (a layout loaded after construction) stay above the strip.
    if (event->added() && m_strip && event->child() != m_strip)
        m_strip->lower();
}
