/*
 * Each resize gives the direct children the view's whole rect; a child added later waits for the
 * next resize.
 */
#include "meeting/data/FillingView.h"

#include <QResizeEvent>

void FillingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
}
