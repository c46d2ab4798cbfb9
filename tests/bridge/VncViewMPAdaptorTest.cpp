// The desktop-share viewer adaptor over the data container's viewer, made by the fake component
// module: the settings record both ways, the viewer it starts, changes, reads and stops, and the
// size reports the viewer raises on a thread of its own, which reach the panel on the main
// thread only while their start is still the adaptor's. The racing case is for ThreadSanitizer.
#include "MediaAdaptorFixture.h"

#include "bridge/desktopshare/VncViewMPAdaptor.h"
#include "fakes/FakeDesktopShare.h"
#include "WVncMP/VncViewConfig.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cstring>
#include <memory>
#include <vector>

namespace vncviewadaptortest
{

struct SizeRecorder : QObject, VNCViewDelegate
{
    void onVNCCallBack(const QSizeF& size) override { sizes.push_back(size); }
    std::vector<QSizeF> sizes;
};

// Every switch on but the one at `off` (-1: all on), so a switch copied into the wrong field
// shows.
std::shared_ptr<VNCViewConfigObj> Settings(int off = -1)
{
    auto obj = std::make_shared<VNCViewConfigObj>();
    obj->hWndParent = reinterpret_cast<void*>(0x5678);
    obj->rcView = QRectF(10.9, -3.5, 100.5, 50.2);
    bool* switches[] = {&obj->bSendKeyboardEvent, &obj->bSendPointerEvent, &obj->bSendClipboard,
                        &obj->bServerCutText, &obj->bEnableMouseAutoScroll};
    for (int i = 0; i < 5; ++i)
        *switches[i] = i != off;
    obj->hWndViewer = reinterpret_cast<void*>(0x9ABC);
    obj->nZoomPercent = 150;
    return obj;
}

std::vector<uint8_t> Switches(const VncViewConfig& record)
{
    return {record.bSendKeyboardEvent, record.bSendPointerEvent, record.bSendClipboard, record.bServerCutText,
            record.bEnableMouseAutoScroll};
}

TEST(VNCViewConfigConversion, TheRecordTakesEveryFieldAndTheObjectKeepsItsZoom)
{
    for (int off = -1; off < 5; ++off)
    {
        SCOPED_TRACE(off);
        VncViewConfig record;
        ASSERT_TRUE(VncViewMPAdaptor::OCTOCPP(Settings(off), &record));
        EXPECT_EQ(record.hWndParent, reinterpret_cast<void*>(0x5678));
        EXPECT_EQ(record.rcView, (tagRECT{10, -3, 111, 46}));
        std::vector<uint8_t> expected(5, 1);
        if (off >= 0)
            expected[off] = 0;
        EXPECT_EQ(Switches(record), expected);
        EXPECT_EQ(record.hWndViewer, reinterpret_cast<void*>(0x9ABC));
        EXPECT_EQ(record.nZoomPercent, 150);

        auto back = std::make_shared<VNCViewConfigObj>();
        back->nZoomPercent = 77;
        record.nZoomPercent = 25;
        ASSERT_TRUE(VncViewMPAdaptor::CPPTOOC(record, back));
        EXPECT_EQ(back->rcView, QRectF(10, -3, 101, 49));
        EXPECT_EQ(back->hWndParent, reinterpret_cast<void*>(0x5678));
        EXPECT_EQ(back->hWndViewer, reinterpret_cast<void*>(0x9ABC));
        EXPECT_EQ(back->bSendKeyboardEvent, off != 0);
        EXPECT_EQ(back->bServerCutText, off != 3);
        EXPECT_EQ(back->bEnableMouseAutoScroll, off != 4);
        EXPECT_EQ(back->nZoomPercent, 77) << "the record's zoom is not taken back";
    }
    VncViewConfig record;
    EXPECT_FALSE(VncViewMPAdaptor::OCTOCPP(nullptr, &record));
    EXPECT_FALSE(VncViewMPAdaptor::OCTOCPP(Settings(), nullptr));
    EXPECT_FALSE(VncViewMPAdaptor::CPPTOOC(record, nullptr));
}

class VncViewMPAdaptorTest : public mediatest::MediaAdaptorTest
{
protected:
    fakes::FakeVncView* View() const { return dynamic_cast<fakes::FakeVncView*>(container.m_pVncView); }
    void Start(quint64 user = 7)
    {
        Create();
        ASSERT_TRUE(adaptor.startView(user, Settings(), &panel));
        ASSERT_NE(View(), nullptr);
    }

    SizeRecorder panel;
    VncViewMPAdaptor adaptor;
};

TEST_F(VncViewMPAdaptorTest, StartSetGetAndStopGoToTheContainersViewer)
{
    Start(0x1'0000'0009);
    EXPECT_EQ(adaptor.vncViewMP(), container.m_pVncView);
    EXPECT_EQ(adaptor.delegate_CallBack(), &panel);
    const WBASE_NOTIFY& notify = View()->Notify();
    EXPECT_EQ(notify.nNotifyMode, WBASE_NOTIFYMODE_CALLBACK);
    EXPECT_EQ(notify.pfnNotify, &VncViewMPAdaptor::OnVncNotify);
    EXPECT_EQ(notify.nMsgID, 207u);
    EXPECT_NE(notify.pUserData, nullptr);
    EXPECT_EQ(View()->started.rcView, (tagRECT{10, -3, 111, 46}));
    const std::vector<std::string> started = CallsOf({"VncViewMP"});
    ASSERT_EQ(started.size(), 2u);
    EXPECT_TRUE(started[1].starts_with("VncViewMP1.StartView(")) << started[1];
    EXPECT_NE(started[1].find(",9,"), std::string::npos) << "the sharer's id, cut to 32 bits: " << started[1];

    auto changed = Settings(1);
    changed->rcView = QRectF(0, 0, 640, 480);
    EXPECT_EQ(adaptor.setConfig(changed), 0);
    EXPECT_EQ(View()->held.rcView, (tagRECT{0, 0, 640, 480}));
    EXPECT_EQ(View()->held.bSendPointerEvent, 0);

    auto read = std::make_shared<VNCViewConfigObj>();
    EXPECT_TRUE(adaptor.getConfig(read));
    EXPECT_EQ(read->rcView, QRectF(0, 0, 640, 480));
    EXPECT_FALSE(read->bSendPointerEvent);
    EXPECT_TRUE(read->bSendClipboard);

    EXPECT_EQ(adaptor.stopView(), 0);
    EXPECT_EQ(adaptor.vncViewMP(), nullptr);
    EXPECT_EQ(container.m_pVncView, nullptr);
    EXPECT_EQ(CallsOf({"VncViewMP"}).back(), "VncViewMP1.Released");
    const size_t calls = CallsOf({"VncViewMP"}).size();
    adaptor.stopView();
    EXPECT_EQ(CallsOf({"VncViewMP"}).size(), calls) << "a second stop finds no viewer";
}

TEST_F(VncViewMPAdaptorTest, WithoutAViewerNothingIsStartedChangedOrRead)
{
    Create();
    auto read = std::make_shared<VNCViewConfigObj>();
    EXPECT_EQ(adaptor.setConfig(Settings()), 0);
    EXPECT_FALSE(adaptor.getConfig(read));
    EXPECT_FALSE(adaptor.startView(7, nullptr, &panel));
    EXPECT_EQ(container.m_pVncView, nullptr);

    Set(conftest::Switches{.app = false});
    EXPECT_FALSE(adaptor.startView(7, Settings(), &panel)) << "viewing is off for this client";
    EXPECT_EQ(adaptor.setConfig(Settings()), 0);

    Set(conftest::Switches{});
    components.settings.failCreate.insert("VncViewMP");
    EXPECT_FALSE(adaptor.startView(7, Settings(), &panel));
    EXPECT_TRUE(Logged("Create VncViewMP Component Failed.\n"));
    EXPECT_EQ(CallsOf({"VncViewMP"}), std::vector<std::string>{"VncViewMP.CreateFailed"});
    EXPECT_EQ(read->rcView, QRectF());
}

TEST_F(VncViewMPAdaptorTest, TheNotificationFunctionAnswersAndFiltersAsTheViewerExpects)
{
    struct Case
    {
        uint32_t msgID;
        uint64_t second;
        uint32_t event;
        bool answer;
    };
    // Token 0 is never a start's, so nothing is delivered even when posted.
    const Case cases[] = {
        {207, 0, 5, false},                // no value: 0
        {207, 0, 3, false},                // the end notice
        {208, (1280 << 16) | 720, 5, true}, // someone else's message
        {207, 0x12345, 6, true},           // the failure notice carries no size
        {207, (1280 << 16) | 720, 5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VncViewMPAdaptor::OnVncNotify(c.msgID, nullptr, c.second, c.event, nullptr), c.answer)
            << c.msgID << " " << c.second << " " << c.event;
    Drain();
    EXPECT_TRUE(panel.sizes.empty());
}

TEST_F(VncViewMPAdaptorTest, OnlyASizeReportOfTheRunningStartReachesThePanel)
{
    Start();
    View()->Raise(VNCVIEW_NOTIFY_BAD_DATA, 0x7F0000001234);
    View()->Raise(VNCVIEW_NOTIFY_CLOSED, 0);
    View()->Raise(VNCVIEW_NOTIFY_LOGIN_OK, (1u << 16) | 1);
    View()->RaiseSize(1280, 720);
    Drain();
    ASSERT_EQ(panel.sizes.size(), 1u);
    EXPECT_EQ(panel.sizes[0], QSizeF(1280, 720));

    // Raised before the stop, delivered after it: dropped.
    View()->RaiseSize(800, 600);
    adaptor.stopView();
    Drain();
    EXPECT_EQ(panel.sizes.size(), 1u);

    // A second start revokes the first one's token: the old record's report goes nowhere.
    ASSERT_TRUE(adaptor.startView(8, Settings(), &panel));
    const WBASE_NOTIFY second = View()->Notify();
    ASSERT_TRUE(adaptor.startView(9, Settings(), &panel));
    second.pfnNotify(second.nMsgID, nullptr, (640 << 16) | 480, 5, second.pUserData);
    View()->RaiseSize(320, 200);
    Drain();
    ASSERT_EQ(panel.sizes.size(), 2u);
    EXPECT_EQ(panel.sizes[1], QSizeF(320, 200));

    // Only exactly two numbers make a size.
    adaptor.onVncNotifyCallBack({1, 2, 3});
    adaptor.onVncNotifyCallBack({4});
    EXPECT_EQ(panel.sizes.size(), 2u);
    adaptor.stopView();
}

TEST_F(VncViewMPAdaptorTest, AReportForAPanelOrAdaptorThatIsGoneIsDropped)
{
    Create();
    auto gone = std::make_unique<SizeRecorder>();
    ASSERT_TRUE(adaptor.startView(7, Settings(), gone.get()));
    View()->RaiseSize(1280, 720);
    gone.reset();
    Drain(); // reaches a delegate that is no more: nothing to see, nothing to crash

    auto ending = std::make_unique<VncViewMPAdaptor>();
    ASSERT_TRUE(ending->startView(7, Settings(), &panel));
    View()->RaiseSize(1280, 720);
    ending->stopView();
    ending.reset();
    Drain();
    EXPECT_TRUE(panel.sizes.empty());
}

// The viewer's thread reports without pause while the main thread takes deliveries, stops the
// viewer and lets the adaptor go: no report arrives after the stop, and ThreadSanitizer sees
// every hand-over ordered.
TEST_F(VncViewMPAdaptorTest, ReportsRacingTheStopAndTheAdaptorsEnd)
{
    Create();
    for (int round = 0; round < 20; ++round)
    {
        auto racing = std::make_unique<VncViewMPAdaptor>();
        ASSERT_TRUE(racing->startView(7, Settings(), &panel));
        View()->RaiseSize(100 + round, 50, 0);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        racing->stopView();
        const size_t atStop = panel.sizes.size();
        racing.reset();
        Drain();
        EXPECT_EQ(panel.sizes.size(), atStop) << round;
    }
}

} // namespace vncviewadaptortest
