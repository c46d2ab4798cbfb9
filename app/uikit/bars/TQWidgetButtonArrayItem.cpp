// The button-array item.
#include "uikit/bars/TQWidgetButtonArrayItem.h"

#include "platform/ui/Geometry.h"

// Builds an item in code at a given frame inside its parent.
TQWidgetButtonArrayItem::TQWidgetButtonArrayItem(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    platform::ui::SetFrame(*this, frame);
}
