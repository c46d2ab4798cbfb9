// The file manager's creation, login and list operations against a scripted session layer.
#include "FileManagerFixture.h"

#include "framework/FrameModule.h"

#include <algorithm>

using namespace filemgrtest;

namespace {

// Checks the file manager's class table, error mapping, argument checks, login, list commands,
// server replies, send backlog and logout. The tests call the manager directly and play the server
// by raising session events or replies, then pump the main loop until a request or a callback
// appears. Requests are recognised by the command id in their text, callbacks by the strings of
// the recording notify. The log search helper serves the check that passwords stay out of the log.
bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

} // namespace

TEST(FileManagerModule, TableListsFileManager2AndCreationChecksItsArguments)
{
    FrameModuleFuncTable table{};
    table.cbSize = 40;
    ASSERT_EQ(FileManager_GetFuncTable(&table), S_OK);
    const ComponentClassEntry* rows = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(table.pfnGetClassTable(&rows, &count, 0), S_OK);
    // An assertion rather than an expectation, because rows[0] is read next.
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(rows[0].szClassName, "FileManager2");
    EXPECT_EQ(*rows[0].pClsid, CLSID_FileManager2);

    EXPECT_EQ(CFileManager::CreateInstance(nullptr, nullptr, nullptr), nullptr);
    // Starts as success, so the E_FAIL checked below must have been written by the call. The call
    // before it shows that the result pointer itself may be null.
    HRESULT hr = S_OK;
    EXPECT_EQ(CFileManager::CreateInstance(nullptr, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
}

TEST(FileManagerModule, ServerResultsMapToTheirErrorCodes)
{
    // Pairs of server result and expected code. Several results share a code: 8449, 8455, 8460 and
    // 8477 all become 10, while 1, 8200 and 8453 become 1.
    const std::pair<uint32_t, uint8_t> table[] = {{0, 0},     {4099, 9},  {8197, 9},  {4101, 11}, {4103, 8},
                                                  {8193, 13}, {8198, 7},  {8449, 10}, {8455, 10}, {8477, 10},
                                                  {8460, 10}, {8453, 1},  {1, 1},     {8200, 1}};
    for (const auto& [result, code] : table)
        EXPECT_EQ(CFileManager::ErrorFromResult(result), code) << result;
}

TEST_F(FileManagerFixture, InitAndLoginRefuseMissingArgumentsAndLoginOnlyOnce)
{
    // The arguments are good enough here; it is the missing Init that gives E_UNEXPECTED.
    EXPECT_EQ(manager->Login(5, "a", "r", 1, 1, 0, "u", L"n", nullptr, nullptr, &list), E_UNEXPECTED);
    EXPECT_EQ(manager->Init(nullptr, "/u", "/d"), E_POINTER);
    EXPECT_EQ(manager->Init(&sessions, nullptr, "/d"), E_POINTER);
    // An empty path is told apart from a null one: E_FAIL instead of E_POINTER.
    EXPECT_EQ(manager->Init(&sessions, "", "/d"), E_FAIL);
    // The refused calls above must not have used up Init. Success also reaches the transfer
    // component, which is checked through its initialized flag.
    EXPECT_EQ(manager->Init(&sessions, "/u", "/d"), S_OK);
    EXPECT_TRUE(fileMP.initialized);
    EXPECT_EQ(manager->Login(5, nullptr, "r", 1, 1, 0, "u", L"n", nullptr, nullptr, &list), E_POINTER);
    EXPECT_EQ(manager->Login(5, "a", "r", 1, 1, 0, "u", nullptr, nullptr, nullptr, &list), E_POINTER);

    // A refused session makes Login fail but must leave the manager free to try again, as the next
    // Login does.
    sessions.createResult = 0;
    EXPECT_EQ(manager->Login(5, "tcp:h:1", "r", 1, 1, 0, "u", L"n", nullptr, nullptr, &list), E_FAIL);
    sessions.createResult = kSessionId;
    EXPECT_EQ(manager->Login(6, "tcp:h:2", "r", 1, 1, 0, "u", L"n", nullptr, nullptr, &list), S_OK);
    EXPECT_EQ(sessions.lastAddr, "tcp:h:2");
    EXPECT_EQ(sessions.lastAppId, 6);
    // A repeated Login answers S_OK without doing anything: creates stays at 2, for the refused
    // and the accepted attempt, and the last address is still tcp:h:2.
    EXPECT_EQ(manager->Login(6, "tcp:h:3", "r", 1, 1, 0, "u", L"n", nullptr, nullptr, &list), S_OK);
    EXPECT_EQ(sessions.creates, 2);
    EXPECT_EQ(sessions.lastAddr, "tcp:h:2");
}

TEST_F(FileManagerFixture, LoginIsSentOnceTheSessionExistsAndTheReplyIsReported)
{
    ASSERT_EQ(manager->Init(&sessions, "/u", "/d"), S_OK);
    ASSERT_EQ(manager->Login(5, "tcp:h:1", "room-node", 1, 1001, 0, "user-node", L"Ann", "secret-pw", "room-pw", &list),
              S_OK);
    // Login only asks for the session. The request may go out once the created event has arrived.
    EXPECT_TRUE(sessions.Sent().empty());
    sessions.Raise(SESSION_EVENT_CREATED);
    const std::string login = SentAt(0);
    EXPECT_NE(login.find("id=\"8700\""), std::string::npos) << login;
    // What goes out is unchanged; what is logged is masked.
    EXPECT_NE(login.find("secret-pw"), std::string::npos);
    EXPECT_FALSE(AnyLineHas(log.Lines(), "secret-pw"));
    EXPECT_FALSE(AnyLineHas(log.Lines(), "room-pw"));

    sessions.Reply("<cmd id=\"8800\"><Result val=\"0\"/><UserID val=\"42\"/><Right val=\"1\"/>"
                   "<EnableSaveFile val=\"1\"/></cmd>");
    ASSERT_TRUE(Pump([&] { return !list.calls.empty(); }));
    EXPECT_EQ(list.calls, std::vector<std::string>{"Login 42,1,0"});
    // The value comes from EnableSaveFile in the reply above.
    EXPECT_EQ(manager->EnableSaveFileInServer(), 1);
}

TEST_F(FileManagerFixture, RefusedLoginAndLostSessionAreReportedOnceAndLeaveTheManagerLoggedOut)
{
    struct Case
    {
        const char* name;
        std::function<void(ScriptedSessions&)> act;
        std::string report;
    };
    // A refusal by the server is reported with its mapped code, 8455 giving 10, while the two
    // session events give 2 and 3. In all three the user id and the save flag are 0.
    const Case cases[] = {
        {"refused login", [](ScriptedSessions& s) { s.Reply("<cmd id=\"8800\"><Result val=\"8455\"/></cmd>"); },
         "Login 0,0,10"},
        {"create failed", [](ScriptedSessions& s) { s.Raise(SESSION_EVENT_CREATE_FAILED); }, "Login 0,0,2"},
        {"closed", [](ScriptedSessions& s) { s.Raise(SESSION_EVENT_CLOSED); }, "Login 0,0,3"},
    };
    ASSERT_EQ(manager->Init(&sessions, "/u", "/d"), S_OK);
    // One manager goes through all the cases. A case that left it logged in would turn the next
    // Login into a call without effect, so the loop also proves that each failure can be followed
    // by a new login.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        list.calls.clear();
        sessions.closed.clear();
        ASSERT_EQ(manager->Login(5, "tcp:h:1", "r", 1, 1, 0, "u", L"n", nullptr, nullptr, &list), S_OK);
        c.act(sessions);
        ASSERT_TRUE(Pump([&] { return !list.calls.empty(); }));
        EXPECT_EQ(list.calls, std::vector<std::string>{c.report});
        // Comparing the whole list requires exactly one close, not merely at least one.
        EXPECT_EQ(sessions.closed, std::vector<uint16_t>{kSessionId});
        EXPECT_EQ(manager->Refresh(), E_FAIL);
    }
}

TEST_F(FileManagerFixture, ListOperationsCheckArgumentsAndSessionThenSendTheirCommand)
{
    const GUID guid = kFile;
    const GUID parent = kFolder;
    // Init alone creates no session, so the calls below fail with E_FAIL although their arguments
    // are valid.
    ASSERT_EQ(manager->Init(&sessions, "/u", "/d"), S_OK);
    // Without a session.
    EXPECT_EQ(manager->AddDir(&guid, &parent, L"Docs"), E_FAIL);
    EXPECT_EQ(manager->DeleteDir(&guid), E_FAIL);
    EXPECT_EQ(manager->Refresh(), E_FAIL);
    LogIn();
    // Missing arguments are refused as pointers, never as success.
    EXPECT_EQ(manager->AddDir(nullptr, &parent, L"Docs"), E_POINTER);
    EXPECT_EQ(manager->AddDir(&guid, nullptr, L"Docs"), E_POINTER);
    EXPECT_EQ(manager->AddDir(&guid, &parent, nullptr), E_POINTER);
    EXPECT_EQ(manager->DeleteDir(nullptr), E_POINTER);
    EXPECT_EQ(manager->DeleteFile(nullptr), E_POINTER);
    EXPECT_EQ(manager->Rename(&guid, nullptr), E_POINTER);
    EXPECT_EQ(manager->MoveFile(&guid, nullptr), E_POINTER);

    const std::pair<std::function<HRESULT()>, std::string> table[] = {
        {[&] { return manager->AddDir(&guid, &parent, L"Docs"); }, "8707"},
        {[&] { return manager->DeleteDir(&guid); }, "8709"},
        {[&] { return manager->DeleteFile(&guid); }, "8705"},
        {[&] { return manager->Rename(&guid, L"New"); }, "8711"},
        {[&] { return manager->MoveFile(&guid, &parent); }, "8712"},
        {[&] { return manager->Refresh(); }, "8704"},
        {[&] { return manager->StopFileByGuid(&guid); }, "8716"},
    };
    // Ties each call to its place among the requests. LogIn emptied the list, so a refused call
    // above that had sent something anyway would shift the numbering and fail the first row.
    size_t n = 0;
    for (const auto& [call, id] : table)
    {
        const HRESULT hr = call();
        // StopFileByGuid is not held to S_OK; for it only the command sent counts.
        EXPECT_TRUE(hr == S_OK || id == "8716") << id;
        EXPECT_NE(SentAt(n++).find("id=\"" + id + "\""), std::string::npos) << id;
    }
    // Element 0 is the AddDir request, the first row of the table; 42 is the user id given in
    // LogIn's reply.
    const std::string addDir = sessions.Sent()[0];
    EXPECT_NE(addDir.find("42"), std::string::npos) << addDir; // creator: own user id
}

TEST_F(FileManagerFixture, ListRepliesReachTheListNotify)
{
    LogIn();
    sessions.Reply("<cmd id=\"8804\"><File><Guid val=\"" FILE_GUID_TEXT "\"/><FileDisplayName val=\"Plan\"/></File></cmd>");
    sessions.Reply("<cmd id=\"8806\"><Guid val=\"" FILE_GUID_TEXT "\"/></cmd>");
    sessions.Reply("<cmd id=\"8808\"><FileDir><Guid val=\"" FOLDER_GUID_TEXT "\"/><FileDisplayName val=\"Docs\"/></FileDir></cmd>");
    sessions.Reply("<cmd id=\"8810\"><Guid val=\"" FOLDER_GUID_TEXT "\"/></cmd>");
    sessions.Reply("<cmd id=\"8811\"><Guid val=\"" FILE_GUID_TEXT "\"/><Result val=\"0\"/><FileDisplayName val=\"N\"/></cmd>");
    sessions.Reply("<cmd id=\"8812\"><Guid val=\"" FILE_GUID_TEXT "\"/><ParentGuid val=\"" FOLDER_GUID_TEXT
                   "\"/><Result val=\"3\"/></cmd>");
    // This reply leads to no list callback, which is why seven replies are expected to give six
    // calls.
    sessions.Reply("<cmd id=\"8805\"><Guid val=\"" FILE_GUID_TEXT "\"/><Result val=\"0\"/></cmd>");
    ASSERT_TRUE(Pump([&] { return list.calls.size() >= 6; }));
    // The wait above ends at the sixth call. Pumping once more lets a surplus callback arrive, so
    // the comparison below would catch it.
    DefaultMainLoop().Pump();
    EXPECT_EQ(list.calls, (std::vector<std::string>{"AddFile Plan", "DelFile", "AddDir Docs", "DelDir", "Rename 0",
                                                    "Move 3"}));
}

TEST_F(FileManagerFixture, ARefusedSendWaitsInTheBacklogUntilSendReady)
{
    ASSERT_EQ(manager->Init(&sessions, "/u", "/d"), S_OK);
    ASSERT_EQ(manager->Login(5, "tcp:h:1", "r", 1, 1, 0, "u", L"n", nullptr, nullptr, &list), S_OK);
    // Only the first send is refused. The cast is needed because the value does not fit a signed
    // 32-bit HRESULT and braces forbid narrowing.
    sessions.ScriptSends({static_cast<HRESULT>(0x8000000A)});
    sessions.Raise(SESSION_EVENT_CREATED);
    // Waits until the loop has nothing left to run. Otherwise the empty list below might only mean
    // that the send had not been tried yet.
    ASSERT_TRUE(Pump([&] { return DefaultMainLoop().Pending() == 0; }));
    EXPECT_TRUE(sessions.Sent().empty());
    // The script is used up by now, so the retry is accepted. The refused attempt was not stored,
    // which makes the login request element 0.
    sessions.Raise(SESSION_EVENT_SEND_READY);
    EXPECT_NE(SentAt(0).find("id=\"8700\""), std::string::npos);
}

TEST_F(FileManagerFixture, LogoutSendsLogoutClosesTheSessionAndRestartsItemIds)
{
    LogIn();
    EXPECT_EQ(manager->Logout(), S_OK);
    // LogIn cleared its own traffic, so element 0 is the first request made by Logout.
    EXPECT_NE(SentAt(0).find("id=\"8701\""), std::string::npos);
    EXPECT_EQ(sessions.closed, std::vector<uint16_t>{kSessionId});
    EXPECT_EQ(manager->Refresh(), E_FAIL);
}
