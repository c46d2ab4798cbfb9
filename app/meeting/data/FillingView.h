// A view whose direct children always fill it: the layers of a panel that lie on top of each
// other (a background picture under a video tile, the items of the data area).
#pragma once

#include <QWidget>

class FillingView : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
