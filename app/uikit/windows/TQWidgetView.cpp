// The plain view.
#include "uikit/windows/TQWidgetView.h"

#include "uikit/KitPainting.h"

#include "platform/ui/Geometry.h"

#include <QMouseEvent>
#include <QPaintEvent>

TQWidgetView::TQWidgetView(const QRectF& frame, QWidget* parent) : QWidget(parent)
{
    platform::ui::SetFrame(*this, frame);
}

void TQWidgetView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void TQWidgetView::paintEvent(QPaintEvent* event)
{
    uikit::FillArea(*this, event->rect(), m_backgroundColor);
}

void TQWidgetView::mousePressEvent(QMouseEvent* event)
{
    // Qt hands an ignored press to the parent: a strip window would start a move from it.
    event->accept();
}
