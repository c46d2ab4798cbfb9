/*
 * Builds the common frame of a side panel, a widget whose column layout starts with the title
 * label.
 */
#include "meeting/viewparts/PanelView.h"

#include "uikit/text/KitText.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

PanelView MakePanelView(const char* name)
{
    PanelView panel;
    // Made without a parent, so the caller must give it one or delete it; the column and title go
    // with it.
    panel.view = new QWidget;
    panel.view->setObjectName(QLatin1String(name));
    panel.column = new QVBoxLayout(panel.view);
    panel.column->setContentsMargins(0, 0, 0, 0);
    panel.column->setSpacing(0);
    panel.title = uikit::MakeLabel(panel.view);
    panel.title->setObjectName(QStringLiteral("lab_Title"));
    panel.column->addWidget(panel.title);
    return panel;
}
