// The room's shared files end to end: the real file manager logged in at the testbed's
// file-list server reports through the data container's dispatcher, and the meeting window
// hears each change once, its own changes included (the server pushes every change to every
// client of the room, the sender too).
#include "FileServiceLoopback.h"
#include "MeetingRoomLoopbackFixture.h"

#include "meetingcore/confctrl/container/FileNotifyDispatcher.h"

#include <atomic>
#include <optional>

namespace
{

using namespace meetingloop;

constexpr const char* kListRoom = "room-node-1";

// The file manager's listener: the container's dispatcher, with the login's result noted on
// the way (it reaches the dispatcher too).
class LoginWatch final : public IFileListNotify
{
public:
    explicit LoginWatch(IFileListNotify* next) : m_next(next) {}
    HRESULT OnAddFile(const WFILELISTITEM* item) override { return m_next->OnAddFile(item); }
    HRESULT OnDelFile(const GUID* guid) override { return m_next->OnDelFile(guid); }
    HRESULT OnAddDir(const WFILELISTITEM* item) override { return m_next->OnAddDir(item); }
    HRESULT OnDelDir(const GUID* guid) override { return m_next->OnDelDir(guid); }
    HRESULT OnRenameRep(const GUID* guid, const wchar_t* name, uint16_t result) override
    {
        return m_next->OnRenameRep(guid, name, result);
    }
    HRESULT OnMoveFileRep(const GUID* guid, const GUID* parent, uint16_t result) override
    {
        return m_next->OnMoveFileRep(guid, parent, result);
    }
    HRESULT OnLoginResult(uint32_t userId, uint8_t right, int8_t saveFileEnabled,
                          uint32_t result) override
    {
        loginResult = static_cast<int64_t>(result);
        return m_next->OnLoginResult(userId, right, saveFileEnabled, result);
    }
    std::atomic<int64_t> loginResult{-1};

private:
    IFileListNotify* m_next;
};

class MeetingFileListTest : public MeetingRoomLoopbackTest
{
protected:
    void SetUp() override
    {
        MeetingRoomLoopbackTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(service.Start(container.m_pComponentFactory, kListRoom));
        manager = service.manager;
        files = &service.files;
    }
    void TearDown() override
    {
        service.Stop();
        MeetingRoomLoopbackTest::TearDown();
    }
    // Logs the file manager in with the container's dispatcher as its listener.
    void LoginFiles()
    {
        watch.emplace(container.m_pFileNotifyDispatcher->AsFileListNotify());
        ASSERT_EQ(manager->Login(filesloop::kListApp, files->AddressLink().c_str(), kListRoom, 1,
                                 bridgeloop::kRoomUserID, 0, "ann", L"Ann", "ann-pw", "room-pw",
                                 &*watch),
                  S_OK);
        ASSERT_TRUE(RunUntil([&] { return watch->loginResult.load() != -1; }));
        ASSERT_EQ(watch->loginResult.load(), 0);
    }

    filesloop::FileServiceLoopback service;
    testbed::filelist::FileListTestServer* files = nullptr;
    IFileManager* manager = nullptr;
    std::optional<LoginWatch> watch; // outlives the file manager's login
};

TEST_F(MeetingFileListTest, TheRoomsFileChangesReachTheWindowOnce)
{
    MeetingWindowRecorder window;
    MeetingRoomStateAdaptor meeting(&window);
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(meeting));
    ASSERT_NO_FATAL_FAILURE(LoginFiles());

    const GUID folder = {
        0x11223344, 0x5566, 0x7788, {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01}};
    const GUID root{};
    ASSERT_EQ(manager->AddDir(&folder, &root, L"Slides"), S_OK);
    ASSERT_TRUE(HeardLine(window, "OnAddDir"));
    ASSERT_EQ(manager->Rename(&folder, L"Deck"), S_OK);
    ASSERT_TRUE(HeardLine(window, "OnRenameRep"));
    ASSERT_EQ(manager->DeleteDir(&folder), S_OK);
    ASSERT_TRUE(HeardLine(window, "OnDelDir"));
    const std::string guid = "'11223344-5566-7788-99aa-bbccddeeff01'";
    EXPECT_EQ(
        Only(window.Take(), {"OnAddDir", "OnDelDir", "OnRenameRep", "OnAddFile", "OnDelFile"}),
        (Heard{"OnAddDir " + guid + " 'Slides'", "OnRenameRep " + guid + " 'Deck' 0",
               "OnDelDir " + guid}));
    ASSERT_EQ(window.files.size(), 1u);
    EXPECT_EQ(window.files[0]->guidParent, QStringLiteral("00000000-0000-0000-0000-000000000000"));
}

} // namespace
