// The start-up adaptor end to end against the testbed's login site and room server, and what
// happens to the windows and notify objects when they go while the core is still working: a
// window destroyed mid-login, an adaptor released while its reply travels, a new adaptor bound
// before the old one is released, and rebinding with null and twice.
#include "BridgeLoopbackFixture.h"
#include "bridge/states/EntryStateAdaptors.h"
#include "bridge/states/NotifyKeeper.h"

#include "QStringPrinter.h"

#include <memory>

namespace {

using namespace bridgeloop;

const Heard kEntrySteps = {"state 2", "state 2", "state 3", "state 4", "state 5", "state 6", "state 7", "state 8"};

class StartupLoopbackTest : public BridgeLoopbackTest
{
protected:
    // The user login has been answered: the front server's user id is known.
    bool FrontLoginAnswered() const { return container.m_dwFrontUserID == kFrontUserID; }
    void ForgetFrontLogin() { container.m_dwFrontUserID = 0; }
    void ServeWithRoomPassword(const char* password)
    {
        testbed::room::RoomPresetInput input = PresetInput();
        input.password = password;
        Serve(input);
    }
    // The room server's refusal asking for the password has been handled: the room session it
    // came on is closed.
    bool PasswordRefusalHandled()
    {
        return !room.Log().Of(6501).empty() && container.GetMainSessionID() == 0;
    }
};

TEST_F(StartupLoopbackTest, TheEntryReportsEveryStepThenSuccess)
{
    LoopbackEntryWindow window;
    StartUpRoomStateAdaptor startup(&window);
    startup.StartupMeetingRoom();
    ASSERT_TRUE(RunUntil([&] { return window.HasFinal(); })) << ::testing::PrintToString(window.heard);
    EXPECT_EQ(window.Without("result "), kEntrySteps);
    EXPECT_EQ(window.heard.back(), "result 0");
    EXPECT_EQ(adaptor.getAppStep(), 3);
    auto current = std::make_shared<RoomInfoObj>();
    ASSERT_TRUE(adaptor.getCurrentRoomInfo(current));
    EXPECT_EQ(current->dwRoomID, kRoomID);
    EXPECT_EQ(current->strRoomSrvNodeID, QString::fromStdString(preset.grant.roomSrvNodeID));
    startup.StartupSuccess();
}

TEST_F(StartupLoopbackTest, TheRoomPasswordIsDeclinedThenTypedIntoTheLoginCache)
{
    ServeWithRoomPassword("s3cret");
    LoopbackEntryWindow window;
    StartUpRoomStateAdaptor startup(&window);
    startup.StartupMeetingRoom();
    ASSERT_TRUE(RunUntil([&] { return window.HasFinal(); })) << ::testing::PrintToString(window.heard);
    EXPECT_EQ(window.Without("state "), (Heard{"password?"}));

    // The window's sheet: the typed password goes into the login cache, then the entry resumes.
    auto param = std::make_shared<LoginParamObj>();
    adaptor.getLoginParamFromCache(param);
    param->strRoomPassword = QStringLiteral("s3cret");
    adaptor.setLoginParamToCache(param);
    startup.StartupMeetingRoomWhenInputRoomPassWord();
    ASSERT_TRUE(RunUntil([&] { return window.heard.back().starts_with("result "); }))
        << ::testing::PrintToString(window.heard);
    EXPECT_EQ(window.Without("state "), (Heard{"password?", "result 0"}));
    const std::vector<testbed::room::RoomRequest> logins = room.Log().Of(6501);
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[1].Value("RoomPassword").value_or("<absent>"), "s3cret");
}

TEST_F(StartupLoopbackTest, AWindowDestroyedMidLoginHearsNothingAndThePasswordIsDeclined)
{
    {
        auto window = std::make_unique<LoopbackEntryWindow>();
        LoginStateAdaptor loginAdaptor(window.get());
        loginAdaptor.loginServer();
        window.reset();
        // Under AddressSanitizer a call into the destroyed window would stop the test here.
        ASSERT_TRUE(RunUntil([&] { return FrontLoginAnswered(); }));
        EXPECT_EQ(loginAdaptor.notify()->uiCallback(), nullptr);
    }
    ServeWithRoomPassword("s3cret");
    auto window = std::make_unique<LoopbackEntryWindow>();
    StartUpRoomStateAdaptor startup(window.get());
    startup.StartupMeetingRoom();
    window.reset();
    ASSERT_TRUE(RunUntil([&] { return PasswordRefusalHandled(); }));
    // Nobody typed a password: the notify answered for the gone window.
    EXPECT_FALSE(startup.notify()->InputRoomPassword());
}

TEST_F(StartupLoopbackTest, AnAdaptorReleasedWhileItsReplyTravelsLeavesAnInertNotify)
{
    LoopbackEntryWindow window;
    const size_t retired = RetiredNotifyCount();
    auto loginAdaptor = std::make_unique<LoginStateAdaptor>(&window);
    loginAdaptor->loginServer();
    // The login action still holds the notify; the adaptor goes before the reply arrives.
    loginAdaptor.reset();
    EXPECT_EQ(RetiredNotifyCount(), retired + 1);
    ASSERT_TRUE(RunUntil([&] { return FrontLoginAnswered(); }));
    EXPECT_TRUE(window.heard.empty()) << ::testing::PrintToString(window.heard);

    // The same with the start-up action running: its events after the release reach nobody.
    auto startup = std::make_unique<StartUpRoomStateAdaptor>(&window);
    startup->StartupMeetingRoom();
    startup.reset();
    // The room server's login reply has been taken: the local user has the room's id.
    ASSERT_TRUE(RunUntil([&] { return container.m_userManager.GetLocalUserID() == kRoomUserID; }));
    EXPECT_TRUE(window.heard.empty()) << ::testing::PrintToString(window.heard);
}

TEST_F(StartupLoopbackTest, ANewAdaptorBoundBeforeTheOldIsReleasedReceives)
{
    LoopbackEntryWindow oldWindow;
    LoopbackEntryWindow newWindow;
    auto oldAdaptor = std::make_unique<LoginStateAdaptor>(&oldWindow);
    LoginStateAdaptor newAdaptor(&newWindow);
    oldAdaptor.reset();
    newAdaptor.loginServer();
    ASSERT_TRUE(RunUntil([&] { return newWindow.HasFinal(); }));
    EXPECT_EQ(newWindow.heard, (Heard{"result 0"}));
    EXPECT_TRUE(oldWindow.heard.empty());
}

TEST_F(StartupLoopbackTest, RebindingWithNullThenTwice)
{
    LoopbackEntryWindow first;
    LoopbackEntryWindow second;
    LoginStateAdaptor loginAdaptor(&first);
    loginAdaptor.setUICallback(nullptr);
    loginAdaptor.loginServer();
    ASSERT_TRUE(RunUntil([&] { return FrontLoginAnswered(); }));
    EXPECT_TRUE(first.heard.empty());

    ForgetFrontLogin();
    loginAdaptor.setUICallback(&first);
    loginAdaptor.setUICallback(&second);
    loginAdaptor.loginServer();
    ASSERT_TRUE(RunUntil([&] { return second.HasFinal(); }));
    EXPECT_EQ(second.heard, (Heard{"result 0"}));
    EXPECT_TRUE(first.heard.empty());
}

} // namespace
