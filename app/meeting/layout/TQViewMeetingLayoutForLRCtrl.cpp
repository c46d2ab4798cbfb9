/*
 * Arranges a left column beside one large right pane and, for the train split, a video strip above
 * the left column. setWndState sets m_train, moves the panel views into the panes and decides what
 * shows; later resizes of the view come through the event filter to ResizePanes, which follows the
 * same m_train. The panels are shared with the three-column layout, so the resize path places list
 * and chat only while the list is in this left pane.
 */
#include "meeting/layout/TQViewMeetingLayoutForLRCtrl.h"

#include "meeting/hosts/TQVideoAreaWindow.h"
#include "meeting/layout/MeetingPaneGeometry.h"
#include "meeting/layout/WndStateCodes.h"
#include "platform/ui/Geometry.h"

#include <QEvent>

#include <algorithm>

namespace
{

constexpr qint32 kVideoDisabledProduct = 2;

using meeting::Truncated;

} // namespace

TQViewMeetingLayoutForLRCtrl::TQViewMeetingLayoutForLRCtrl(const meeting::LayoutPanels& panels,
                                                           QObject* parent)
    : TQViewController(nullptr, parent), m_panels(panels)
{
}

TQViewMeetingLayoutForLRCtrl::~TQViewMeetingLayoutForLRCtrl() = default;

QWidget* TQViewMeetingLayoutForLRCtrl::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("TQViewMeetingLayoutForLR"));
    view->resize(1024, 600);
    m_viewLeft = new QWidget(view);
    m_viewLeft->setObjectName(QStringLiteral("view_Left"));
    m_viewLeftTop = new meeting::FillPane("view_LeftTop", view);
    m_viewRight = new meeting::FillPane("view_Right", view);
    // The view is a plain widget with no resize handler of its own, so the controller watches its
    // events instead.
    view->installEventFilter(this);
    return view;
}

void TQViewMeetingLayoutForLRCtrl::viewDidLoad()
{
    m_videoAreaHeightOnTrainLayout = meeting::kTrainStripHeight;
    m_viewLeftTop->hide();
    // The width set here is the lasting one: the layout methods read it back from the widget. The
    // height is replaced on each layout.
    platform::ui::SetFrame(*m_viewLeft, QRectF(0, 0, kLeftWidth, view()->height()));
    ResizePanes();
}

bool TQViewMeetingLayoutForLRCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // The view already has its new size when Qt delivers this event, so ResizePanes can read it
    // from the widget. The event is still passed on.
    if (event->type() == QEvent::Resize && m_viewLeft && watched == m_viewLeft->parentWidget())
        ResizePanes();
    return TQViewController::eventFilter(watched, event);
}

void TQViewMeetingLayoutForLRCtrl::ResizePanes()
{
    QWidget* self = view();
    const int64_t leftWidth = Truncated(m_viewLeft->width());
    const int64_t width = Truncated(self->width());
    const int64_t height = Truncated(self->height());
    // The right pane has the full height with or without the strip. A view narrower than the left
    // column leaves it 0 wide, not negative.
    meeting::SetPaneFrame(*m_viewRight,
                          {leftWidth, 0, std::max<int64_t>(width - leftWidth, 0), height});
    if (m_train)
        LayOutTrain();
    else
        LayOutColumn();
}

// With a height of 600 and a strip of 180, the strip lies at y = 420 and the left pane takes the
// 420 below it, split into 210 each for list and chat.
void TQViewMeetingLayoutForLRCtrl::LayOutTrain()
{
    const meeting::TrainFrames frames =
        meeting::TrainColumn(m_viewLeft->width(), view()->height(), m_videoAreaHeightOnTrainLayout);
    meeting::SetPaneFrame(*m_viewLeftTop, frames.strip);
    meeting::SetPaneFrame(*m_viewLeft, frames.left);
    if (m_panels.user && m_panels.chat && m_panels.user->view()->parentWidget() == m_viewLeft)
        meeting::PlaceColumn(*m_panels.user->view(), *m_panels.chat->view(), frames.left.width,
                             frames.left.height);
}

// Also gives the left pane its full height back after the train layout has shortened it.
void TQViewMeetingLayoutForLRCtrl::LayOutColumn()
{
    const int64_t width = Truncated(m_viewLeft->width());
    const int64_t height = Truncated(view()->height());
    meeting::SetPaneFrame(*m_viewLeft, {0, 0, width, height});
    if (m_panels.user && m_panels.chat && m_panels.user->view()->parentWidget() == m_viewLeft)
        meeting::PlaceColumn(*m_panels.user->view(), *m_panels.chat->view(), width, height);
}

void TQViewMeetingLayoutForLRCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& state)
{
    if (!state)
        return;
    view();
    // PutInto lays each panel over the whole left pane; LayOutTrain or LayOutColumn below splits
    // the column, so the move has to come first.
    for (MeetingPanel* panel :
         {static_cast<MeetingPanel*>(m_panels.user), static_cast<MeetingPanel*>(m_panels.chat)})
        if (panel)
            meeting::PutInto(*m_viewLeft, *panel->view());
    QWidget* data = m_panels.data ? m_panels.data->view() : nullptr;
    // Both mode and split must match. Train mode with another split takes the plain column below,
    // with the data area on the right. Stored before any layout, since later resizes choose by it.
    m_train = state->layoutMode == kTrainLayout && state->splitArea->userData == kTrainSplit;
    if (m_train)
    {
        m_viewLeftTop->show();
        LayOutTrain();
        // Only the video panel's widget area goes into the strip, not its whole view as in the
        // split layout.
        QWidget* strip = m_panels.video ? m_panels.video->view_VideoWidgetArea() : nullptr;
        if (strip)
        {
            meeting::PutInto(*m_viewLeftTop, *strip);
            m_panels.video->viewDidResize();
        }
        if (data)
            meeting::PutInto(*m_viewRight, *data);
        // A full area hides the strip and the left column; a later train state without one shows
        // them again. The strip widget is included because PutInto keeps its own hidden flag.
        const bool full = state->IsHaveFullArea();
        for (QWidget* part :
             {static_cast<QWidget*>(m_viewLeftTop), static_cast<QWidget*>(m_viewLeft), strip})
            if (part)
                part->setHidden(full);
        if (data)
            data->show();
        return;
    }
    m_viewLeftTop->hide();
    // An earlier train state with a full area may have left the column hidden.
    m_viewLeft->show();
    LayOutColumn();
    const qint32 product = m_panels.window ? m_panels.window->productType() : 0;
    // The split layout is tested first, so it puts the video on the right whatever the product
    // type. When neither branch applies, the right pane keeps what it holds.
    if (state->layoutMode == kSplitLayout && m_panels.video)
    {
        meeting::PutInto(*m_viewRight, *m_panels.video->view());
        m_panels.video->viewDidResize();
    }
    else if ((state->layoutMode == kTrainLayout || product == kVideoDisabledProduct) && data)
    {
        meeting::PutInto(*m_viewRight, *data);
        data->show();
    }
}
