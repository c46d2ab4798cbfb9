// The render manager adaptor against the fake render managers (the meeting's and the cameras'
// previews): each method's operation and arguments as the fake records them, render
// notifications raised on the fake's thread reaching their own target on the main thread in
// order with the four keys, none after destroy or for a destroyed adaptor, destroy racing a
// stream of notifications, the camera a local adaptor binds with and without multiple video,
// and, once the container has released the managers, 0 from every method with the released
// managers not called.
#include "MediaAdaptorFixture.h"

#include "bridge/media/VideoRenderManagerAdaptor.h"

#include "QStringPrinter.h"

#include "fakes/FakeRenderManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

namespace rendermanagertest {

using namespace mediatest;

// A tile's receiver: what reached it, and on which thread.
class NotifyRecorder
{
public:
    // The lock lets a notification arrive on another thread while the test counts. Both vectors
    // grow under the same lock, so entry i of each belongs to the same notification.
    void onRender(const QVariantMap& info)
    {
        std::lock_guard<std::mutex> guard(mutex);
        infos.push_back(info);
        threads.push_back(std::this_thread::get_id());
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return infos.size();
    }
    // A missing key reads as 0, because toUInt of an invalid QVariant gives 0. The values alone
    // therefore do not prove that a key is present, and the notification test also compares the
    // key list.
    std::vector<uint> Values(const char* key)
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<uint> out;
        for (const QVariantMap& info : infos)
            out.push_back(info.value(QString::fromLatin1(key)).toUInt());
        return out;
    }

    std::mutex mutex;
    std::vector<QVariantMap> infos;
    std::vector<std::thread::id> threads;
};

// The size is also an input: it tells readLastFrame how much room m_frame has, hence the 64 in its
// logged call. The other start values show whether a call wrote anything.
struct Outs
{
    quint32 renderId = 77;
    quint64 size = 64;
    std::shared_ptr<VideoRender_StateObj> state = std::make_shared<VideoRender_StateObj>();
};

// No answers are stored here, because these calls return 0 with a manager and without one.
struct Row
{
    const char* what;
    std::function<qint64(VideoRenderManagerAdaptor&, Outs&)> call;
    Calls logged;
};

class VideoRenderManagerAdaptorTest : public MediaAdaptorTest
{
protected:
    // The name is the prefix of the logged calls. A test that does not compare the log can pass
    // anything, as the one after the release does with "any". The "add" row comes first because
    // the later rows work on render 1, which it creates.
    std::vector<Row> Rows(const std::string& name)
    {
        using R = VideoRenderManagerAdaptor;
        // The rectangle's corners are computed before they are cut to integers: 10.7 + 20.6 = 31.3
        // gives 31 and 5.2 + 30.9 = 36.1 gives 36. Cutting the width and height first would give
        // 30 and 35. The colour 0x1000000FF keeps its low 32 bits, 255. The last three rows expect
        // an empty log.
        const std::string n = name + ".";
        return {
            {"add",
             [this](R& r, Outs& o) {
                 // addRender returns an unsigned value, so it is cast to share the row's signature
                 // with the signed methods.
                 return static_cast<qint64>(r.addRender(&m_view, &o.renderId, m_recorder,
                                                        MemberCallback(&NotifyRecorder::onRender)));
             },
             {n + "AddRender(ptr,5,200,1)"}},
            {"remove", [](R& r, Outs&) { return r.removeRender(1); }, {n + "RemoveRender(1)"}},
            {"position", [](R& r, Outs&) { return r.setRenderPos(1, QRectF(10.7, 5.2, 20.6, 30.9)); },
             {n + "SetRenderPos(1,10,5,31,36)"}},
            {"show", [](R& r, Outs&) { return r.show(1, true); }, {n + "Show(1,true)"}},
            {"text", [](R& r, Outs&) { return r.showText(1, QStringLiteral("hi")); }, {n + "ShowText(1,\"hi\")"}},
            {"draw", [](R& r, Outs&) { return r.onDraw(1); }, {n + "OnDraw(1)"}},
            {"picture", [](R& r, Outs&) { return r.savePicture(1, QStringLiteral("/tmp/a.bmp")); },
             {n + "SavePicture(1,\"/tmp/a.bmp\")"}},
            {"state", [](R& r, Outs& o) { return r.getState(1, o.state); }, {n + "GetState(1)"}},
            {"text 2", [](R& r, Outs&) { return r.showText2(1, QStringLiteral("a"), 0x1000000FFull, 1, 2, 3, 4); },
             {n + "ShowText2(1,\"a\",255,1,2,3,4)"}},
            {"text 3", [](R& r, Outs&) { return r.showText3(1, 2, QStringLiteral("b"), 7, 1, 2, 3, 4); },
             {n + "ShowText3(1,2,\"b\",7,1,2,3,4)"}},
            {"mode", [](R& r, Outs&) { return r.setDisplayMode(1, 2); }, {n + "SetDisplayMode(1,2)"}},
            {"last frame", [this](R& r, Outs& o) { return r.readLastFrame(1, m_frame, &o.size); },
             {n + "ReadLastFrame(1,ptr,64)"}},
            {"window", [this](R& r, Outs&) { return r.setRenderWnd(1, &m_view); }, {n + "SetRenderWnd(1,ptr)"}},
            {"sync", [this](R& r, Outs&) { return r.setSyncTime(1, &m_clock); }, {}},
            {"pause", [](R& r, Outs&) { return r.pauseRender(1, true); }, {}},
            {"raw", [this](R& r, Outs&) { return r.setRawDataCallback(1, m_recorder, {}); }, {}},
        };
    }
    fakes::FakeRenderManager* Remote()
    {
        // Looks the manager up on each call, so it follows the container. The result is null when
        // there is no manager or it is not the fake.
        return dynamic_cast<fakes::FakeRenderManager*>(container.m_pRemoteRenderManager);
    }

    // Shared, because the adaptor holds its target weakly: target() has to be locked to reach it.
    // The fixture keeps the recorder alive.
    std::shared_ptr<NotifyRecorder> m_recorder = std::make_shared<NotifyRecorder>();
    int m_view = 0;
    uint8_t m_frame[64] = {};
    ClockObject m_clock;
};

TEST_F(VideoRenderManagerAdaptorTest, EachMethodCallsItsOperationWithItsArguments)
{
    Create();
    auto remote = VideoRenderManagerAdaptor::initForRemoteRenderManager();
    ASSERT_NE(remote, nullptr);
    EXPECT_FALSE(remote->bLocalVideo());
    EXPECT_EQ(remote->renderIndex(), 0u);
    EXPECT_EQ(remote->videoRenderManager(), container.m_pRemoteRenderManager);
    ASSERT_NE(Remote(), nullptr);
    // Must be set before the "state" row runs. The width 0xFFFFFFFF shows that it is widened
    // without a sign: the object must hold 4294967295, not -1.
    Remote()->SetState(RenderState{25, 512000, 3, 0xFFFFFFFFu, 720});
    for (const Row& row : Rows("VideoRenderManager1"))
    {
        SCOPED_TRACE(row.what);
        components.log.Clear();
        // Fresh for each row, so a value written by an earlier row cannot satisfy a later check.
        Outs outs;
        EXPECT_EQ(row.call(*remote, outs), 0);
        EXPECT_EQ(components.log.Calls(), row.logged);
        if (std::string(row.what) == "add")
        {
            EXPECT_EQ(outs.renderId, 1u);
        }
        if (std::string(row.what) == "state")
        {
            EXPECT_EQ(outs.state->nFrameRate, 25);
            EXPECT_EQ(outs.state->nBitrate, 512000);
            EXPECT_EQ(outs.state->nEncoderID, 3);
            EXPECT_EQ(outs.state->dwWidth, 0xFFFFFFFFull);
            EXPECT_EQ(outs.state->dwHeight, 720u);
        }
    }
    // The log has no entry for setSyncTime, so its effect is checked here: the render got the
    // clock inside the object, not the object itself.
    EXPECT_EQ(Remote()->ClockOf(1), &m_clock.clock);
    // A write to a render without a stream: the manager's failure, widened with its sign.
    const uint8_t byte = 1;
    // As a signed 32-bit number 0x80004005 is -2147467259, and the wider result keeps that value.
    // Without the inner cast the expected value would be positive.
    EXPECT_EQ(remote->write(9, &byte, 1), static_cast<qint64>(static_cast<int32_t>(0x80004005u)));
    EXPECT_EQ(remote->target().lock(), m_recorder);
}

TEST_F(VideoRenderManagerAdaptorTest, NotificationsReachTheTargetOnTheMainThreadInOrderWithTheFourKeys)
{
    Create();
    auto remote = VideoRenderManagerAdaptor::initForRemoteRenderManager();
    ASSERT_NE(remote, nullptr);
    quint32 id = 0;
    ASSERT_EQ(remote->addRender(&m_view, &id, m_recorder, MemberCallback(&NotifyRecorder::onRender)), 0u);
    Remote()->StartRaising(id, 0, 200);
    // Only the raising is finished here. The target is called when the main thread handles its
    // events, so the next line has to process them until all 200 have arrived.
    Remote()->WaitRaised();
    ASSERT_TRUE(ProcessMainThreadEventsUntil([this] { return m_recorder->Count() == 200; }));
    std::vector<uint> expected(200);
    for (uint i = 0; i < 200; ++i)
        expected[i] = i;
    EXPECT_EQ(m_recorder->Values("wParam"), expected);
    EXPECT_EQ(m_recorder->Values("lParam"), std::vector<uint>(200, id));
    // The first 200 is the number of notifications, the second the message id, the same 200 that
    // AddRender records.
    EXPECT_EQ(m_recorder->Values("nMsgID"), std::vector<uint>(200, 200));
    EXPECT_EQ(m_recorder->Values("dwReserved"), std::vector<uint>(200, 0));
    // QVariantMap returns its keys sorted, so this order is the map's and says nothing about how
    // the adaptor filled it.
    EXPECT_EQ(m_recorder->infos[0].keys(),
              (QStringList{QStringLiteral("dwReserved"), QStringLiteral("lParam"), QStringLiteral("nMsgID"),
                           QStringLiteral("wParam")}));
    EXPECT_EQ(m_recorder->threads, std::vector<std::thread::id>(200, std::this_thread::get_id()));
}

TEST_F(VideoRenderManagerAdaptorTest, TwoAdaptorsOnOneManagerEachGetTheirOwn)
{
    Create();
    auto first = VideoRenderManagerAdaptor::initForRemoteRenderManager();
    auto second = VideoRenderManagerAdaptor::initForRemoteRenderManager();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto other = std::make_shared<NotifyRecorder>();
    quint32 firstId = 0, secondId = 0;
    first->addRender(&m_view, &firstId, m_recorder, MemberCallback(&NotifyRecorder::onRender));
    second->addRender(&m_view, &secondId, other, MemberCallback(&NotifyRecorder::onRender));
    // Both renders live in the same manager, so the ids have to differ for each notification to
    // find its adaptor.
    ASSERT_NE(firstId, secondId);
    // The streams start at 10 and 20, so a notification delivered to the wrong recorder would show
    // by its number.
    Remote()->StartRaising(firstId, 10, 3);
    Remote()->WaitRaised();
    Remote()->StartRaising(secondId, 20, 2);
    Remote()->WaitRaised();
    Drain();
    EXPECT_EQ(m_recorder->Values("wParam"), (std::vector<uint>{10, 11, 12}));
    EXPECT_EQ(m_recorder->Values("lParam"), std::vector<uint>(3, firstId));
    EXPECT_EQ(other->Values("wParam"), (std::vector<uint>{20, 21}));
    EXPECT_EQ(other->Values("lParam"), std::vector<uint>(2, secondId));
}

TEST_F(VideoRenderManagerAdaptorTest, NothingArrivesAfterDestroyOrForADestroyedAdaptorOrAGoneTarget)
{
    Create();
    auto remote = VideoRenderManagerAdaptor::initForRemoteRenderManager();
    ASSERT_NE(remote, nullptr);
    // The count is static and shared by all adaptors, so the tests compare with a starting value
    // instead of a fixed number.
    const size_t live = VideoRenderManagerAdaptor::liveCount();
    quint32 id = 0;
    remote->addRender(&m_view, &id, m_recorder, MemberCallback(&NotifyRecorder::onRender));
    remote->destroy();
    EXPECT_EQ(VideoRenderManagerAdaptor::liveCount(), live - 1);
    EXPECT_EQ(remote->videoRenderManager(), nullptr);
    // The manager still has the render after destroy and raises as before. It is the adaptor's
    // side that has to drop the notification.
    EXPECT_TRUE(Remote()->Raise(id, 1));
    // A destroyed adaptor answers every render operation with 0 and calls nothing.
    components.log.Clear();
    Outs outs;
    for (const Row& row : Rows("VideoRenderManager1"))
        EXPECT_EQ(row.call(*remote, outs), 0);
    EXPECT_TRUE(components.log.Calls().empty());

    // An adaptor gone without destroy leaves the list too.
    auto again = VideoRenderManagerAdaptor::initForRemoteRenderManager();
    again->addRender(&m_view, &id, m_recorder, MemberCallback(&NotifyRecorder::onRender));
    // The last reference goes here without destroy, so destruction alone has to take the adaptor
    // off the list.
    again.reset();
    EXPECT_EQ(VideoRenderManagerAdaptor::liveCount(), live - 1);
    EXPECT_TRUE(Remote()->Raise(id, 2));

    // A target that is gone gets nothing either.
    auto third = VideoRenderManagerAdaptor::initForRemoteRenderManager();
    auto gone = std::make_shared<NotifyRecorder>();
    third->addRender(&m_view, &id, gone, MemberCallback(&NotifyRecorder::onRender));
    // The third adaptor is still alive, but its weak target is now empty, so the notification
    // finds nobody to call.
    gone.reset();
    EXPECT_TRUE(Remote()->Raise(id, 3));
    // Handles whatever is still queued. Without this a wrongly queued notification would go unseen
    // and the count of 0 would prove nothing.
    Drain();
    EXPECT_EQ(m_recorder->Count(), 0u);
}

TEST_F(VideoRenderManagerAdaptorTest, DestroyRacingTenThousandNotifications)
{
    Create();
    auto remote = VideoRenderManagerAdaptor::initForRemoteRenderManager();
    ASSERT_NE(remote, nullptr);
    quint32 id = 0;
    remote->addRender(&m_view, &id, m_recorder, MemberCallback(&NotifyRecorder::onRender));
    // Raises 0 to 9999 on the fake's thread while this thread goes on to destroy the adaptor.
    Remote()->StartRaising(id, 0, 10000);
    // Let some arrive first, then destroy and free the adaptor while the rest come.
    ASSERT_TRUE(ProcessMainThreadEventsUntil([this] { return m_recorder->Count() > 0; }));
    remote->destroy();
    remote.reset();
    // Ends the raising before the queue is drained, so nothing new can be queued after the drain.
    Remote()->WaitRaised();
    Drain();
    // What arrived is a beginning of the stream, in order.
    const std::vector<uint> values = m_recorder->Values("wParam");
    // How many arrive depends on timing, so only the upper limit is fixed. Value i at place i then
    // rules out gaps, repeats and changes of order.
    ASSERT_LE(values.size(), 10000u);
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], i);
}

TEST_F(VideoRenderManagerAdaptorTest, ALocalAdaptorBindsItsCameraOrCameraZeroWithoutMultipleVideo)
{
    conftest::Switches switches;
    // Switched on before Create so that camera 2 gets a render manager too. Later only the room
    // flag changes, and both modes run against the same managers.
    switches.multiVideo = true;
    Set(switches);
    components.settings.video.cameras = {{10, L"A"}, {11, L"B"}, {12, L"C"}};
    Create();
    ASSERT_NE(container.GetLocalRenderManager(2), nullptr);
    const size_t live = VideoRenderManagerAdaptor::liveCount();

    // With the flag at 0 the requested index 2 becomes 0, both in renderIndex and in the manager
    // chosen.
    container.m_roomConfig.bEnableMultiVideo = 0;
    auto single = VideoRenderManagerAdaptor::initForLocalRenderManagerWithIndex(2);
    ASSERT_NE(single, nullptr);
    EXPECT_TRUE(single->bLocalVideo());
    EXPECT_EQ(single->renderIndex(), 0u);
    EXPECT_EQ(single->videoRenderManager(), container.GetLocalRenderManager(0));

    container.m_roomConfig.bEnableMultiVideo = 1;
    auto multi = VideoRenderManagerAdaptor::initForLocalRenderManagerWithIndex(2);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->renderIndex(), 2u);
    EXPECT_EQ(multi->videoRenderManager(), container.GetLocalRenderManager(2));
    components.log.Clear();
    EXPECT_EQ(multi->show(4, false), 0);
    // Logged device numbers start at 1, so camera index 2 appears as VideoDevice3.
    EXPECT_EQ(components.log.Calls(), Calls{"VideoDevice3.Preview.Show(4,false)"});
    EXPECT_EQ(VideoRenderManagerAdaptor::liveCount(), live + 2);

    // No render manager: no adaptor, and nothing left in the list.
    EXPECT_EQ(VideoRenderManagerAdaptor::initForLocalRenderManagerWithIndex(3), nullptr);
    EXPECT_EQ(VideoRenderManagerAdaptor::liveCount(), live + 2);
}

TEST_F(VideoRenderManagerAdaptorTest, OutsideAMeetingThereIsNoAdaptor)
{
    const size_t live = VideoRenderManagerAdaptor::liveCount();
    EXPECT_EQ(VideoRenderManagerAdaptor::initForRemoteRenderManager(), nullptr);
    EXPECT_EQ(VideoRenderManagerAdaptor::initForLocalRenderManagerWithIndex(0), nullptr);
    EXPECT_EQ(VideoRenderManagerAdaptor::liveCount(), live);
    // An adaptor built directly is bound to no manager, and its calls answer 0.
    VideoRenderManagerAdaptor plain;
    EXPECT_EQ(plain.videoRenderManager(), nullptr);
    EXPECT_EQ(plain.show(1, true), 0);
}

TEST_F(VideoRenderManagerAdaptorTest, OnceTheContainerReleasedTheManagersEveryMethodAnswersZeroAndTouchesNothing)
{
    Create();
    auto remote = VideoRenderManagerAdaptor::initForRemoteRenderManager();
    auto local = VideoRenderManagerAdaptor::initForLocalRenderManagerWithIndex(0);
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(local, nullptr);
    container.DestroyComponent();
    // Checks both releases, because the local adaptor's render manager is the preview of
    // VideoDevice1.
    ASSERT_TRUE(components.log.Has("VideoRenderManager1.Released"));
    ASSERT_TRUE(components.log.Has("VideoDevice1.Released"));
    components.log.Clear();
    for (auto* adaptor : {remote.get(), local.get()})
        for (const Row& row : Rows("any"))
        {
            SCOPED_TRACE(row.what);
            Outs outs;
            // A marker for the "state" row: a getState that filled the object without a manager
            // would replace the 5.
            outs.state->nBitrate = 5;
            EXPECT_EQ(row.call(*adaptor, outs), 0);
            EXPECT_EQ(outs.renderId, 77u);
            EXPECT_EQ(outs.size, 64u);
            EXPECT_EQ(outs.state->nBitrate, 5);
        }
    const uint8_t byte = 1;
    // Not part of the rows, so it is called separately. Without a manager it answers 0, not the
    // negative failure that a live manager gives for an unknown stream.
    EXPECT_EQ(remote->write(1, &byte, 1), 0);
    EXPECT_TRUE(components.log.Calls().empty());
}

} // namespace rendermanagertest
