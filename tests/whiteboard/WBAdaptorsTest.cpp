// The two halves of the bridge to the whiteboard core: the notify adaptor's conversions of the
// core's events as a table, the board state and page pictures it builds, and the operate
// adaptor's requests (new and changed shapes, truncated points and sizes, no component).
#include "WBCoreFake.h"

#include "multiwhiteboard/container/WBData.h"
#include "whiteboard/controller/CMultiWBNotifyAdaptor.h"
#include "whiteboard/controller/MultiWBOperateAdaptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using namespace whiteboard;
namespace mw = multiwhiteboard;

// Writes every call it receives as one line of text.
class RecordingController final : public MultiWBOperateDelegate
{
public:
    QStringList calls;
    // The last object delivered by each kind of event is kept here, so a test can look at its
    // fields after the call. They stay null until such an event arrives, so tests check the calls
    // before they dereference.
    std::shared_ptr<WBData> board;
    std::shared_ptr<WBGraphicsObj> shape;
    std::shared_ptr<WBPictureGraphics> picture;

    void OnLoginRep(quint32 result) override { Add(QStringLiteral("OnLoginRep %1").arg(result)); }
    void OnCloseAllWB() override { Add(QStringLiteral("OnCloseAllWB")); }
    bool OnAddWB(quint32 id, const QString& name, int type) override
    {
        Add(QStringLiteral("OnAddWB %1 [%2] %3").arg(id).arg(name).arg(type));
        // The adaptor hands this answer back to the core, which is how a test tells a delivered
        // board from one refused for lack of a controller.
        return true;
    }
    void OnInitWB(quint32 id, const std::shared_ptr<WBData>& data) override
    {
        board = data;
        Add(QStringLiteral("OnInitWB %1").arg(id));
    }
    void OnSetScrollPosition(quint32 id, const QPointF& pt) override
    {
        Add(QStringLiteral("OnSetScrollPosition %1 %2 %3").arg(id).arg(pt.x()).arg(pt.y()));
    }
    void OnSetWBBkColor(quint32 id, const QColor& first, const QColor& second) override
    {
        Add(QStringLiteral("OnSetWBBkColor %1 %2 %3").arg(id).arg(first.name(), second.name()));
    }
    void OnSetIndicator(quint32 id, const QPointF& pt) override
    {
        Add(QStringLiteral("OnSetIndicator %1 %2 %3").arg(id).arg(pt.x()).arg(pt.y()));
    }
    void OnMessage(quint32 id, int page, const QString& text) override
    {
        Add(QStringLiteral("OnMessage %1 %2 [%3]").arg(id).arg(page).arg(text));
    }
    void OnCanSendFile(quint32 id, const QString& file) override { Add(QStringLiteral("OnCanSendFile %1 %2").arg(id).arg(file)); }
    void OnRecvSubFileComplete(quint32 id, const QString& file, qint64 index,
                               const std::shared_ptr<WBPictureGraphics>& pic) override
    {
        picture = pic;
        Add(QStringLiteral("OnRecvSubFileComplete %1 %2 %3").arg(id).arg(file).arg(index));
    }
    void OnAddWBObject(quint32 id, int page, const std::shared_ptr<WBGraphicsObj>& obj) override
    {
        shape = obj;
        Add(QStringLiteral("OnAddWBObject %1 %2 type=%3 id=%4").arg(id).arg(page).arg(obj->m_obj_type).arg(obj->m_id));
    }
    void OnModifyWBObject(quint32 id, int page, const std::shared_ptr<WBGraphicsObj>& obj) override
    {
        shape = obj;
        Add(QStringLiteral("OnModifyWBObject %1 %2 type=%3 id=%4").arg(id).arg(page).arg(obj->m_obj_type).arg(obj->m_id));
    }
    void OnRemoveWBObject(quint32 id, int page, quint32 objID) override
    {
        Add(QStringLiteral("OnRemoveWBObject %1 %2 %3").arg(id).arg(page).arg(objID));
    }

private:
    void Add(const QString& line) { calls.append(line); }
};

// The sixteen bytes all differ, so a byte or group in the wrong place changes the text that the
// adaptor produces.
const GUID kDocGuid{0x01020304, 0x0506, 0x0708, {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10}};
const char* const kDocGuidText = "01020304-0506-0708-090a-0b0c0d0e0f10";

// The type is given apart from the record's class, so a row can pair a valid record with a type
// the adaptor has to drop, such as 14. The caller owns the record; a temporary passed with get()
// lives until the event call has returned.
template <typename Record>
std::unique_ptr<Record> RecordWithId(uint32_t id, int32_t type)
{
    auto record = std::make_unique<Record>();
    record->m_id = id;
    record->m_obj_type = type;
    return record;
}

// Colours arrive with red in the lowest byte: 0x123456 is red 0x56, green 0x34 and blue 0x12, so
// its name is #563412. Index 3 finds a first colour in the adaptor's table; index 9 lies outside
// it, so the given colour is used for both. Shapes are filtered by type number: 0 and 14 lead to
// no call, whereas 9, the hand, is delivered. A null board name becomes an empty text.
TEST(WBNotifyAdaptor, ConvertsEachEventIntoOneControllerCall)
{
    const mw::WBPoint indicator{-5, 7};
    const mw::WBPoint scroll{30, 45};
    const struct Row
    {
        const char* what;
        std::function<void(CMultiWBNotifyAdaptor&)> event;
        QStringList calls;
    } rows[] = {
        {"indicator", [&](auto& n) { n.OnSetIndicator(7, &indicator); }, {"OnSetIndicator 7 -5 7"}},
        {"scroll", [&](auto& n) { n.OnSetScrollPosition(7, &scroll); }, {"OnSetScrollPosition 7 30 45"}},
        {"background of the table", [](auto& n) { n.OnSetWBBkColor(7, 3, 0x123456); },
         {"OnSetWBBkColor 7 #e1f3fa #563412"}},
        {"background outside the table", [](auto& n) { n.OnSetWBBkColor(7, 9, 0x123456); },
         {"OnSetWBBkColor 7 #563412 #563412"}},
        {"shape of type 0 dropped", [](auto& n) { n.OnAddWBObject(7, 1, RecordWithId<mw::WBGraphicsObj>(11, 0).get()); }, {}},
        {"shape of type 14 dropped",
         [](auto& n) { n.OnAddWBObject(7, 1, RecordWithId<mw::WBPointGraphics>(11, 14).get()); }, {}},
        {"hand delivered", [](auto& n) { n.OnAddWBObject(7, 2, RecordWithId<mw::WBHandGraphics>(12, 9).get()); },
         {"OnAddWBObject 7 2 type=9 id=12"}},
        {"changed rectangle", [](auto& n) { n.OnModifyWBObject(7, 3, RecordWithId<mw::WBRectGraphics>(13, 5).get()); },
         {"OnModifyWBObject 7 3 type=5 id=13"}},
        {"removal", [](auto& n) { n.OnRemoveWBObject(7, 2, 99); }, {"OnRemoveWBObject 7 2 99"}},
        {"board added, no name", [](auto& n) { EXPECT_TRUE(n.OnAddWB(7, nullptr, 2)); }, {"OnAddWB 7 [] 2"}},
        {"message", [](auto& n) { n.OnMessage(7, 4, "hi"); }, {"OnMessage 7 4 [hi]"}},
        {"file may be sent", [](auto& n) { n.OnCanSendFile(7, &kDocGuid); },
         {QStringLiteral("OnCanSendFile 7 %1").arg(QLatin1String(kDocGuidText))}},
        {"login", [](auto& n) { n.OnLoginRep(4000000000u); }, {"OnLoginRep 4000000000"}},
    };
    for (const Row& row : rows)
    {
        // Each row gets its own controller and adaptor, so the recorded list holds that row's
        // calls and nothing from earlier ones.
        RecordingController controller;
        CMultiWBNotifyAdaptor notify;
        notify.setController(&controller);
        row.event(notify);
        EXPECT_EQ(controller.calls, row.calls) << row.what;
    }
}

TEST(WBNotifyAdaptor, DeliveredHandKeepsTheRecordsId)
{
    RecordingController controller;
    CMultiWBNotifyAdaptor notify;
    notify.setController(&controller);
    auto hand = RecordWithId<mw::WBHandGraphics>(0xABCDEF, 9);
    hand->m_point = {{1, 2}, {3, 4}};
    notify.OnAddWBObject(7, 1, hand.get());
    // This has to come first: it stops the test if no shape arrived or it is of another class, and
    // the static cast further down relies on that.
    ASSERT_NE(std::dynamic_pointer_cast<WBHandGraphics>(controller.shape), nullptr);
    EXPECT_EQ(controller.shape->m_id, 0xABCDEFu);
    EXPECT_EQ(std::static_pointer_cast<WBHandGraphics>(controller.shape)->m_point,
              (QList<QPointF>{{1, 2}, {3, 4}}));
}

TEST(WBNotifyAdaptor, BoardStateBecomesTheBoardObjects)
{
    RecordingController controller;
    CMultiWBNotifyAdaptor notify;
    notify.setController(&controller);
    // The record's status name is left unset on purpose: it must reach the board as an empty
    // QString that is not null.
    mw::WBData record;
    record.m_status.m_page = 2;
    record.m_status.m_zoom = -2;
    record.m_status.m_bkcolor = 0x123456;
    record.m_status.m_indicator_point = {-5, 7};
    record.m_document.m_page_count = 3;
    record.m_document.m_page_size = {640, 480};
    record.m_document.m_file_guid = kDocGuid;
    record.m_document.m_file_name = "plan.pdf";
    notify.OnInitWB(9, &record);

    // Stops the test if the board did not arrive, since controller.board would then be null and is
    // dereferenced next.
    ASSERT_EQ(controller.calls, QStringList{"OnInitWB 9"});
    const WBData& board = *controller.board;
    EXPECT_FALSE(board.m_status->m_name.isNull()) << "an empty name is a text, not none";
    EXPECT_TRUE(board.m_status->m_name.isEmpty());
    EXPECT_EQ(board.m_status->m_page, 2);
    EXPECT_EQ(board.m_status->m_zoom, -2);
    // In the board state the colour stays the core's plain number; it is not turned into a QColor
    // as it is for a background event.
    EXPECT_EQ(board.m_status->m_bkcolor, 0x123456);
    EXPECT_EQ(board.m_status->m_indicator_point, QPointF(-5, 7));
    EXPECT_EQ(board.m_document->m_page_count, 3);
    EXPECT_EQ(board.m_document->m_page_size, QSizeF(640, 480));
    EXPECT_EQ(board.m_document->m_file_guid, QLatin1String(kDocGuidText));
    EXPECT_EQ(board.m_document->m_file_name, QStringLiteral("plan.pdf"));
    EXPECT_TRUE(board.m_document->m_page_vector.isEmpty());
}

TEST(WBNotifyAdaptor, PagePictureCarriesTheDocumentsGuidAndNoId)
{
    RecordingController controller;
    CMultiWBNotifyAdaptor notify;
    notify.setController(&controller);
    mw::WBPictureGraphics record;
    // The record's own guid differs from the one passed with the event, so the check below shows
    // that the picture takes the document's guid and not the record's.
    record.m_file_guid = GUID{0xFFFFFFFF, 0, 0, {}};
    record.m_file_name = "page2.png";
    record.m_file_stream_pos = 10;
    record.m_file_stream_length = 20;
    record.m_point = {{0, 0}, {640, 480}};
    notify.OnRecvSubFileComplete(9, &kDocGuid, 1, &record);

    ASSERT_EQ(controller.calls, QStringList{QStringLiteral("OnRecvSubFileComplete 9 %1 1").arg(QLatin1String(kDocGuidText))});
    const WBPictureGraphics& picture = *controller.picture;
    EXPECT_EQ(picture.m_id, 0u);
    EXPECT_EQ(picture.m_obj_type, kTypePicture);
    EXPECT_EQ(picture.m_file_guid, QLatin1String(kDocGuidText));
    EXPECT_EQ(picture.m_file_name, QStringLiteral("page2.png"));
    EXPECT_EQ(picture.m_file_stream_pos, 10u);
    EXPECT_EQ(picture.m_file_stream_length, 20u);
    EXPECT_EQ(picture.m_point, (QList<QPointF>{{0, 0}, {640, 480}}));
}

TEST(WBNotifyAdaptor, WithoutControllerReachesNothingAndRefusesNewBoards)
{
    CMultiWBNotifyAdaptor notify;
    // Without a controller nobody can take the board, so the answer is false; the other events are
    // simply dropped.
    EXPECT_FALSE(notify.OnAddWB(1, "x", 1));
    mw::WBData record;
    notify.OnInitWB(1, &record);
    RecordingController controller;
    notify.setController(&controller);
    // Setting null after a real controller must detach it again, so the next event may not reach
    // the old one.
    notify.setController(nullptr);
    notify.OnCloseAllWB();
    EXPECT_TRUE(controller.calls.isEmpty());
}

// A controller that is replaced may end at once: the replacement waits for the call that is
// running in it.
TEST(WBNotifyAdaptor, ReplacingTheControllerWaitsForItsRunningCall)
{
    struct SlowController final : MultiWBOperateDelegate
    {
        // The flags are atomic because the core thread and the test thread both use them: entered
        // tells that the call is running, release lets it end.
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        void OnCloseAllWB() override
        {
            entered = true;
            while (!release)
                std::this_thread::yield();
        }
    } controller;
    CMultiWBNotifyAdaptor notify;
    notify.setController(&controller);
    std::thread core([&] { notify.OnCloseAllWB(); });
    // The call has to be inside the controller before it is replaced. If the replacement came
    // first, the event would find no controller, entered would stay false and this loop would not
    // end.
    while (!controller.entered)
        std::this_thread::yield();
    std::atomic<bool> replaced{false};
    std::thread main([&] {
        notify.setController(nullptr);
        replaced = true;
    });
    EXPECT_FALSE(replaced.load()) << "replaced while the controller was still in a call";
    // The release must come before the joins: the core thread spins until it is set, and the
    // replacing thread waits for that call to end.
    controller.release = true;
    core.join();
    main.join();
    EXPECT_TRUE(replaced.load());
}

// Connects the adaptor to a recorded core. The component source is static and so outlives a single
// test; SetUp installs it before a test builds an adaptor, and TearDown removes it because its
// lambda refers to this fixture.
class WBOperateAdaptorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MultiWBOperateAdaptor::SetComponentSource([this](mw::IMultiWhiteBoardNotify* notify) {
            // Keeping the notify object lets a test raise core events through core.notify, the way
            // the real core would.
            core.notify = notify;
            // withComponent is read when the source is asked, so a test has to clear it before it
            // makes the adaptor. The component is a member of the fixture, which keeps ownership
            // of it.
            return withComponent ? &core : nullptr;
        });
    }
    void TearDown() override { MultiWBOperateAdaptor::SetComponentSource(nullptr); }

    wbtest::WBCoreFake core;
    RecordingController controller;
    bool withComponent = true;
};

TEST_F(WBOperateAdaptorTest, ShapesTravelAsTheirCoreRecords)
{
    MultiWBOperateAdaptor adaptor(&controller);
    const struct Row
    {
        const char* what;
        std::shared_ptr<WBGraphicsObj> shape;
        bool modify;
        QString request; // empty: nothing sent
    } rows[] = {
        {"new pencil", std::make_shared<WBPencilGraphics>(), false, "AddObject 5 2 type=3"},
        {"new text", std::make_shared<WBTextGraphics>(), false, "AddObject 5 2 type=8"},
        {"new hand", std::make_shared<WBHandGraphics>(), false, {}},
        {"new base line", std::make_shared<WBLineGraphics>(), false, {}},
        {"changed hand", std::make_shared<WBHandGraphics>(), true, {}},
        {"changed rectangle", std::make_shared<WBRectGraphics>(), true, "ModifyObject 5 2 type=5"},
    };
    for (const Row& row : rows)
    {
        // Clears what earlier rows sent, so that the size check below counts this row's requests
        // alone.
        core.Forget();
        // A known id shows what happens to it: it stays 4321 when nothing is sent, a change is
        // sent under it, and adding replaces it with the new record's id.
        row.shape->m_id = 4321;
        if (row.modify)
            adaptor.modifyObject(5, 2, row.shape);
        else
            adaptor.addObject(5, 2, row.shape);
        const QStringList sent = core.Requests();
        // Hands, and the base line class, have no request; a dropped shape must also keep its id,
        // or it would point to a record that was not made.
        if (row.request.isEmpty())
        {
            EXPECT_TRUE(sent.isEmpty()) << row.what;
            EXPECT_EQ(row.shape->m_id, 4321u) << row.what;
            continue;
        }
        ASSERT_EQ(sent.size(), 1) << row.what;
        // Checked apart from the id, so that a wrong request or type stops being confused with a
        // wrong id.
        EXPECT_TRUE(sent[0].startsWith(row.request)) << row.what << ": " << sent[0].toStdString();
        const quint32 recordId = core.Records().back()->m_id;
        EXPECT_EQ(sent[0], QStringLiteral("%1 id=%2").arg(row.request).arg(recordId)) << row.what;
        if (row.modify)
            EXPECT_EQ(recordId, 4321u) << row.what << ": a change is sent under the shape's id";
        else
            EXPECT_EQ(row.shape->m_id, recordId) << row.what << ": the shape takes the record's id";
    }
}

TEST_F(WBOperateAdaptorTest, SendingAShapeAgainMakesANewRecord)
{
    MultiWBOperateAdaptor adaptor(&controller);
    auto pencil = std::make_shared<WBPencilGraphics>();
    adaptor.addObject(5, 1, pencil);
    const quint32 first = pencil->m_id;
    // The id from the first sending does not turn the second into a change: addObject makes
    // another record and gives the pencil that record's id.
    adaptor.addObject(5, 1, pencil);
    EXPECT_NE(pencil->m_id, first);
    EXPECT_EQ(core.Records().size(), 2u);
}

TEST_F(WBOperateAdaptorTest, ChangedPictureSendsItsFilesLastPathComponent)
{
    MultiWBOperateAdaptor adaptor(&controller);
    auto picture = std::make_shared<WBPictureGraphics>();
    // The folder part, with its braces, must be cut off, while the space and the accented letter
    // in the file name must come through the conversion to the record's narrow string.
    picture->m_file_name = QStringLiteral("/home/u/Documents/whiteboard/{abc}/photo é.png");
    adaptor.modifyObject(5, 1, picture);
    ASSERT_EQ(core.Records().size(), 1u);
    const auto* record = dynamic_cast<const mw::WBPictureGraphics*>(core.Records()[0].get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_file_name, "photo é.png");
}

TEST_F(WBOperateAdaptorTest, PointsAndSizesAreTruncatedTowardZero)
{
    MultiWBOperateAdaptor adaptor(&controller);
    // Truncation differs from rounding and from rounding down: 12.7 becomes 12 and not 13, -3.2
    // becomes -3 and not -4, and -0.9 becomes 0. Sizes follow the same rule, so 800.9 by 600.2 is
    // sent as 800 by 600.
    adaptor.setScroll(5, QPointF(12.7, -3.2));
    adaptor.setIndicator(5, QPointF(-0.9, 99.99));
    // A distinct answer shows that the open call returns the core's own result.
    core.openAnswer = 77;
    EXPECT_EQ(adaptor.openWithFilePath(QStringLiteral("Board 1"), QSizeF(800.9, 600.2), 0), 77u);
    EXPECT_EQ(core.Requests(), (QStringList{"SetScroll 5 12 -3", "SetIndicator 5 0 99", "Open1 Board 1 800 600 0"}));
}

TEST_F(WBOperateAdaptorTest, WithoutComponentNothingIsSentAndResultsAreMinusOne)
{
    withComponent = false;
    MultiWBOperateAdaptor adaptor(&controller);
    auto pencil = std::make_shared<WBPencilGraphics>();
    pencil->m_id = 55;
    adaptor.addObject(5, 1, pencil);
    // With no record made there is no new id to take, so the shape keeps its own.
    EXPECT_EQ(pencil->m_id, 55u);
    EXPECT_EQ(adaptor.getCount(), -1);
    EXPECT_EQ(adaptor.Destroy(), -1);
    EXPECT_EQ(adaptor.setAccessMode(1), -1);
    // The open calls return an unsigned number, so their -1 appears as 4294967295, the largest
    // 32-bit value.
    EXPECT_EQ(adaptor.openWithFilePath(QStringLiteral("x"), QSizeF(), 0), 4294967295u);
    EXPECT_EQ(adaptor.openWithFileListItem(std::make_shared<FileListItemObj>()), 4294967295u);
    EXPECT_TRUE(core.Requests().isEmpty());
}

TEST_F(WBOperateAdaptorTest, LaterAdaptorRedirectsEventsWithoutANewComponent)
{
    int made = 0;
    // Replaces the fixture's source with one that counts how often a component is asked for; made
    // must therefore outlive the adaptors built from it.
    MultiWBOperateAdaptor::SetComponentSource([&](mw::IMultiWhiteBoardNotify* notify) {
        ++made;
        core.notify = notify;
        return &core;
    });
    {
        MultiWBOperateAdaptor first(&controller);
        // Declared before the adaptor that uses it, so it is destroyed after that adaptor and is
        // not left dangling as its controller.
        RecordingController second;
        MultiWBOperateAdaptor later(&second);
        // The event goes in through the notify object given to the first adaptor, yet must come
        // out at the second controller: both adaptors share one notify adaptor, and the latest
        // controller wins.
        core.notify->OnCloseAllWB();
        EXPECT_EQ(second.calls, QStringList{"OnCloseAllWB"});
        EXPECT_TRUE(controller.calls.isEmpty());
        EXPECT_EQ(made, 1);
        EXPECT_EQ(later.Destroy(), 0);
    }
    // Both released after Destroy returned: the notify adaptor is gone, and the next adaptor
    // asks for a component again.
    EXPECT_EQ(MultiWBOperateAdaptor::NotifyAdaptor(), nullptr);
    MultiWBOperateAdaptor next(&controller);
    EXPECT_EQ(made, 2);
    // The notify adaptor is static, so destroying the component here keeps this test from leaving
    // one behind for the next.
    next.Destroy();
}

TEST_F(WBOperateAdaptorTest, NotifyAdaptorOutlivesAComponentThatWasNotDestroyed)
{
    {
        // Released at the end of this block without a call to Destroy, so the component still
        // holds its pointer to the notify adaptor.
        MultiWBOperateAdaptor adaptor(&controller);
    }
    // The core may still call it: it stays, but reaches no controller.
    ASSERT_NE(MultiWBOperateAdaptor::NotifyAdaptor(), nullptr);
    // It must be the very object the core was given, because the core goes on calling through that
    // pointer.
    EXPECT_EQ(MultiWBOperateAdaptor::NotifyAdaptor(), core.notify);
    core.notify->OnCloseAllWB();
    EXPECT_TRUE(controller.calls.isEmpty());
    MultiWBOperateAdaptor again(&controller);
    // Destroy, followed by the adaptor's release, clears the shared notify adaptor that this test
    // kept alive.
    again.Destroy();
}

} // namespace
