// The way from start-up to the room list end to end on loopback, through real sessions: the
// data container starts the framework and the session layer, asks the testbed's entrance
// server, logs in at its front server and lists its rooms; refusals, wrong passwords, silent,
// malformed and unreachable servers; and the update check against the testbed's update server
// on the login address link.
#include "ConfLoginFixture.h"

#include "sessionmanager/dialers/sessionconnector.h"

namespace {

using namespace conflogin;

// The three phases share one container and build on each other: the entrance answer, then the
// login whose front session is left open, then the room list asked for while that session is up.
TEST_F(ConfLoginTest, EntranceLoginAndRoomList)
{
    EntranceListener entrance;
    container.m_entranceConfig.StartRequestEntranceConfig(&entrance);
    // Checked before the loop is pumped, so the state has to change inside the start call itself
    // and not when the reply comes in.
    EXPECT_EQ(container.GetStateController()->GetCurStateID(), CONF_STATE_ENTRANCE);
    ASSERT_TRUE(PumpUntil([&] { return !entrance.heard.empty(); }));
    EXPECT_EQ(entrance.heard, (Heard{"rep kestrune http://127.0.0.1:8080/config"}));
    // Ends the request while its listener, a local of this test, still exists. Replies that come
    // in after this call are not reported.
    container.m_entranceConfig.RequestEntranceConfigDone();
    const auto values = server.Log().entranceValues;
    // The client version travels as name=value text among the request's values. Its presence is
    // checked, not its position.
    EXPECT_NE(std::find(values.begin(), values.end(), "ClientVersion=2.3.1.0"), values.end());

    ASSERT_EQ(Login(), (Heard{"result 0"}));
    EXPECT_EQ(container.m_dwFrontUserID, 7001u);
    EXPECT_EQ(container.m_strFrontNodeID, "node-alice");
    EXPECT_NE(container.GetLoginSessionID(), 0); // the front session stays open
    const auto logins = server.Log().logins;
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0], (std::pair<std::string, std::string>{"alice", "alice pw"}));

    // The cast is unchecked: it relies on id 3 being registered with a SelectRoomConfState.
    auto* select = static_cast<SelectRoomConfState*>(container.GetStateController()->GetState(3));
    RoomListener rooms;
    select->SetUICallback(&rooms);
    select->StartSelectRoom();
    ASSERT_TRUE(PumpUntil([&] { return rooms.loaded; }));
    EXPECT_EQ(rooms.heard.front(), "OnStartSelectRoom"); // told after the request went out
    ASSERT_EQ(rooms.rooms.size(), 2u);
    const RoomInfo& first = rooms.rooms.front();
    EXPECT_EQ(first.dwRoomID, 101u);
    EXPECT_EQ(first.wRoomAppID, 31);
    EXPECT_EQ(first.strRoomName, "Weekly");
    EXPECT_EQ(first.dwMaxUserCount, 50u);
    EXPECT_EQ(first.dwCurUserCount, 3u);
    EXPECT_EQ(first.strRoomNodeID, "room-node-1");
    EXPECT_EQ(rooms.topNode, 1);
    EXPECT_EQ(container.m_lstRoomInfo.size(), 2u);

    // Cancelling the selection logs out and closes the front session.
    select->CancelSelectRoom();
    // The logout reaches the server a little later, so it is pumped for. The count of exactly 1
    // also shows that nothing before the cancel had logged out.
    EXPECT_TRUE(PumpUntil([&] { return server.Log().logouts == 1; }));
    EXPECT_EQ(container.GetLoginSessionID(), 0);
}

// The server accepts the login and refuses what follows, so the failure comes while a front
// session is open. That session must not be left behind.
TEST_F(ConfLoginTest, RefusedRoomListLeavesTheListEmptyAndClosesTheFrontSession)
{
    testbed::conf::FrontBehaviour front = Front();
    front.roomList = testbed::conf::Answer::Refuse;
    server.SetFront(front);
    ASSERT_EQ(Login(), (Heard{"result 0"}));
    container.m_lstRoomInfo.push_back(RoomInfo{}); // left from before: emptied by the request
    auto* select = static_cast<SelectRoomConfState*>(container.GetStateController()->GetState(3));
    RoomListener rooms;
    select->SetUICallback(&rooms);
    select->StartSelectRoom();
    // Both events are waited for, the start and the refusal, because the list and the session id
    // checked below are settled only once the refusal has been handled.
    ASSERT_TRUE(PumpUntil([&] { return rooms.heard.size() == 2; }));
    EXPECT_EQ(rooms.heard, (Heard{"OnStartSelectRoom", "result 30200"}));
    EXPECT_TRUE(container.m_lstRoomInfo.empty());
    EXPECT_EQ(container.GetLoginSessionID(), 0);
}

TEST_F(ConfLoginTest, OneStepFrontActionLogsInAndFillsTheRoomList)
{
    // Nothing in the application makes state 4 current; driven here by its steps.
    ConfStateController* controller = container.GetStateController();
    ASSERT_NE(controller->GetState(CONF_STATE_LOGIN_FRONT_SERVER), nullptr);
    // A posted step carries a number and no state, so the state has to be made current before the
    // first step is posted.
    controller->SetCurStateID(CONF_STATE_LOGIN_FRONT_SERVER);
    PostConfStateStep(2);
    // Step 3 is held back until the login of step 2 has delivered the user id, since the room list
    // belongs to a logged-in user.
    ASSERT_TRUE(PumpUntil([&] { return container.m_dwFrontUserID == 7001u; }));
    PostConfStateStep(3);
    ASSERT_TRUE(PumpUntil([&] { return container.m_lstRoomInfo.size() == 2; }));
    // Exactly one request: filling the list must not take a repeated or doubled step.
    EXPECT_EQ(server.Log().roomListRequests, 1u);
}

TEST_F(ConfLoginTest, RefusedLoginAndWrongPassword)
{
    struct Case
    {
        const char* name;
        testbed::conf::Answer answer;
        std::string user, password;
        int result;
    };
    // The first row sends good credentials to a server told to refuse. The other two leave the
    // server answering normally, so their codes come from its check of the name and password.
    const Case cases[] = {
        {"refused", testbed::conf::Answer::Refuse, "alice", "alice pw", 30100},
        {"wrong password", testbed::conf::Answer::Normal, "alice", "not it", testbed::conf::kResultWrongPassword},
        {"unknown user", testbed::conf::Answer::Normal, "mallory", "alice pw", testbed::conf::kResultUnknownUser},
    };
    // The server's log runs on through the loop, so the expected logout count grows with it: 1, 2,
    // 3 after the three rows.
    uint32_t logouts = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built afresh for every row, so that the Refuse of the first row does not carry over into
        // the rows that need a normal answer.
        testbed::conf::FrontBehaviour front = Front();
        front.login = c.answer;
        server.SetFront(front);
        SetUser(c.user, c.password);
        EXPECT_EQ(Login(), (Heard{"result " + std::to_string(c.result)}));
        // The refusal is answered with a logout and the front session is closed.
        EXPECT_EQ(container.GetLoginSessionID(), 0);
        ++logouts;
        EXPECT_TRUE(PumpUntil([&] { return server.Log().logouts == logouts; }));
        // No row logs in successfully, so the user id must still be at its initial 0 after each of
        // them.
        EXPECT_EQ(container.m_dwFrontUserID, 0u);
    }
}

// The container's session records go with its release: an entrance request after a release
// and a new start uses the new records, never one kept from before.
TEST_F(ConfLoginTest, EntranceRequestAfterTheContainerStartsAgainUsesItsNewRecords)
{
    EntranceListener first;
    container.m_entranceConfig.StartRequestEntranceConfig(&first);
    ASSERT_TRUE(PumpUntil([&] { return !first.heard.empty(); }));
    container.m_entranceConfig.RequestEntranceConfigDone();

    ASSERT_TRUE(RestartContainer());

    // A separate listener, so that an answer delivered to the earlier one could not pass for the
    // answer to this request.
    EntranceListener second;
    container.m_entranceConfig.StartRequestEntranceConfig(&second);
    ASSERT_TRUE(PumpUntil([&] { return !second.heard.empty(); }));
    EXPECT_EQ(second.heard, (Heard{"rep kestrune http://127.0.0.1:8080/config"}));
    container.m_entranceConfig.RequestEntranceConfigDone();
}

// The states and their actions outlive a release, and so do the records the actions point
// into: a login made before the release and one after it run through the same state.
TEST_F(ConfLoginTest, LoginAfterTheContainerStartsAgainRunsThroughTheStateMadeBefore)
{
    ASSERT_EQ(Login(), (Heard{"result 0"}));
    // Kept to compare addresses after the restart: the same pointer shows that the state was kept
    // and not built again.
    ConfState* before = container.GetStateController()->GetState(CONF_STATE_LOGIN);

    ASSERT_TRUE(RestartContainer());

    EXPECT_EQ(container.GetStateController()->GetState(CONF_STATE_LOGIN), before);
    // The first login left its front session open, so a 0 here shows that the restart dropped the
    // id and did not carry a dead one into the next login.
    EXPECT_EQ(container.GetLoginSessionID(), 0);
    ASSERT_EQ(Login(), (Heard{"result 0"}));
    EXPECT_EQ(container.m_dwFrontUserID, 7001u);
}

TEST_F(ConfLoginTest, EntranceReplyMissingAValueGivesMinusOne)
{
    // One value is missing per round: the platform type in the first, the configuration address in
    // the second. Either gap alone gives the same -1.
    for (bool dropPlatform : {true, false})
    {
        testbed::conf::EntranceBehaviour behaviour;
        (dropPlatform ? behaviour.platformType : behaviour.configCenterAddr).reset();
        server.SetEntrance(behaviour);
        EntranceListener entrance;
        container.m_entranceConfig.StartRequestEntranceConfig(&entrance);
        ASSERT_TRUE(PumpUntil([&] { return !entrance.heard.empty(); }));
        EXPECT_EQ(entrance.heard, (Heard{"failed -1"}));
        container.m_entranceConfig.RequestEntranceConfigDone();
    }
    // An empty but present text is passed on as it arrived.
    testbed::conf::EntranceBehaviour empty;
    // Empty is not the same as absent: the reset above removes the value and fails the request,
    // while "" is a valid answer. It shows below as two spaces in a row, with the empty text
    // between them.
    empty.platformType = "";
    server.SetEntrance(empty);
    EntranceListener entrance;
    container.m_entranceConfig.StartRequestEntranceConfig(&entrance);
    ASSERT_TRUE(PumpUntil([&] { return !entrance.heard.empty(); }));
    EXPECT_EQ(entrance.heard, (Heard{"rep  http://127.0.0.1:8080/config"}));
    container.m_entranceConfig.RequestEntranceConfigDone();
}

TEST_F(ConfLoginTest, UnparsablePayloadIsDroppedWithNothingReported)
{
    // Payloads that are no command come first on the session; the good reply behind them is
    // the only thing heard.
    testbed::conf::EntranceBehaviour behaviour;
    behaviour.malformedFirst = true;
    server.SetEntrance(behaviour);
    EntranceListener entrance;
    container.m_entranceConfig.StartRequestEntranceConfig(&entrance);
    ASSERT_TRUE(PumpUntil([&] { return !entrance.heard.empty(); }));
    // Pumps once more after the good reply, so that a late report about the malformed payloads
    // would still be heard and break the comparison.
    Pump();
    EXPECT_EQ(entrance.heard, (Heard{"rep kestrune http://127.0.0.1:8080/config"}));
    container.m_entranceConfig.RequestEntranceConfigDone();

    // Only malformed payloads: nothing at all is reported.
    behaviour.malformedFirst = false;
    behaviour.answer = testbed::conf::Answer::Malformed;
    server.SetEntrance(behaviour);
    EntranceListener silent;
    container.m_entranceConfig.StartRequestEntranceConfig(&silent);
    // The count is 2 because the first half of this test already made one request on the same
    // server.
    ASSERT_TRUE(PumpUntil([&] { return server.Log().entranceRequests == 2; }));
    // The predicate is never true, so this pumps for the full 100 ms. That nothing is reported can
    // only be shown by giving a report time to arrive.
    DefaultMainLoop().PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(silent.heard.empty());
    container.m_entranceConfig.RequestEntranceConfigDone();
}

TEST_F(ConfLoginTest, SecondEntranceRequestClosesTheFirstSession)
{
    testbed::conf::EntranceBehaviour silent;
    silent.answer = testbed::conf::Answer::Silent;
    server.SetEntrance(silent);
    EntranceListener first, second;
    container.m_entranceConfig.StartRequestEntranceConfig(&first);
    // Waits until the server holds the first request, so that the second one replaces a session
    // that is really up and waiting for its answer.
    ASSERT_TRUE(PumpUntil([&] { return server.Log().entranceRequests == 1; }));
    const uint16_t firstSession = container.m_entranceConfig.GetSessionID();
    // Back to the default behaviour, so the second request is answered while the first one never
    // was.
    server.SetEntrance(testbed::conf::EntranceBehaviour{});
    container.m_entranceConfig.StartRequestEntranceConfig(&second);
    EXPECT_NE(container.m_entranceConfig.GetSessionID(), firstSession);
    // The second reply and the closing of the first session can come in either order, so both are
    // waited for together.
    ASSERT_TRUE(PumpUntil([&] { return !second.heard.empty() && server.Log().sessionsClosed >= 1; }));
    EXPECT_EQ(second.heard, (Heard{"rep kestrune http://127.0.0.1:8080/config"}));
    EXPECT_TRUE(first.heard.empty());
    container.m_entranceConfig.RequestEntranceConfigDone();
}

TEST_F(ConfLoginTest, EntranceSessionClosedByTheServer)
{
    testbed::conf::EntranceBehaviour behaviour;
    behaviour.answer = testbed::conf::Answer::Refuse;
    server.SetEntrance(behaviour);
    EntranceListener entrance;
    container.m_entranceConfig.StartRequestEntranceConfig(&entrance);
    ASSERT_TRUE(PumpUntil([&] { return !entrance.heard.empty(); }));
    // A session that was up and then closed by the server gives 4099, unlike the 4098 of a server
    // with which no session could be made.
    EXPECT_EQ(entrance.heard, (Heard{"failed 4099"}));
    container.m_entranceConfig.RequestEntranceConfigDone();
}

TEST_F(ConfLoginTest, ReplyAfterDoneIsNotReported)
{
    testbed::conf::EntranceBehaviour slow;
    server.SetEntrance(slow);
    EntranceListener entrance;
    container.m_entranceConfig.StartRequestEntranceConfig(&entrance);
    // Called before the loop is pumped, so the reply cannot have been delivered yet. This is the
    // case of a done call overtaking its answer.
    container.m_entranceConfig.RequestEntranceConfigDone();
    Pump();
    // Gives the server time to answer over loopback. The pump after it would then deliver the
    // reply if the request were still listening.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Pump();
    EXPECT_TRUE(entrance.heard.empty());
}

TEST_F(ConfLoginTest, UnreachableServerFailsTheEntranceRequest)
{
    // A closed port refuses at once; a server that takes the connection and never answers the
    // session request fails the request when the connector's reply window is over.
    UseFastConnects();
    SilentServer silentServer;
    struct Case
    {
        const char* name;
        uint16_t port;
        bool silent;
    };
    const Case cases[] = {{"closed port", ClosedPort(), false}, {"silent server", silentServer.Port(), true}};
    // Less a tick: the dialer clock counts whole milliseconds.
    const auto replyWindow =
        std::chrono::milliseconds(CSessionConnector::kReplyTimeoutMs / kConnectClockScale - 1);
    // Each server is tried along two ways, the entrance request and the login, because they report
    // the same connection failure differently: a code for the first, a failed creation for the
    // second.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseServerPort(c.port);
        EntranceListener entrance;
        auto start = std::chrono::steady_clock::now();
        container.m_entranceConfig.StartRequestEntranceConfig(&entrance);
        ASSERT_TRUE(PumpUntil([&] { return !entrance.heard.empty(); }));
        EXPECT_EQ(entrance.heard, (Heard{"failed 4098"}));
        container.m_entranceConfig.RequestEntranceConfigDone();
        // Only the silent server has a window to wait out; the closed port may fail sooner. The
        // bound is a lower one, so a slow machine does not break it.
        if (c.silent)
        {
            EXPECT_GE(std::chrono::steady_clock::now() - start, replyWindow);
            EXPECT_TRUE(silentServer.HeardARequest());
        }

        LoginListener login;
        auto* state = static_cast<LoginConfState*>(container.GetStateController()->GetState(2));
        state->SetUICallback(&login);
        // Restarted so that the login's own wait is measured, without the time the entrance
        // request has already used.
        start = std::chrono::steady_clock::now();
        state->LoginServer();
        ASSERT_TRUE(PumpUntil([&] { return !login.heard.empty(); }));
        // The state lives on after this round while the listener is a local of the loop body, so
        // the pointer is taken back before the listener goes.
        state->SetUICallback(nullptr);
        EXPECT_EQ(login.heard, (Heard{"create failed"}));
        if (c.silent)
        {
            EXPECT_GE(std::chrono::steady_clock::now() - start, replyWindow);
            EXPECT_TRUE(silentServer.HeardARequest());
        }
    }
}

TEST_F(ConfLoginTest, UpdateCheckOnTheLoginAddressLink)
{
    using Kind = testbed::conf::UpdateBehaviour::Kind;
    struct Case
    {
        const char* name;
        Kind kind;
        std::optional<std::string> newVersion, minVersion;
        Heard heard;
    };
    const Case cases[] = {
        {"no update", Kind::Normal, "2.3.1.0", "2.0", {"not needed"}},
        {"optional", Kind::Normal, "2.4", "2.3.1", {"need 0 2.4 https://dl.example/a https://dl.example/b"}},
        {"forced", Kind::Normal, "3.0", "2.3.1.1", {"need 1 3.0 https://dl.example/a https://dl.example/b"}},
        {"split in three reads", Kind::Split, "2.4", std::nullopt, {"need 0 2.4 https://dl.example/a https://dl.example/b"}},
        {"not XML", Kind::NotXml, "2.4", std::nullopt, {"fail 2"}},
        {"wrong command", Kind::WrongCommand, "2.4", std::nullopt, {"fail 2"}},
        {"too long", Kind::TooLong, "2.4", std::nullopt, {"fail 2"}},
        {"refused", Kind::Refuse, "2.4", std::nullopt, {"fail 2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testbed::conf::UpdateBehaviour behaviour;
        behaviour.kind = c.kind;
        behaviour.newVersion = c.newVersion;
        behaviour.minVersion = c.minVersion;
        behaviour.downloadUrls = {"https://dl.example/a", "https://dl.example/b"};
        server.SetUpdate(behaviour);
        EXPECT_EQ(CheckUpdate(), c.heard);
    }
    // The log collects the requests of all rows. The last one is enough, since the product and its
    // version do not change between rows.
    const auto updates = server.Log().updates;
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().id, 10000);
    EXPECT_EQ(updates.back().productID, "P1");
    EXPECT_EQ(updates.back().version, "2.3.1.0");
}

TEST_F(ConfLoginTest, UpdateAddressesArePassedOnOnlyInTheSchemeTheProductAllows)
{
    testbed::conf::UpdateBehaviour behaviour;
    behaviour.newVersion = "2.4";
    // The near misses matter most: "https" alone has no address behind it, and "httpsx" merely
    // begins with the allowed scheme. "HTTPS" matches because case is ignored, and it is passed on
    // in its original spelling.
    behaviour.downloadUrls = {"https://dl.example/a", "http://dl.example/b", "file:///etc/passwd",
                              "HTTPS://dl.example/c", "javascript:alert(1)", "kestrune://update",
                              "ftps://dl.example/d", "https", "httpsx://dl.example/e"};
    server.SetUpdate(behaviour);
    struct Case
    {
        const char* scheme; // the product's setting; null: none
        const char* heard;
    };
    // Without a setting https is allowed, which lets two addresses through. A setting replaces
    // that default and does not add to it: with "ftps" the https addresses are dropped and one is
    // left.
    const Case cases[] = {
        {nullptr, "need 0 2.4 https://dl.example/a HTTPS://dl.example/c"},
        {"ftps", "need 0 2.4 ftps://dl.example/d"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scheme ? c.scheme : "(none)");
        // Read, changed and written back whole, so that the product's other settings, such as its
        // version, stay as they were for the check.
        ClientConfig product;
        container.m_pConfConfig->ReadClientConfig(product);
        if (c.scheme)
            product.mapAppCustomParam[ClientUpdate::kUrlSchemeParam] = c.scheme;
        container.m_pConfConfig->WriteClientConfig(product);
        EXPECT_EQ(CheckUpdate(), (Heard{c.heard}));
        // The stored list has to be the filtered one too, not just the text given to the listener.
        EXPECT_EQ(container.m_clientUpdate.GetDownloadUrls().size(), c.scheme ? 1u : 2u);
    }
}

TEST_F(ConfLoginTest, SilentUpdateServerTimesOutAndStopDeliversNothing)
{
    testbed::conf::UpdateBehaviour behaviour;
    behaviour.kind = testbed::conf::UpdateBehaviour::Kind::Silent;
    server.SetUpdate(behaviour);
    // Short, so that the timeout itself ends this check. It is reported with the same code as a
    // bad reply.
    container.m_clientUpdate.SetReplyTimeoutForTesting(200);
    EXPECT_EQ(CheckUpdate(), (Heard{"fail 2"}));

    // Far longer than the test runs, so that the check below is ended by the stop and not by its
    // timeout.
    container.m_clientUpdate.SetReplyTimeoutForTesting(60000);
    UpdateListener listener;
    LoginParam login;
    container.GetLoginInfoFromCache(login);
    NetworkParam net;
    container.GetLoginNetworkParamFromCache(net);
    ASSERT_TRUE(container.m_clientUpdate.StartUpdate(login, net, &listener));
    // The silent check above already logged one request, so the second shows that this check has
    // reached the server and is waiting when it is stopped.
    ASSERT_TRUE(PumpUntil([&] { return server.Log().updates.size() >= 2; }));
    container.m_clientUpdate.Stop();
    Pump();
    EXPECT_TRUE(listener.heard.empty());
}

TEST_F(ConfLoginTest, ResultOfAnEarlierCheckIsNotTakenForTheNextOne)
{
    testbed::conf::UpdateBehaviour answer;
    answer.newVersion = "9.0";
    server.SetUpdate(answer);
    LoginParam login;
    container.GetLoginInfoFromCache(login);
    NetworkParam net;
    container.GetLoginNetworkParamFromCache(net);
    UpdateListener first;
    ASSERT_TRUE(container.m_clientUpdate.StartUpdate(login, net, &first));
    // The first check's result waits for the main thread, which has not looked yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Looks at the queue without running it. The first result is thereby finished and posted but
    // not delivered, which is the moment the second check has to start in.
    while (DefaultMainLoop().Pending() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GT(DefaultMainLoop().Pending(), 0u);

    testbed::conf::UpdateBehaviour silent;
    silent.kind = testbed::conf::UpdateBehaviour::Kind::Silent;
    server.SetUpdate(silent);
    UpdateListener second;
    ASSERT_TRUE(container.m_clientUpdate.StartUpdate(login, net, &second));
    // This pumping also runs the result queued by the first check, while the second is under way.
    // It has to be recognised as belonging to the earlier check and dropped.
    ASSERT_TRUE(PumpUntil([&] { return server.Log().updates.size() == 2; }));
    DefaultMainLoop().PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    // The second start also silences the first listener: its answer did arrive, but its check had
    // been replaced by then.
    EXPECT_TRUE(first.heard.empty());
    EXPECT_TRUE(second.heard.empty()); // still waiting for its own answer
    container.m_clientUpdate.Stop();
}

TEST_F(ConfLoginTest, UpdateCheckWithoutAnAddress)
{
    LoginParam login;
    login.bSetServerAddr = 1; // typed, but nothing typed
    NetworkParam net;
    UpdateListener listener;
    // The start still succeeds. The missing address is reported later through the listener, as 1
    // and not the 2 of a check whose server gave no usable reply.
    ASSERT_TRUE(container.m_clientUpdate.StartUpdate(login, net, &listener));
    ASSERT_TRUE(PumpUntil([&] { return !listener.heard.empty(); }));
    EXPECT_EQ(listener.heard, (Heard{"fail 1"}));
}

} // namespace
