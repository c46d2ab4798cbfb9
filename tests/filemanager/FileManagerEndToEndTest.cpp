// Two users' file managers in one room of the testbed's file-list server, with the testbed's
// transfer server behind it: real sessions on loopback, the real transfer component.
#include "FileManagerFixture.h"
#include "FrameworkHome.h"
#include "TempDir.h"

#include "testbed/file/FileTestServer.h"
#include "testbed/filelist/FileListTestServer.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace filemgrtest;

namespace {

// Runs the file managers of two users, ann and bob, against a list server and a transfer server
// and checks what each user is told. The fixture starts the servers and gives each user a session
// manager, a file manager and recorders for list calls and transfer events. A test issues a
// request, pumps the main loop until the recorders or a server counter show the outcome, and then
// compares the recorded text. Waiting has to go through the pump, as the slow-main-thread test
// shows by first holding it back.
constexpr uint16_t kTransferApp = 4;
constexpr uint16_t kListApp = 6;
constexpr const char* kRoom = "room-1";

// A file that cannot be opened yields an empty string, so a missing download shows up as a content
// mismatch.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One user's client side. The fixture creates both components and releases them in TearDown; the
// recorders live here because the file manager is given pointers to them and they must outlast it.
struct User
{
    ISessionManager2* sessions = nullptr;
    IFileManager* manager = nullptr;
    RecordingListNotify list;
    EventLog events;
    WBASE_NOTIFY target{};
};

class FileManagerEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's own thread becomes the main loop's thread, as it is the one that calls Pump
        // later.
        DefaultMainLoop().BindToCurrentThread();
        ASSERT_TRUE(home.Start("filemgr-e2e"));
        IComponentFactory* factory = home.Factory();
        // The transfer server comes first because the list server is started with its application
        // id and address.
        ASSERT_TRUE(transfer.Start(factory, kTransferApp, store.Path().string()));
        ASSERT_TRUE(files.Start(factory, kListApp, transfer.AppID(), transfer.AddressLink()));
        // Only ann gets an account. Bob logs in with a null password and is admitted by the room
        // password alone.
        files.AddAccount("ann", "ann-pw");
        files.SetRoomPassword(kRoom, "room-pw");
        for (User* user : {&ann, &bob})
        {
            ASSERT_EQ(factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                               reinterpret_cast<void**>(&user->sessions)),
                      S_OK);
            ASSERT_EQ(user->sessions->Start(true), S_OK);
            ASSERT_EQ(factory->CreateComponent(CLSID_FileManager2, IID_IFileManager, nullptr,
                                               reinterpret_cast<void**>(&user->manager)),
                      S_OK);
            ASSERT_EQ(user->manager->Init(user->sessions, work.Path().c_str(), work.Path().c_str()), S_OK);
            user->target = user->events.Target();
        }
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion in SetUp has failed, so either pointer
        // may still be null here.
        for (User* user : {&ann, &bob})
        {
            // The file manager goes before the session manager it was initialized with.
            if (user->manager)
                user->manager->Release();
            // Runs what is still queued for the main loop while the user's recorders and sessions
            // exist.
            DefaultMainLoop().Pump();
            if (user->sessions)
            {
                user->sessions->Stop();
                user->sessions->Release();
            }
        }
        files.Stop();
        transfer.Stop();
    }

    // Runs the main loop until the condition holds or 30 s have passed. Callers assert the result,
    // so an answer that never comes fails the test instead of hanging it.
    bool Pump(const std::function<bool()>& done)
    {
        return DefaultMainLoop().PumpUntil(done, std::chrono::seconds(30));
    }
    // S_OK says only that the request was accepted. The server's verdict arrives later as a "Login
    // ..." entry in user.list, and even a wrong password returns S_OK here.
    HRESULT Login(User& user, const char* node, const char* password, const char* roomPassword = "room-pw")
    {
        return user.manager->Login(kListApp, files.AddressLink().c_str(), kRoom, 1, 1001, 0, node, L"User", password,
                                   roomPassword, &user.list);
    }
    // Matches a whole entry anywhere in the user's history, so a call recorded earlier in the test
    // satisfies it too.
    static bool Has(const User& user, const std::string& call)
    {
        return std::find(user.list.calls.begin(), user.list.calls.end(), call) != user.list.calls.end();
    }
    static bool HasEvent(const User& user, uint32_t event)
    {
        // Events are recorded as event/state/item. The slash keeps event 1 from matching an entry
        // that starts with "12/".
        const std::string prefix = std::to_string(event) + "/";
        return std::any_of(user.events.events.begin(), user.events.events.end(),
                           [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }

    FrameworkHome home;
    kes_test::TempDir store{"filemgr-store"};
    kes_test::TempDir work{"filemgr-work"};
    kes_test::TempDir down{"filemgr-down"};
    testbed::file::FileTestServer transfer;
    testbed::filelist::FileListTestServer files;
    User ann;
    User bob;
};

} // namespace

// Follows one file through its whole life: upload by ann, listing for both, download by bob, then
// rename, move and delete. Each step is awaited on both sides before the next, so the server sees
// them in a fixed order.
TEST_F(FileManagerEndToEnd, AKeptUploadReachesBothUsersAndTheOtherDownloadsItByteIdentical)
{
    ASSERT_EQ(Login(ann, "ann", "ann-pw"), S_OK);
    ASSERT_EQ(Login(bob, "bob", nullptr), S_OK);
    ASSERT_TRUE(Pump([&] { return !ann.list.calls.empty() && !bob.list.calls.empty(); }));
    ASSERT_EQ(ann.list.calls[0].rfind("Login ", 0), 0u);
    // Checks the last two fields and leaves the first open. A refused login reads "Login 0,0,10",
    // so ",1,0" means accepted with no error.
    ASSERT_EQ(ann.list.calls[0].substr(ann.list.calls[0].size() - 4), ",1,0") << ann.list.calls[0];
    ASSERT_EQ(bob.list.calls[0].substr(bob.list.calls[0].size() - 4), ",1,0") << bob.list.calls[0];
    ASSERT_EQ(ann.manager->EnableSaveFileInServer(), 1);

    const GUID folder = kFolder;
    const GUID root{};
    ASSERT_EQ(ann.manager->AddDir(&folder, &root, L"Docs"), S_OK);
    // The user who made the change is notified through the list as well, not just the other one.
    ASSERT_TRUE(Pump([&] { return Has(ann, "AddDir Docs") && Has(bob, "AddDir Docs"); }));

    std::string bytes;
    // Steps of 7 visit all 26 letters before repeating: a, h, o, v, c and so on. Lost or misplaced
    // data therefore shows up unless it is shifted by a multiple of 26 bytes.
    for (int i = 0; i < 50000; ++i)
        bytes += static_cast<char>('a' + (i * 7) % 26);
    const std::string path = work.File("plan.final.txt");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // upload reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    WFILELISTITEM record{};
    record.guidFile = kFile;
    record.guidParent = kFolder;
    Copy(record.szDisplayName, L"Plan");
    const std::wstring widePath = WBASELIB::Utf8ToWide(path.c_str());
    const uint32_t upload = ann.manager->StartSendFile2(&record, widePath.c_str(), nullptr, &ann.target);
    ASSERT_NE(upload, 0u);
    // Waiting for failure as well ends the wait at once when the upload goes wrong, and the
    // assertion below then prints the error code.
    ASSERT_TRUE(Pump([&] { return HasEvent(ann, FILEMP_EVENT_FINISHED) || HasEvent(ann, FILEMP_EVENT_FAILED); }));
    EXPECT_EQ(ann.events.events.front(), std::to_string(FILEMP_EVENT_CANSEND) + "/0/" + std::to_string(upload));
    ASSERT_TRUE(HasEvent(ann, FILEMP_EVENT_FINISHED)) << ann.manager->GetErrorCode(upload);
    ASSERT_TRUE(Pump([&] { return Has(ann, "AddFile Plan") && Has(bob, "AddFile Plan"); }));

    // Bob downloads with the check code, application id and address from his own list entry, which
    // proves that the list carries all a receiver needs.
    const WFILELISTITEM listed = bob.list.files.back();
    EXPECT_EQ(listed.dwFileSize, bytes.size());
    // The extension starts at the first dot and is upper-cased: "plan.final.txt" gives
    // "FINAL.TXT".
    EXPECT_EQ(std::wstring(listed.szExtName), L"FINAL.TXT");
    const std::wstring folderPath = WBASELIB::Utf8ToWide(down.Path().c_str());
    const uint32_t download = bob.manager->StartRecvFile(&listed.guidFile, listed.dwCheckCode, listed.wServerAppID,
                                                         listed.szServerAddrLink, folderPath.c_str(), L"", 0,
                                                         &bob.target);
    ASSERT_NE(download, 0u);
    ASSERT_TRUE(Pump([&] { return HasEvent(bob, FILEMP_EVENT_FINISHED) || HasEvent(bob, FILEMP_EVENT_FAILED); }));
    ASSERT_TRUE(HasEvent(bob, FILEMP_EVENT_FINISHED)) << bob.manager->GetErrorCode(download);
    // The search is recursive, so the test does not depend on where below the folder the file
    // lands, only on there being exactly one.
    std::vector<std::filesystem::path> got;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(down.Path()))
        if (entry.is_regular_file())
            got.push_back(entry.path());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(ReadAll(got[0]), bytes);

    // Changes to the list are seen by both.
    const GUID file = kFile;
    // Bob renames and moves a file that ann uploaded, so changes are not tied to the uploader.
    ASSERT_EQ(bob.manager->Rename(&file, L"Plan B"), S_OK);
    ASSERT_TRUE(Pump([&] { return Has(ann, "Rename 0") && Has(bob, "Rename 0"); }));
    ASSERT_EQ(bob.manager->MoveFile(&file, &root), S_OK);
    ASSERT_TRUE(Pump([&] { return Has(ann, "Move 0") && Has(bob, "Move 0"); }));
    ASSERT_EQ(ann.manager->DeleteFile(&file), S_OK);
    ASSERT_TRUE(Pump([&] { return Has(ann, "DelFile") && Has(bob, "DelFile"); }));
    // The file is gone while the folder it was first listed in remains.
    EXPECT_EQ(files.Entries(kRoom), std::vector<std::string>{"dir:Docs"});
}

// Ann fails on her account password and bob on the room password; both get the same error.
TEST_F(FileManagerEndToEnd, AWrongPasswordIsRefusedWithError10)
{
    ASSERT_EQ(Login(ann, "ann", "wrong"), S_OK);
    ASSERT_EQ(Login(bob, "bob", nullptr, "not-the-room-pw"), S_OK);
    ASSERT_TRUE(Pump([&] { return !ann.list.calls.empty() && !bob.list.calls.empty(); }));
    // Comparing the whole list also shows that no other list call came with the refusal.
    EXPECT_EQ(ann.list.calls, std::vector<std::string>{"Login 0,0,10"});
    EXPECT_EQ(bob.list.calls, std::vector<std::string>{"Login 0,0,10"});
    // Without an accepted login, a request fails directly instead of being answered later.
    EXPECT_EQ(ann.manager->Refresh(), E_FAIL);
}

TEST_F(FileManagerEndToEnd, MalformedRepliesAreDroppedAndASilentServerLeavesTheLoginOpen)
{
    testbed::filelist::FileListBehaviour behaviour;
    behaviour.malformedReplies = true;
    files.SetBehaviour(behaviour);
    ASSERT_EQ(Login(ann, "ann", "ann-pw"), S_OK);
    ASSERT_TRUE(Pump([&] { return !ann.list.calls.empty(); }));
    // The first entry is already the good login, so the malformed replies left nothing in the list
    // before it.
    EXPECT_EQ(ann.list.calls[0].substr(ann.list.calls[0].size() - 4), ",1,0") << ann.list.calls[0];

    // Starting from a fresh value turns the malformed replies off again, so that silence is the
    // only fault in the second half.
    behaviour = {};
    behaviour.silent = true;
    files.SetBehaviour(behaviour);
    ASSERT_EQ(Login(bob, "bob", nullptr), S_OK);
    // A silent server gives the client nothing to wait for, so the test watches the server's
    // request counter, to which ann's login has already added.
    ASSERT_TRUE(Pump([&] { return files.Counters().requests >= 2; }));
    // One more round delivers anything already queued, so that the empty list below means
    // something.
    DefaultMainLoop().Pump();
    EXPECT_TRUE(bob.list.calls.empty());
}

TEST_F(FileManagerEndToEnd, ChosenUploadRefusalsFailWithTheirStates)
{
    ASSERT_EQ(Login(ann, "ann", "ann-pw"), S_OK);
    ASSERT_TRUE(Pump([&] { return !ann.list.calls.empty(); }));
    const std::string path = work.File("a.bin");
    std::ofstream(path, std::ios::binary) << "data";
    const std::wstring widePath = WBASELIB::Utf8ToWide(path.c_str());
    // Maps the list server's result to the events expected, without the item id, which is known
    // only after the upload starts. With 8468, item 7 must report the failed event as ".../2/7".
    // Result 8200 is the odd one out: the upload counts as finished without any transfer.
    const std::pair<uint32_t, std::vector<std::string>> table[] = {
        {8468, {std::to_string(FILEMP_EVENT_FAILED) + "/2/"}},
        {8201, {std::to_string(FILEMP_EVENT_FAILED) + "/3/"}},
        {8202, {std::to_string(FILEMP_EVENT_FAILED) + "/4/"}},
        {8200, {std::to_string(FILEMP_EVENT_CANSEND) + "/0/", std::to_string(FILEMP_EVENT_FINISHED) + "/0/"}},
    };
    for (const auto& [result, expected] : table)
    {
        SCOPED_TRACE(result);
        testbed::filelist::FileListBehaviour behaviour;
        // The list server answers request 8702 with the chosen result.
        behaviour.refuse[8702] = result;
        files.SetBehaviour(behaviour);
        // Events of the previous round would otherwise satisfy the wait below.
        ann.events.events.clear();
        const GUID guid = kFile;
        const uint32_t item = ann.manager->StartSendFile(&guid, widePath.c_str(), nullptr, &ann.target);
        ASSERT_NE(item, 0u);
        ASSERT_TRUE(Pump([&] { return ann.events.events.size() >= expected.size(); }));
        // The wait ends at the expected count or above it; this check rules out extra events.
        ASSERT_EQ(ann.events.events.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(ann.events.events[i], expected[i] + std::to_string(item));
        // Ends the item before the next round uploads under the same GUID.
        ann.manager->StopFile(item);
    }
    // No round opened a control session on the transfer server, not even the one that finished.
    EXPECT_EQ(transfer.Counters().controlSessions, 0u);
}

// The upload has to finish first; after that the test plays the converter by pushing its reports
// through the list server.
TEST_F(FileManagerEndToEnd, TheConversionFlowAddsTheConvertedFileOrReportsTheFailedAdd)
{
    ASSERT_EQ(Login(ann, "ann", "ann-pw"), S_OK);
    ASSERT_EQ(Login(bob, "bob", nullptr), S_OK);
    ASSERT_TRUE(Pump([&] { return !ann.list.calls.empty() && !bob.list.calls.empty(); }));
    const std::string path = work.File("slides.pptx");
    std::ofstream(path, std::ios::binary) << "slides";
    const std::wstring widePath = WBASELIB::Utf8ToWide(path.c_str());
    const GUID guid = kFile;
    const GUID root{};
    const uint32_t item =
        ann.manager->StartSendFile3(&guid, &root, widePath.c_str(), L"Slides", 1, "png", 150, &ann.target);
    ASSERT_NE(item, 0u);
    ASSERT_TRUE(Pump([&] { return HasEvent(ann, FILEMP_EVENT_FINISHED) || HasEvent(ann, FILEMP_EVENT_FAILED); }));
    ASSERT_TRUE(HasEvent(ann, FILEMP_EVENT_FINISHED)) << ann.manager->GetErrorCode(item);
    const std::string convert = std::to_string(FILEMP_EVENT_CONVERTSTATE) + "/";
    // Picks the conversion events in order and strips the event number, so that state 1 of item 7
    // reads "1/7". It is evaluated anew on each call because the list grows while pumping.
    const auto conversions = [&] {
        std::vector<std::string> out;
        for (const std::string& e : ann.events.events)
            if (e.rfind(convert, 0) == 0)
                out.push_back(e.substr(convert.size()));
        return out;
    };
    const std::string id = "/" + std::to_string(item);

    ASSERT_TRUE(files.PushConvertReport(kRoom, FILE_GUID_TEXT, 1, {{"RemainTime", "4"}}));
    // Waiting here keeps the two reports apart, so the count of 3 below is one event from this
    // report and two from the next.
    ASSERT_TRUE(Pump([&] { return conversions().size() >= 1; }));
    ASSERT_TRUE(files.PushConvertReport(kRoom, FILE_GUID_TEXT, 2,
                                        {{"FileWidth", "800"}, {"FileHeight", "600"}, {"CheckCode", "77"},
                                         {"FileUrl", "TCP:127.0.0.1:9;"}}));
    // Report, report, then the converted file joins the list.
    ASSERT_TRUE(Pump([&] { return conversions().size() >= 3; }));
    EXPECT_EQ(conversions(), (std::vector<std::string>{"1" + id, "1" + id, "2" + id}));
    ASSERT_TRUE(Pump([&] { return Has(bob, "AddFile Slides"); }));
    // Width and check code in bob's entry come from the fields of the second report.
    EXPECT_EQ(bob.list.files.back().wWidth, 800);
    EXPECT_EQ(bob.list.files.back().dwCheckCode, 77u);
    FileConvertState state{};
    ASSERT_EQ(ann.manager->GetConvertState(item, &state), S_OK);
    // The second report has no RemainTime, so the 4 from the first one is still there.
    EXPECT_EQ(state.nRemainTime, 4);

    testbed::filelist::FileListBehaviour behaviour;
    // Request 8703 is now refused, so the report itself still arrives as state 1 but the add ends
    // in state 5 instead of 2.
    behaviour.refuse[8703] = 8193;
    files.SetBehaviour(behaviour);
    ASSERT_TRUE(files.PushConvertReport(kRoom, FILE_GUID_TEXT, 2, {{"FileUrl", "TCP:127.0.0.1:9;"}}));
    // Three events from before plus two from this report make five.
    ASSERT_TRUE(Pump([&] { return conversions().size() >= 5; }));
    EXPECT_EQ(conversions()[3], "1" + id);
    EXPECT_EQ(conversions()[4], "5" + id);
    EXPECT_EQ(ann.manager->GetErrorCode(item), 13);
}

// Checks that no sub-file event is lost when thousands pile up while the main loop is not being
// pumped.
TEST_F(FileManagerEndToEnd, FiveThousandSubFilesArriveWithEveryEventWhileTheMainThreadIsSlow)
{
    constexpr int kSubFiles = 5000;
    std::vector<testbed::file::SeedSubFile> seeds;
    for (int i = 0; i < kSubFiles; ++i)
    {
        testbed::file::SeedSubFile seed;
        seed.name = "tree/f" + std::to_string(i) + ".txt";
        const std::string stored = transfer.StoredPath(FILE_GUID_TEXT, seed.name);
        // The stored file has to exist below its subfolder before SeedDownload announces it to the
        // server.
        std::filesystem::create_directories(std::filesystem::path(stored).parent_path());
        std::ofstream(stored, std::ios::binary) << "sub-file " << i;
        seeds.push_back(seed);
    }
    ASSERT_TRUE(transfer.SeedDownload(FILE_GUID_TEXT, seeds));
    // The check code matches the one given to StartRecvFile below.
    files.SeedFile(kRoom, FILE_GUID_TEXT, "tree", 4242);

    ASSERT_EQ(Login(bob, "bob", nullptr), S_OK);
    ASSERT_TRUE(Pump([&] { return !bob.list.calls.empty(); }));
    const GUID guid = kFile;
    const std::wstring folderPath = WBASELIB::Utf8ToWide(down.Path().c_str());
    const uint32_t item = bob.manager->StartRecvFile(&guid, 4242, transfer.AppID(), transfer.AddressLink().c_str(),
                                                     folderPath.c_str(), L"", 0, &bob.target);
    ASSERT_NE(item, 0u);
    // The main thread runs only until the transfer has started, then is busy elsewhere while
    // every sub-file arrives.
    ASSERT_TRUE(Pump([&] { return bob.manager->GetSubFileCount(item) != 0; }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    size_t present = 0;
    // Sleeps without pumping, so notifications for the main loop pile up while the transfer goes
    // on. Running into the deadline is not an error here; the pump below decides.
    while (std::chrono::steady_clock::now() < deadline)
    {
        uint64_t total = 0;
        uint64_t done = 0;
        // The test for a non-zero total matters: 0 of 0 bytes would otherwise look like a finished
        // download.
        if (bob.manager->GetProgress(item, &total, &done) == S_OK && total != 0 && done == total)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Only now is the backlog delivered.
    ASSERT_TRUE(Pump([&] { return HasEvent(bob, FILEMP_EVENT_FINISHED) || HasEvent(bob, FILEMP_EVENT_FAILED); }));
    ASSERT_TRUE(HasEvent(bob, FILEMP_EVENT_FINISHED)) << bob.manager->GetErrorCode(item);
    const std::string subFinished = std::to_string(FILEMP_EVENT_SUBFILE_FINISHED) + "/";
    const size_t events = static_cast<size_t>(
        std::count_if(bob.events.events.begin(), bob.events.events.end(),
                      [&](const std::string& e) { return e.rfind(subFinished, 0) == 0; }));
    EXPECT_EQ(events, static_cast<size_t>(kSubFiles));
    // The bool adds 1 for a regular file and 0 for a folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(down.Path()))
        present += entry.is_regular_file();
    EXPECT_EQ(present, static_cast<size_t>(kSubFiles));
    // The last of the 5000, numbered from 0, keeps both its "tree" subfolder and its own content.
    EXPECT_EQ(ReadAll(down.Path() / "tree" / "f4999.txt"), "sub-file 4999");
}
