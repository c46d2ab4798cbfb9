/*
 * Arranges the standard layout's three panes and the panels in them. setWndState moves the panel
 * views into the panes and decides which parts show; viewDidResize recomputes the pane frames from
 * the view's size. They share the video title height, which setWndState stores and viewDidResize
 * reads, and the left pane's width, which is kept in the widget itself. The layout's view reports
 * its new frames to the controller once viewDidLoad has connected the two.
 */
#include "meeting/layout/TQViewMeetingLayoutForLCRCtrl.h"

#include "meeting/layout/MeetingPaneGeometry.h"
#include "meeting/layout/WndStateCodes.h"
#include "platform/ui/Geometry.h"
#include "shell/TQLogAdaptor.h"

#include <QResizeEvent>

#include <algorithm>

namespace
{

using meeting::Truncated;

// Gives text such as {{0, 0}, {240, 600}}: origin first, then size.
QString FrameText(const QRectF& frame)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

} // namespace

TQLayoutViewForLCR::TQLayoutViewForLCR()
{
    setObjectName(QStringLiteral("TQViewMeetingLayoutForLCR"));
}

// Tells the controller directly as well, because Qt sends no resize event when only the position
// changes and holds it back while the widget is not visible. A visible size change can therefore
// reach viewDidResize twice, which gives the same frames again.
void TQLayoutViewForLCR::setFrame(const QRectF& frame)
{
    platform::ui::SetFrame(*this, frame);
    if (m_ctrl)
        m_ctrl->viewDidResize(frame);
}

void TQLayoutViewForLCR::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_ctrl)
        m_ctrl->viewDidResize(platform::ui::Frame(*this));
}

TQViewMeetingLayoutForLCRCtrl::TQViewMeetingLayoutForLCRCtrl(const meeting::LayoutPanels& panels,
                                                             QObject* parent)
    : TQViewController(nullptr, parent), m_panels(panels)
{
}

TQViewMeetingLayoutForLCRCtrl::~TQViewMeetingLayoutForLCRCtrl() = default;

QWidget* TQViewMeetingLayoutForLCRCtrl::loadView()
{
    m_layoutView = new TQLayoutViewForLCR;
    m_layoutView->resize(1024, 600);
    // A plain widget, unlike the other two panes: it holds both list and chat, and a FillPane
    // would stretch each of them over the whole column.
    m_viewLeft = new QWidget(m_layoutView);
    m_viewLeft->setObjectName(QStringLiteral("view_Left"));
    platform::ui::SetFrame(*m_viewLeft, QRectF(0, 0, kLeftWidth, m_layoutView->height()));
    m_viewCenter = new meeting::FillPane("view_Center", m_layoutView);
    m_viewRight = new meeting::FillPane("view_Right", m_layoutView);
    return m_layoutView;
}

void TQViewMeetingLayoutForLCRCtrl::viewDidLoad()
{
    // Connected only now that the panes exist, since viewDidResize uses them without a null test.
    m_layoutView->setCtrl(this);
    viewDidResize(platform::ui::Frame(*m_layoutView));
}

void TQViewMeetingLayoutForLCRCtrl::resetLeftFrame()
{
    // Only while the panels are in this layout's column: the other layout may hold them.
    if (!m_panels.user || !m_panels.chat || m_panels.user->view()->parentWidget() != m_viewLeft)
        return;
    meeting::PlaceColumn(*m_panels.user->view(), *m_panels.chat->view(),
                         Truncated(m_viewLeft->width()), Truncated(view()->height()));
}

void TQViewMeetingLayoutForLCRCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& state)
{
    if (!state || state->layoutMode != kStandardLayout)
        return;
    // Makes sure the view is loaded, as the panes used below are created in loadView.
    view();
    m_vidoAreaTitleHeight = m_panels.video ? m_panels.video->titleHeight() : 0;
    for (MeetingPanel* panel :
         {static_cast<MeetingPanel*>(m_panels.user), static_cast<MeetingPanel*>(m_panels.chat)})
        if (panel)
        {
            // PutInto keeps a hidden panel hidden, hence the explicit show. It also gives each
            // panel the whole left pane, which resetLeftFrame then splits; that call has to follow
            // the move, because it does nothing until the list is in this pane.
            meeting::PutInto(*m_viewLeft, *panel->view());
            panel->view()->show();
        }
    resetLeftFrame();
    QWidget* data = m_panels.data ? m_panels.data->view() : nullptr;
    if (data)
        meeting::PutInto(*m_viewCenter, *data);
    if (m_panels.video)
    {
        meeting::PutInto(*m_viewRight, *m_panels.video->view());
        m_panels.video->viewDidResize();
    }
    const QList<quint8>& ids = state->fullArea->idSet;
    // Exactly one full area. The pane frames stay as they are; only the left column goes, and the
    // data view with it when the video area is the full one.
    if (ids == QList<quint8>{kDataAreaID} || ids == QList<quint8>{kVideoAreaID})
    {
        m_viewLeft->hide();
        if (data)
            data->setHidden(ids.front() == kVideoAreaID);
        return;
    }
    const int64_t width = Truncated(view()->width());
    const int64_t height = Truncated(view()->height());
    const int64_t rightWidth = Truncated(m_viewRight->width());
    // Two full areas drop the left column and the centre starts at 0. In a view 1024 wide with a
    // right pane of 199, the centre is 825 wide here, against 585 from x = 240 with the left
    // column shown.
    if (ids.size() == 2)
    {
        m_viewLeft->hide();
        meeting::SetPaneFrame(*m_viewCenter,
                              {0, 0, std::max<int64_t>(width - rightWidth, 0), height});
    }
    else
    {
        m_viewLeft->show();
        const int64_t leftWidth = Truncated(m_viewLeft->width());
        meeting::SetPaneFrame(
            *m_viewCenter,
            {leftWidth, 0, std::max<int64_t>(width - leftWidth - rightWidth, 0), height});
    }
    // Brings the data view back after a full video area has hidden it.
    if (data)
        data->show();
}

void TQViewMeetingLayoutForLCRCtrl::viewDidResize(const QRectF& frame)
{
    if (!m_layoutView || m_layoutView->isHidden())
        return;
    // Only the frame's size counts, not its position. The left width is read back from the widget,
    // so it survives the resize; with 600 high and no title, the right pane is 150 × 1.3333, cut
    // to 199.
    const meeting::ThreeColumnFrames frames = meeting::ThreeColumnResize(
        frame.width(), frame.height(), m_viewLeft->width(), m_vidoAreaTitleHeight);
    meeting::SetPaneFrame(*m_viewLeft, frames.left);
    resetLeftFrame();
    TQLogAdaptor::LogWithFormat(
        QStringLiteral("self :%1").arg(FrameText(QRectF(QPointF(), frame.size()))));
    TQLogAdaptor::LogWithFormat(
        QStringLiteral("left :%1").arg(FrameText(platform::ui::Frame(*m_viewLeft))));
    if (m_panels.user && m_panels.chat)
    {
        TQLogAdaptor::LogWithFormat(
            QStringLiteral("user :%1").arg(FrameText(platform::ui::Frame(*m_panels.user->view()))));
        TQLogAdaptor::LogWithFormat(
            QStringLiteral("chat :%1").arg(FrameText(platform::ui::Frame(*m_panels.chat->view()))));
    }
    TQLogAdaptor::LogWithFormat(QStringLiteral("---------"));
    meeting::SetPaneFrame(*m_viewCenter, frames.center);
    meeting::SetPaneFrame(*m_viewRight, frames.right);
}
