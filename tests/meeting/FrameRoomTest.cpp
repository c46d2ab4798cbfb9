// The meeting window's rights commands in a meeting on loopback: the window (with placeholder
// panels) enters the testbed's room as an attendee through its own adaptor; the room server's
// record shows what the tool-bar items, the tip and the chair-password sheet sent, and its
// answers come back as the window's message sheet.
#include "FrameFixture.h"
#include "bridge/MeetingRoomLoopbackFixture.h"

#include "meeting/hosts/MeetingAdaptors.h"
#include "platform/defaults/MemoryUserDefaults.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace meetingloop;
using bridgeloop::kRoomUserID;

const QString kChairPassword = QStringLiteral("0123456789abcdefghijklmnopqrstuv");

class FrameRoomTest : public MeetingRoomLoopbackTest
{
protected:
    void SetUp() override
    {
        MeetingRoomLoopbackTest::SetUp();
        shell::SetAppUserDefaults(&m_defaults);
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        ASSERT_EQ(kChairPassword.size(), 32);
        ParticipantRecord me = Person(kRoomUserID);
        me.audio = testbed::room::AudioChannelRecord{0, "mic", 0};
        room.SetParticipant(me);
        room.SetChairPassword(kChairPassword.toStdString());
        m_adaptors.emplace(adaptor.userMgr(), adaptor.config());
        TQWndMainFrameCtrl::setPanelFactory([this](TQVideoAreaWindow*) {
            MeetingPanelSet set = MakePlaceholderPanels(journal);
            set.videoArea = std::make_unique<frametest::RecordingVideo>(journal);
            return set;
        });
        frame = TQWndMainFrameCtrl::instance();
        frame->initAction();
        ASSERT_NO_FATAL_FAILURE(EnterAndStart(*frame->meetingRoomActionAdaptor()));
        ASSERT_TRUE(RunUntil([] { return meeting::MeetingUser(kRoomUserID) != nullptr; }));
        frame->showTQWindow();
        ASSERT_EQ(Local()->bUserRight, testbed::room::kRightAttender);
    }
    void TearDown() override
    {
        if (TQWndMainFrameCtrl::bExistInstance())
            TQWndMainFrameCtrl::destroyMainFrame();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TQWndMainFrameCtrl::setPanelFactory({});
        m_adaptors.reset();
        shell::SetAppUserDefaults(nullptr);
        MeetingRoomLoopbackTest::TearDown();
    }
    static std::shared_ptr<RoomUserInfoObj> Local() { return meeting::MeetingUser(kRoomUserID); }
    static QString Text(const char* key) { return TQCommonString::getCommonStringByKey(QLatin1String(key)); }
    // The message sheet up with that text.
    bool SheetShows(const QString& text)
    {
        return RunUntil([&] { return frame->wnd_SheetMsg()->isVisible() && frame->Lab_SheetMsg()->text() == text; });
    }

    PanelJournal journal = std::make_shared<QStringList>();
    TQWndMainFrameCtrl* frame = nullptr;

private:
    platform::MemoryUserDefaults m_defaults;
    std::optional<meeting::ScopedMeetingAdaptors> m_adaptors;
};

TEST_F(FrameRoomTest, SpeakingAndPresenterRequestsReachTheRoom)
{
    struct Row
    {
        const char* name;
        std::function<void()> act;
        const char* path;
        const char* value;
        std::function<bool()> answered;
    };
    auto speak = [] { return Local()->audioChannel->bState; };
    auto data = [] { return Local()->bDataState; };
    const Row rows[] = {
        {"the speak item asks to speak", [this] { frame->onToolBarItemChange(frame->toolbarItem_Speak()); },
         "Audio/State", "1", [&] { return speak() == 1; }},
        {"the speak item again withdraws the request",
         [this] { frame->onToolBarItemChange(frame->toolbarItem_Speak()); }, "Audio/State", "0",
         [&] { return speak() == 0; }},
        {"the presenter item asks to present", [this] { frame->onToolBarItemChange(frame->toolbarItem_Main()); },
         "DataState", "1", [&] { return data() == 1; }},
        {"the presenter item again withdraws the request",
         [this] { frame->onToolBarItemChange(frame->toolbarItem_Main()); }, "DataState", "0",
         [&] { return data() == 0; }},
        {"the tip of a share asks to present",
         [this] {
             frame->onToolBarItemChange(frame->toolbarItem_Share());
             ASSERT_TRUE(frame->wnd_DesktopShareTip()->isVisible());
             QTest::mouseClick(frame->btn_VncApplyMain(), Qt::LeftButton);
             EXPECT_FALSE(frame->wnd_DesktopShareTip()->isVisible());
         },
         "DataState", "1", [&] { return data() == 1; }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const size_t from = Requests();
        row.act();
        const std::optional<RoomRequest> sent = SentAfter(from, 6509);
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(sent->Value("UserID"), std::to_string(kRoomUserID)) << sent->text;
        EXPECT_EQ(sent->Value(row.path), row.value) << sent->text;
        // The room's answer is in the local record before the next click.
        ASSERT_TRUE(RunUntil(row.answered));
    }
}

TEST_F(FrameRoomTest, TheChairPasswordIsCheckedHereAndByTheRoom)
{
    struct Row
    {
        const char* name;
        QString password;
        const char* error; // the sheet stays with this text; nothing is sent
        QString answer;    // else the room's answer in the message sheet
        quint8 right;
        bool byReturn;     // Return in the field sends the sheet, else its button does
    };
    // The room's refusal is told in its sentence, never in the key of its table entry.
    const QString wrong = Text("Protocol_Error_8472");
    ASSERT_FALSE(wrong.contains(QLatin1String("_Error_")));
    const Row rows[] = {
        {"no password", QString(), "mainframeWnd_Msg_ChairPsdIsEmpty", {}, 2, true},
        {"33 characters", kChairPassword + QLatin1Char('w'), "mainframeWnd_Msg_ChairPsdIsTooLong", {}, 2, false},
        {"a wrong password", QStringLiteral("not-the-room's"), nullptr, wrong, 2, true},
        // Characters beyond the basic plane count once each: 32 of them go to the room.
        {"32 characters beyond the basic plane", QString::fromUcs4(std::u32string(32, U'\U0001F600').c_str(), 32),
         nullptr, wrong, 2, false},
        {"the room's 32 characters", kChairPassword, nullptr, Text("mainframeWnd_lab_ApplyMsg_BecomeChair"), 3, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        frame->endSheetMsg();
        const size_t from = Requests();
        frame->onApplyChair();
        ASSERT_TRUE(frame->wnd_ChairPsd()->isVisible());
        EXPECT_TRUE(frame->edit_Psd()->text().isEmpty());
        EXPECT_FALSE(frame->lab_PsdErrorMsg()->isVisible());
        // Typed where keys can type it; surrogate pairs are inserted whole.
        if (row.password.size() == row.password.toUcs4().size())
            QTest::keyClicks(frame->edit_Psd(), row.password);
        else
            frame->edit_Psd()->insert(row.password);
        if (row.byReturn)
            QTest::keyClick(frame->edit_Psd(), Qt::Key_Return);
        else
            QTest::mouseClick(frame->btn_OK(), Qt::LeftButton);
        if (row.error)
        {
            EXPECT_TRUE(frame->wnd_ChairPsd()->isVisible());
            EXPECT_TRUE(frame->lab_PsdErrorMsg()->isVisible());
            EXPECT_EQ(frame->lab_PsdErrorMsg()->text(), Text(row.error));
            frame->btn_Cancel()->click();
            EXPECT_FALSE(frame->wnd_ChairPsd()->isVisible());
            continue;
        }
        EXPECT_FALSE(frame->wnd_ChairPsd()->isVisible());
        const std::optional<RoomRequest> sent = SentAfter(from, 6511);
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(sent->Value("ChairRight"), "1") << sent->text;
        EXPECT_EQ(sent->Value("ChairPwd"), row.password.toStdString()) << sent->text;
        EXPECT_TRUE(SheetShows(row.answer));
        EXPECT_EQ(Local()->bUserRight, row.right);
    }

    // A chair gives the right up without the sheet.
    frame->endSheetMsg();
    const size_t from = Requests();
    frame->onApplyChair();
    EXPECT_FALSE(frame->wnd_ChairPsd()->isVisible());
    const std::optional<RoomRequest> sent = SentAfter(from, 6511);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->Value("ChairRight"), "0") << sent->text;
    EXPECT_TRUE(SheetShows(Text("mainframeWnd_lab_ApplyMsg_BecomeAttender")));
    EXPECT_EQ(Local()->bUserRight, 2);
    // The refused passwords never left the client.
    EXPECT_EQ(room.Log().Of(6511).size(), 4u);
}

} // namespace
