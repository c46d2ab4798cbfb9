// The three-column centre layout of the standard layout: participant list over chat on the left,
// the data area in the centre, the video area on the right. The left column keeps its width, the
// right pane is one 4:3 video tile wide for a quarter of the video area's height below its title,
// and the centre takes what the two leave. A full data area or video area hides the left column
// (and, for the video area, the data area); the window moves the full panel over itself. Main
// thread only.
#pragma once

#include "meeting/layout/MeetingPaneViews.h"
#include "uikit/windows/TQViewController.h"

#include <QPointer>

class TQViewMeetingLayoutForLCRCtrl;

// The layout's view: every new frame it takes is reported to its controller.
class TQLayoutViewForLCR final : public QWidget
{
public:
    TQLayoutViewForLCR();
    void setCtrl(TQViewMeetingLayoutForLCRCtrl* ctrl) { m_ctrl = ctrl; }
    TQViewMeetingLayoutForLCRCtrl* ctrl() const { return m_ctrl; }
    // Sets the y-up frame in the parent, then viewDidResize on the controller.
    void setFrame(const QRectF& frame);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<TQViewMeetingLayoutForLCRCtrl> m_ctrl;
};

class TQViewMeetingLayoutForLCRCtrl final : public TQViewController, public MeetingPaneLayout
{
public:
    static constexpr int64_t kLeftWidth = 240;

    explicit TQViewMeetingLayoutForLCRCtrl(const meeting::LayoutPanels& panels,
                                           QObject* parent = nullptr);
    ~TQViewMeetingLayoutForLCRCtrl() override;

    QWidget* view() override { return TQViewController::view(); }
    void viewDidLoad() override;
    // The standard layout only; other layout modes change nothing.
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state) override;
    // The column split of the left column at the view's height.
    void resetLeftFrame();
    void resetRightFrame() {}
    // The panes for the view's new frame (y-up); nothing while the view is hidden.
    void viewDidResize(const QRectF& frame);

    TQLayoutViewForLCR* view_() { return view(), m_layoutView; }
    QWidget* view_Left() override { return view(), m_viewLeft; }
    QWidget* view_Center() override { return view(), m_viewCenter; }
    QWidget* view_Right() override { return view(), m_viewRight; }
    uint64_t vidoAreaTitleHeight() const { return m_vidoAreaTitleHeight; }

protected:
    QWidget* loadView() override;

private:
    meeting::LayoutPanels m_panels;
    QPointer<TQLayoutViewForLCR> m_layoutView;
    QPointer<QWidget> m_viewLeft;
    QPointer<QWidget> m_viewCenter;
    QPointer<QWidget> m_viewRight;
    uint64_t m_vidoAreaTitleHeight = 0;
};
