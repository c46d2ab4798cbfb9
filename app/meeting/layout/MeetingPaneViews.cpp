/*
 * Carries computed pane rectangles out on real widgets for the centre layouts. PutInto moves a
 * panel's view under a pane at the pane's current bounds; FillPane repeats that fit on later
 * resizes, while a plain pane needs PlaceColumn called again. MakePaneLayouts gives both layouts
 * the same panels, so a view sits in whichever layout took it last.
 */
#include "meeting/layout/MeetingPaneViews.h"

#include "meeting/layout/TQViewMeetingLayoutForLCRCtrl.h"
#include "meeting/layout/TQViewMeetingLayoutForLRCtrl.h"
#include "platform/ui/Geometry.h"

namespace meeting
{

FillPane::FillPane(const char* name, QWidget* parent) : QWidget(parent)
{
    setObjectName(QLatin1String(name));
}

void FillPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Direct children only, since deeper widgets belong to the panel itself; a child that is a
    // window, such as a dialog, has its own place on the screen and is left alone.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            child->setGeometry(rect());
}

void SetPaneFrame(QWidget& view, const PaneRect& frame)
{
    platform::ui::SetFrame(view, QRectF(static_cast<qreal>(frame.x), static_cast<qreal>(frame.y),
                                        static_cast<qreal>(frame.width),
                                        static_cast<qreal>(frame.height)));
}

void PutInto(QWidget& pane, QWidget& view)
{
    if (view.parentWidget() != &pane)
    {
        // A new parent hides a widget: the panel keeps the visibility it chose.
        const bool hidden = view.isHidden();
        view.setParent(&pane);
        view.setHidden(hidden);
    }
    view.setGeometry(pane.rect());
}

void PlaceColumn(QWidget& user, QWidget& chat, int64_t width, int64_t height)
{
    const ColumnFrames column = SplitColumn(width, height);
    SetPaneFrame(chat, column.chat);
    SetPaneFrame(user, column.user);
}

} // namespace meeting

void MakePaneLayouts(MeetingPanelSet& set, TQVideoAreaWindow* window)
{
    // Each layout copies these raw pointers when built, so a panel added to the set later stays
    // unknown to an existing layout.
    const meeting::LayoutPanels panels{set.meetingUser.get(), set.chat.get(), set.dataArea.get(),
                                       set.videoArea.get(), window};
    if (!set.layoutForLR)
        set.layoutForLR = std::make_unique<TQViewMeetingLayoutForLRCtrl>(panels);
    if (!set.layoutForLCR)
        set.layoutForLCR = std::make_unique<TQViewMeetingLayoutForLCRCtrl>(panels);
}
