// The real file manager feeding the data container's file-list dispatcher, against the
// testbed's file-list and transfer servers: a kept upload reaches the container's room-file
// list, and the file-server login result (accepted, refused, session lost) reaches the
// conference action as message 208.
#include "../sessionmanager/FrameworkHome.h"
#include "ModuleLogCapture.h"

#include "TempDir.h"
#include "confproto/IFileManager.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/messages/CommonMsgHandler.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/container/FileNotifyDispatcher.h"
#include "testbed/file/FileTestServer.h"
#include "testbed/filelist/FileListTestServer.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <fstream>

namespace {

// Runs a real session manager and file manager against two in-process servers and watches what
// arrives in the data container and in a recording action. Login passes the container's dispatcher
// as the notify target, so list events and login results travel from the file manager through it.
// Results then wait for the main loop, which is why the tests pump until a condition holds instead
// of checking straight after a call. Servers, session manager and file manager are started in that
// order and taken down in reverse.
constexpr uint16_t kTransferApp = 4;
constexpr uint16_t kListApp = 6;
constexpr const char* kRoom = "room-1";

struct LoginResultAction final : IConfEventCallback
{
    void OnFileServerLoginResult(int result) override { results.push_back(result); }
    std::vector<int> results;
};

class FileManagerContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test thread becomes the main thread, since it is the one that pumps the loop later.
        DefaultMainLoop().BindToCurrentThread();
        ASSERT_TRUE(home.Start("filemgr-container"));
        IComponentFactory* factory = home.Factory();
        ASSERT_TRUE(transfer.Start(factory, kTransferApp, store.Path().string()));
        // The list server is given the transfer server's id and address, so the transfer server
        // has to be running first.
        ASSERT_TRUE(files.Start(factory, kListApp, transfer.AppID(), transfer.AddressLink()));
        files.AddAccount("ann", "ann-pw");
        ASSERT_EQ(factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                           reinterpret_cast<void**>(&sessions)),
                  S_OK);
        ASSERT_EQ(sessions->Start(true), S_OK);
        ASSERT_EQ(factory->CreateComponent(CLSID_FileManager2, IID_IFileManager, nullptr,
                                           reinterpret_cast<void**>(&manager)),
                  S_OK);
        ASSERT_EQ(manager->Init(sessions, work.Path().c_str(), work.Path().c_str()), S_OK);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, so either pointer can still be
        // null here. The file manager uses the session manager and is therefore released first.
        if (manager)
            manager->Release();
        // Runs what was still queued for the main thread while the container and the handler
        // exist.
        DefaultMainLoop().Pump();
        if (sessions)
        {
            sessions->Stop();
            sessions->Release();
        }
        files.Stop();
        transfer.Stop();
    }
    HRESULT Login(const char* password)
    {
        // S_OK means only that the login was started; a wrong password also returns it, and the
        // verdict comes later through the dispatcher.
        return manager->Login(kListApp, files.AddressLink().c_str(), kRoom, 1, 1001, 0, "ann", L"Ann", password,
                              nullptr, container.m_pFileNotifyDispatcher->AsFileListNotify());
    }
    bool Pump(const std::function<bool()>& done)
    {
        return DefaultMainLoop().PumpUntil(done, std::chrono::seconds(30));
    }

    conftest::ModuleLogCapture log;
    FrameworkHome home;
    kes_test::TempDir store{"filemgr-store"};
    kes_test::TempDir work{"filemgr-work"};
    testbed::file::FileTestServer transfer;
    testbed::filelist::FileListTestServer files;
    ISessionManager2* sessions = nullptr;
    IFileManager* manager = nullptr;
    CConfDataContainer container{nullptr};
    LoginResultAction action;
    // Declared after the action it points to, so it is destroyed before it.
    CommonMsgHandler handler{&action};
};

} // namespace

TEST_F(FileManagerContainerTest, AKeptUploadReachesTheContainersList)
{
    ASSERT_EQ(Login("ann-pw"), S_OK);
    ASSERT_TRUE(Pump([&] { return !action.results.empty(); }));
    EXPECT_EQ(action.results, std::vector<int>{0});

    const std::string path = work.File("notes.txt");
    // The temporary stream closes at the end of this statement, so all 12 bytes are on disk before
    // the upload starts.
    std::ofstream(path, std::ios::binary) << "shared notes";
    WFILELISTITEM record{};
    record.guidFile.Data1 = 0x5151;
    std::wcsncpy(record.szDisplayName, L"Notes", 1039);
    WBASE_NOTIFY target{};
    target.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    target.pfnNotify = [](uint32_t, void*, uint64_t, uint32_t, void*) { return true; };
    const std::wstring wide = WBASELIB::Utf8ToWide(path.c_str());
    ASSERT_NE(manager->StartSendFile2(&record, wide.c_str(), nullptr, &target), 0u);
    // Waits for the container's list rather than for the transfer callback, which accepts every
    // notice and records nothing.
    ASSERT_TRUE(Pump([&] { return !container.m_lstRoomFile.empty(); }));
    const WFILELISTITEM& listed = container.m_lstRoomFile.front();
    EXPECT_EQ(listed.guidFile.Data1, 0x5151u);
    EXPECT_EQ(std::wstring(listed.szDisplayName), L"Notes");
    // The record left the size at zero, so 12 was filled in from the file: "shared notes" has 12
    // characters.
    EXPECT_EQ(listed.dwFileSize, 12u);
}

TEST_F(FileManagerContainerTest, ARefusedLoginAndALostSessionReachMessage208)
{
    ASSERT_EQ(Login("wrong"), S_OK);
    ASSERT_TRUE(Pump([&] { return !action.results.empty(); }));
    EXPECT_EQ(action.results, std::vector<int>{10});

    ASSERT_EQ(Login("ann-pw"), S_OK);
    // Results accumulate, so the count is awaited: the list grows from {10} to {10, 0} and, after
    // the server stops, to {10, 0, 3}.
    ASSERT_TRUE(Pump([&] { return action.results.size() >= 2; }));
    EXPECT_EQ(action.results.back(), 0);
    // TearDown stops this server again, so Stop has to accept a second call.
    files.Stop(); // the server goes away: the session closes
    ASSERT_TRUE(Pump([&] { return action.results.size() >= 3; }));
    EXPECT_EQ(action.results.back(), 3);
    EXPECT_EQ(manager->Refresh(), E_FAIL);
}
