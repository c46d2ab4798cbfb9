// The window with its own title view.
#include "uikit/windows/TQWindow.h"

#include "platform/ui/Geometry.h"

#include <QResizeEvent>
#include <QScreen>

namespace {

constexpr qint64 kTitlebarHeight = 22;

} // namespace

TQWindow::TQWindow(QWidget* parent) : QWidget(parent)
{
    Initialise();
}

TQWindow::TQWindow(const QRectF& contentRect, Qt::WindowFlags style, QWidget* parent) : QWidget(parent, style)
{
    platform::ui::SetFrame(*this, contentRect);
    Initialise();
}

TQWindow::TQWindow(const QRectF& contentRect, Qt::WindowFlags style, QScreen* screen) : QWidget(nullptr, style)
{
    if (screen)
        setScreen(screen);
    platform::ui::SetFrame(*this, contentRect);
    Initialise();
}

void TQWindow::Initialise()
{
    buildCustomTitleBar();
    update();
}

void TQWindow::buildCustomTitleBar()
{
    m_titlebarHeight = kTitlebarHeight;
    // Grows equally up and down: 22 taller, the y-up origin 11 lower.
    QRectF frame = platform::ui::Frame(*this);
    frame.setHeight(frame.height() + kTitlebarHeight);
    // In y-up coordinates top() is the lower edge, so lowering it by half the added height centres
    // the growth: a frame at y 300, 400 high, becomes y 289, 422 high, and spans 289 to 711 in
    // place of 300 to 700.
    frame.moveTop(frame.top() - kTitlebarHeight / 2);
    platform::ui::SetFrame(*this, frame);

    // Along the top of the content; it follows the width (resizeEvent) and stays at the top.
    m_title = new TQWindowTitle(QRectF(0, height() - kTitlebarHeight, width(), kTitlebarHeight), this);
    // A child made after its parent is already on screen stays hidden until it is shown
    // explicitly.
    m_title->show();
    m_title->update();
}

void TQWindow::buildCustomContenView()
{
    // Listed before the content view is made, so that it is not moved into itself. The title view
    // is in the list and moves with the others.
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    m_content = new QWidget(this);
    m_content->setGeometry(rect());
    for (QWidget* child : children)
    {
        child->setParent(m_content);
        // setParent hides a widget, so each child is shown again, including one that was hidden
        // before the move.
        child->show();
    }
    m_content->show();
    // The title is now a sibling of the moved children, and raising it keeps it above them.
    if (m_title)
        m_title->raise();
    m_content->update();
}

void TQWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
    // The height comes from the title itself, so a title of another height given to setView_Title
    // keeps it.
    if (m_title)
        m_title->setGeometry(0, 0, width(), m_title->height());
}
