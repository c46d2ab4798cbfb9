// The file manager as the program creates it: through the framework's module list, with the
// real session layer and transfer component behind it.
#include "FileManagerFixture.h"
#include "FrameworkHome.h"


using namespace filemgrtest;

TEST(FileManagerFramework, TheModuleListCreatesItAndAnUnreachableServerIsReportedAsCreateFailed)
{
    DefaultMainLoop().BindToCurrentThread();
    FrameworkHome home;
    ASSERT_TRUE(home.Start("filemgr"));
    IComponentFactory* factory = home.Factory();
    ISessionManager2* sessions = nullptr;
    ASSERT_EQ(factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                       reinterpret_cast<void**>(&sessions)),
              S_OK);
    ASSERT_EQ(sessions->Start(true), S_OK);
    IFileManager* manager = nullptr;
    ASSERT_EQ(factory->CreateComponent(CLSID_FileManager2, IID_IFileManager, nullptr,
                                       reinterpret_cast<void**>(&manager)),
              S_OK);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->Init(sessions, "/tmp/", "/tmp/"), S_OK);

    RecordingListNotify list;
    // Port 1 on loopback: nothing listens there, so the session cannot be made.
    ASSERT_EQ(manager->Login(9, "TCP:127.0.0.1:1;", "room", 1, 1, 0, "user", L"Ann", "pw", nullptr, &list), S_OK);
    EXPECT_TRUE(DefaultMainLoop().PumpUntil([&] { return !list.calls.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(list.calls, std::vector<std::string>{"Login 0,0,2"});
    EXPECT_EQ(manager->Refresh(), E_FAIL);

    manager->Release();
    DefaultMainLoop().Pump();
    sessions->Stop();
    sessions->Release();
}
