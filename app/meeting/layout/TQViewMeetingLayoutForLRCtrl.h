// The two-column centre layout: participant list over chat in the left column, the data area or
// the video area in the right pane, and in the train layout a strip of video tiles on top of the
// left column. The meeting window shows it for every state but the standard layout of a free
// product, and hands it the state with setWndState. The left column keeps its width; on a resize
// the right pane takes the rest and the left column is laid out again as the last state had it.
// Main thread only.
#pragma once

#include "meeting/layout/MeetingPaneViews.h"
#include "uikit/windows/TQViewController.h"

#include <QPointer>

class TQViewMeetingLayoutForLRCtrl final : public TQViewController, public MeetingPaneLayout
{
public:
    static constexpr int64_t kLeftWidth = 240;

    explicit TQViewMeetingLayoutForLRCtrl(const meeting::LayoutPanels& panels,
                                          QObject* parent = nullptr);
    ~TQViewMeetingLayoutForLRCtrl() override;

    QWidget* view() override { return TQViewController::view(); }
    void viewDidLoad() override;
    // The train layout (mode 2, split 3) or every other state.
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state) override;

    QWidget* view_LeftTop() { return view(), m_viewLeftTop; }
    QWidget* view_Left() override { return view(), m_viewLeft; }
    // No centre pane.
    QWidget* view_Center() override { return nullptr; }
    QWidget* view_Right() override { return view(), m_viewRight; }
    int64_t int_VideoAreaHeightOnTrainLayout() const { return m_videoAreaHeightOnTrainLayout; }

protected:
    QWidget* loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOutTrain();
    void LayOutColumn();
    void ResizePanes();

    meeting::LayoutPanels m_panels;
    QPointer<QWidget> m_viewLeftTop;
    QPointer<QWidget> m_viewLeft;
    QPointer<QWidget> m_viewRight;
    int64_t m_videoAreaHeightOnTrainLayout = meeting::kTrainStripHeight;
    // Whether the last state was the train layout: a resize lays the left column out again so.
    bool m_train = false;
};
