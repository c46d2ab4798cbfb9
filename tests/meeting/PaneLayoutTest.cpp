// The two centre layouts on real widgets: where they put the panels' views and the frames of
// their panes, for the train strip, the column split, the three-column resize and the full areas.
#include "QuietPanels.h"

#include "PlaceholderPanels.h"
#include "meeting/hosts/TQVideoAreaWindow.h"
#include "meeting/layout/MeetingPaneViews.h"
#include "meeting/layout/TQViewMeetingLayoutForLCRCtrl.h"
#include "meeting/layout/TQViewMeetingLayoutForLRCtrl.h"
#include "platform/ui/Geometry.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

// A video area of real views: the tile area inside the area's view, a title 20 high.
class TestVideo final : public quiettest::QuietVideoPanel
{
public:
    QWidget* view_VideoWidgetArea() override
    {
        if (!m_area)
            m_area = new QWidget(view());
        return m_area;
    }
    quint64 titleHeight() override { return 20; }
    void viewDidResize() override { ++resizes; }

    int resizes = 0;

private:
    QPointer<QWidget> m_area;
};

class TestWindow final : public TQVideoAreaWindow
{
public:
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override { return state; }
    bool wndStateModelChanged(const std::shared_ptr<RoomWndStateObj>&) override { return false; }
    void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>&) override {}
    void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>&) override {}
    qint32 productType() override { return product; }
    void setLayoutSetWndState(const std::shared_ptr<RoomWndStateObj>&) override {}
    void UserVideoState(quint64, quint8, quint8) override {}
    void UserAudioState(quint64, quint8, quint8) override {}

    std::shared_ptr<RoomWndStateObj> state = std::make_shared<RoomWndStateObj>();
    qint32 product = 0;
};

std::shared_ptr<RoomWndStateObj> State(qint32 mode, qint32 split, QList<quint8> full = {})
{
    auto state = std::make_shared<RoomWndStateObj>();
    state->layoutMode = mode;
    state->splitArea->userData = split;
    state->fullArea->idSet = std::move(full);
    return state;
}

QRectF Frame(QWidget* view)
{
    return view ? platform::ui::Frame(*view) : QRectF(-1, -1, -1, -1);
}

// The panels as placeholders with the test's video area, and both layouts over them; each
// layout's view lies in a host as the meeting area holds it.
class PaneLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        set = MakePlaceholderPanels(nullptr);
        auto testVideo = std::make_unique<TestVideo>();
        video = testVideo.get();
        set.videoArea = std::move(testVideo);
        MakePaneLayouts(set, &window);
        lr = static_cast<TQViewMeetingLayoutForLRCtrl*>(set.layoutForLR.get());
        lcr = static_cast<TQViewMeetingLayoutForLCRCtrl*>(set.layoutForLCR.get());
        for (MeetingPaneLayout* layout : {set.layoutForLR.get(), set.layoutForLCR.get()})
            layout->view()->setParent(&host);
        host.resize(1000, 700);
        // Shown, so that a new size reaches the layouts at once, as in the meeting window.
        host.show();
    }
    void TearDown() override
    {
        // The layouts' views hold the panels' views: the panels go first, the views with the host.
        set = MeetingPanelSet();
    }
    QWidget* User() { return set.meetingUser->view(); }
    QWidget* Chat() { return set.chat->view(); }
    QWidget* Data() { return set.dataArea->view(); }

    QWidget host;
    TestWindow window;
    MeetingPanelSet set;
    TestVideo* video = nullptr;
    TQViewMeetingLayoutForLRCtrl* lr = nullptr;
    TQViewMeetingLayoutForLCRCtrl* lcr = nullptr;
};

TEST_F(PaneLayoutTest, TheTrainLayoutPutsTheVideoStripAboveListAndChat)
{
    lr->view()->resize(1000, 600);
    lr->setWndState(State(2, 3));
    const double w = TQViewMeetingLayoutForLRCtrl::kLeftWidth;
    EXPECT_EQ(Frame(lr->view_LeftTop()), QRectF(0, 420, w, 180));
    EXPECT_EQ(Frame(lr->view_Left()), QRectF(0, 0, w, 420));
    EXPECT_EQ(Frame(Chat()), QRectF(0, 0, w, 210));
    EXPECT_EQ(Frame(User()), QRectF(0, 210, w, 210));
    EXPECT_EQ(video->view_VideoWidgetArea()->parentWidget(), lr->view_LeftTop());
    EXPECT_EQ(Frame(video->view_VideoWidgetArea()), QRectF(0, 0, w, 180));
    EXPECT_EQ(video->resizes, 1);
    EXPECT_EQ(Data()->parentWidget(), lr->view_Right());
    EXPECT_EQ(Frame(lr->view_Right()), QRectF(w, 0, 1000 - w, 600));
    EXPECT_EQ(Data()->geometry(), lr->view_Right()->rect());
    EXPECT_FALSE(lr->view_LeftTop()->isHidden());

    // A full area leaves only the data area; without it the strip and the column come back.
    lr->setWndState(State(2, 3, {1}));
    for (QWidget* part : {lr->view_LeftTop(), lr->view_Left(), video->view_VideoWidgetArea()})
        EXPECT_TRUE(part->isHidden()) << part->objectName().toStdString();
    EXPECT_FALSE(Data()->isHidden());
    lr->setWndState(State(2, 3));
    for (QWidget* part : {lr->view_LeftTop(), lr->view_Left(), video->view_VideoWidgetArea()})
        EXPECT_FALSE(part->isHidden()) << part->objectName().toStdString();

    // A new height keeps the strip on top.
    lr->view()->resize(1000, 800);
    EXPECT_EQ(Frame(lr->view_LeftTop()), QRectF(0, 620, w, 180));
    EXPECT_EQ(Frame(Chat()), QRectF(0, 0, w, 310));
}

TEST_F(PaneLayoutTest, OtherTwoColumnStatesSplitTheWholeColumnAndFillTheRightPaneByMode)
{
    struct Row
    {
        const char* name;
        std::shared_ptr<RoomWndStateObj> state;
        qint32 product;
        const char* right; // the panel put into the right pane, or none
    } rows[] = {
        {"split 9: the video area", State(3, 9), 0, "Video"},
        {"train mode with another split: the data area", State(2, 4), 0, "Data"},
        {"video disabled product: the data area", State(1, 0), 2, "Data"},
        {"standard in the fixed train product: untouched", State(1, 0), 1, nullptr},
    };
    lr->view()->resize(1000, 601);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (QWidget* panel : {Data(), video->view()})
            panel->setParent(nullptr);
        window.product = row.product;
        lr->setWndState(row.state);
        EXPECT_TRUE(lr->view_LeftTop()->isHidden());
        EXPECT_EQ(Frame(lr->view_Left()),
                  QRectF(0, 0, TQViewMeetingLayoutForLRCtrl::kLeftWidth, 601));
        EXPECT_EQ(Frame(Chat()), QRectF(0, 0, TQViewMeetingLayoutForLRCtrl::kLeftWidth, 301));
        EXPECT_EQ(Frame(User()), QRectF(0, 301, TQViewMeetingLayoutForLRCtrl::kLeftWidth, 300));
        QStringList inRight;
        for (QWidget* panel : {Data(), video->view()})
            if (panel->parentWidget() == lr->view_Right())
                inRight.append(panel->objectName());
        EXPECT_EQ(inRight, row.right ? QStringList{QLatin1String(row.right)} : QStringList{});
    }
}

TEST_F(PaneLayoutTest, TheThreeColumnLayoutSizesItsPanesFromItsFrame)
{
    lcr->setWndState(State(1, 0));
    ASSERT_EQ(lcr->vidoAreaTitleHeight(), 20U);
    lcr->view_()->setFrame(QRectF(0, 0, 1000, 700));
    EXPECT_EQ(Frame(lcr->view_Left()), QRectF(0, 0, 240, 700));
    EXPECT_EQ(Frame(lcr->view_Center()), QRectF(240, 0, 534, 700));
    EXPECT_EQ(Frame(lcr->view_Right()), QRectF(774, 0, 226, 700));
    EXPECT_EQ(Frame(Chat()), QRectF(0, 0, 240, 350));
    EXPECT_EQ(Frame(User()), QRectF(0, 350, 240, 350));
    EXPECT_EQ(Data()->parentWidget(), lcr->view_Center());
    EXPECT_EQ(video->view()->parentWidget(), lcr->view_Right());
    EXPECT_EQ(video->view()->geometry(), lcr->view_Right()->rect());

    // Hidden, it ignores new frames; shown again, it takes the next one.
    // (Measured from the top: the view's own new height moves y-up frames it did not change.)
    const QRect center = lcr->view_Center()->geometry();
    const QRect right = lcr->view_Right()->geometry();
    lcr->view()->hide();
    lcr->view_()->setFrame(QRectF(0, 0, 1200, 500));
    EXPECT_EQ(lcr->view_Center()->geometry(), center);
    EXPECT_EQ(lcr->view_Right()->geometry(), right);
    lcr->view()->show();
    lcr->view_()->setFrame(QRectF(0, 0, 1200, 500));
    // 120 × 1.3333 in single precision is 159.996: one point short of a 4:3 tile.
    EXPECT_EQ(Frame(lcr->view_Right()), QRectF(1041, 0, 159, 500));
    EXPECT_EQ(Frame(lcr->view_Center()), QRectF(240, 0, 801, 500));
}

TEST_F(PaneLayoutTest, TheThreeColumnLayoutHidesWhatAFullAreaCovers)
{
    struct Row
    {
        const char* name;
        std::shared_ptr<RoomWndStateObj> state;
        bool leftShown;
        bool dataShown;
        QRectF center; // the centre pane's frame after the state
    } rows[] = {
        {"{2}: left and data hidden, centre as it was",
         State(1, 0, {2}),
         false,
         false,
         {240, 0, 534, 700}},
        {"{1}: left hidden, data shown, centre as it was",
         State(1, 0, {1}),
         false,
         true,
         {240, 0, 534, 700}},
        {"{1, 2}: the centre takes the left column",
         State(1, 0, {1, 2}),
         false,
         true,
         {0, 0, 774, 700}},
        {"none: three columns", State(1, 0), true, true, {240, 0, 534, 700}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        lcr->setWndState(State(1, 0));
        lcr->view_()->setFrame(QRectF(0, 0, 1000, 700));
        lcr->setWndState(row.state);
        EXPECT_EQ(!lcr->view_Left()->isHidden(), row.leftShown);
        EXPECT_EQ(!Data()->isHidden(), row.dataShown);
        EXPECT_EQ(Frame(lcr->view_Center()), row.center);
    }
}

TEST_F(PaneLayoutTest, TheThreeColumnLayoutIgnoresStatesOfTheOtherLayouts)
{
    lcr->setWndState(State(1, 0));
    lcr->view_()->setFrame(QRectF(0, 0, 1000, 700));
    for (QWidget* panel : {User(), Chat(), Data(), video->view()})
        panel->setParent(nullptr);
    for (const auto& state : {State(2, 3, {1, 2}), State(3, 9, {2})})
    {
        lcr->setWndState(state);
        for (QWidget* panel : {User(), Chat(), Data(), video->view()})
            EXPECT_EQ(panel->parentWidget(), nullptr);
        EXPECT_FALSE(lcr->view_Left()->isHidden());
        EXPECT_EQ(Frame(lcr->view_Center()), QRectF(240, 0, 534, 700));
    }
}

} // namespace
