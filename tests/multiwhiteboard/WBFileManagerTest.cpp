// The whiteboard file manager against a mocked file manager component: records, the transfers
// it starts, the events it turns into board calls, reading files and the names it accepts.
#include "MockFileManager.h"
#include "TempDir.h"
#include "WBLogCapture.h"

#include "multiwhiteboard/files/MultiWBFileManager.h"
#include "wbase/WSysUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace multiwhiteboard;
using namespace wbtest;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;
using ::testing::StrictMock;

namespace {

const GUID kPicture{0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kDoc{0x44, 0x55, 0x66, {8, 7, 6, 5, 4, 3, 2, 1}};
constexpr uint32_t kBoard = 3;

// The worker's file channel: hands out a recognisable notify record and keeps the handler.
class FakeChannel : public IFileManagerMsgDispatcher
{
public:
    void GetNotify(WBASE_NOTIFY* notify) override
    {
        *notify = WBASE_NOTIFY{};
        notify->nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify->nMsgID = WBMSG_DISPATCH_FILEMANAGER;
    }
    void SetHandler(IFileMangerMsgHandler* h) override { handler = h; }
    IFileMangerMsgHandler* handler = nullptr;
};

class MockFileNotify : public IMultiWBFileNotify
{
public:
    MOCK_METHOD(void, OnGetSubFile, (uint32_t, const GUID&, uint32_t, const char*), (override));
    MOCK_METHOD(void, OnFileError, (uint32_t, const GUID&, bool, uint32_t), (override));
    MOCK_METHOD(void, OnFileFinished, (uint32_t, const GUID&, bool), (override));
    MOCK_METHOD(void, OnFileProgress, (uint32_t, const GUID&, bool, uint32_t, uint32_t), (override));
    MOCK_METHOD(bool, OnFileSrvInfo, (uint32_t, const GUID&, uint32_t, uint16_t, const char*), (override));
};

class WBFileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files.Init(false, &notify, &framework, &sessions, &component, &channel));
        files.SetWBFolder(folder.Path().c_str());
    }

    void Event(uint32_t event, uint32_t transferId, uint32_t high = 0)
    {
        HandlerMsg msg{static_cast<int32_t>(WBMSG_DISPATCH_FILEMANAGER), event, (high << 16) | transferId, nullptr};
        channel.handler->OnMsg(&msg);
    }
    // A received file of the board with the given transfer id.
    void Receive(const GUID& file, bool mainFile, uint32_t transferId)
    {
        EXPECT_CALL(component, StartRecvUnattendedFile(_, 77, 9, _, _, _)).WillOnce(Return(transferId));
        ASSERT_TRUE(files.AddRemoteFile(kBoard, file, mainFile, true, "TCP:127.0.0.1:1;", 9, 77));
    }
    std::string ReceivedFolder(const GUID& file)
    {
        WBFileRecord record;
        EXPECT_TRUE(files.GetFileInfo(file, &record));
        return record.folder;
    }

    WBLogCapture log;
    kes_test::TempDir folder{"wbfiles"};
    int framework = 0;
    int sessions = 0;
    NiceMock<MockFileManager> component;
    StrictMock<MockFileNotify> notify;
    FakeChannel channel;
    MultiWBFileManager files;
};

TEST_F(WBFileManagerTest, InitNeedsEveryNeighbourOutsideLocalUse)
{
    MultiWBFileManager other;
    FakeChannel otherChannel;
    EXPECT_FALSE(other.Init(false, &notify, nullptr, &sessions, &component, &otherChannel));
    EXPECT_EQ(log.Count("Init File Manager Failed,Invalid Pointer."), 1u);
    EXPECT_TRUE(other.Init(true, &notify, nullptr, nullptr, nullptr, &otherChannel));
    EXPECT_EQ(otherChannel.handler, &other);
    // Local use moves nothing.
    EXPECT_FALSE(other.AddRemoteFile(kBoard, kDoc, true, true, "TCP:x;", 1, 1));
    EXPECT_FALSE(other.SendFile(kDoc, false));
}

TEST_F(WBFileManagerTest, LocalFilesAreHeldOnceWithTheirFolderEndingInASlash)
{
    EXPECT_FALSE(files.AddLocalMainFile(kBoard, kDoc, false, 1, "Doc", nullptr, "a.png", "png", 10, 20));
    EXPECT_EQ(log.Count("MultiWBFileManager::AddLocalMainFile Fail."), 1u);
    ASSERT_TRUE(files.AddLocalMainFile(kBoard, kDoc, false, 1, "Doc", "/tmp/pics", "a.png", "png", 10, 20));
    EXPECT_FALSE(files.AddLocalMainFile(kBoard, kDoc, false, 1, "Doc", "/tmp/pics", "a.png", "png", 10, 20));
    ASSERT_TRUE(files.AddLocalFile(kBoard, kPicture, true, "/tmp/other/", "b.png"));
    EXPECT_EQ(log.Count("MultiWBFileManager::AddLocalFile :2,/tmp/other/,b.png."), 1u);

    std::vector<WBFileRecord> held;
    ASSERT_TRUE(files.GetWBFiles(kBoard, &held));
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].folder, "/tmp/pics/");
    EXPECT_EQ(held[0].main_file, 1);
    EXPECT_EQ(held[0].sending, 1);
    EXPECT_EQ(held[0].width, 10);
    EXPECT_EQ(held[1].main_file, 0);
    EXPECT_EQ(held[1].remove_folder, 1);
}

TEST_F(WBFileManagerTest, SendingKeepsADocumentOnTheServerOnlyWhenAllowed)
{
    const GUID parent{0x99, 1, 2, {0}};
    files.SetParentGuid(parent);
    ASSERT_TRUE(files.AddLocalMainFile(kBoard, kDoc, false, 4, "Slides", "/tmp/pics/", "a.png", "png", 640, 480));

    // Not allowed: nothing starts.
    EXPECT_CALL(component, EnableSaveFileInServer()).WillOnce(Return(0));
    EXPECT_CALL(component, StartSendFile2(_, _, _, _)).Times(0);
    EXPECT_FALSE(files.SendFile(kDoc, true));
    ::testing::Mock::VerifyAndClearExpectations(&component);

    WFILELISTITEM sent{};
    std::wstring path;
    EXPECT_CALL(component, EnableSaveFileInServer()).WillOnce(Return(1));
    EXPECT_CALL(component, StartSendFile2(_, _, nullptr, _))
        .WillOnce([&](const WFILELISTITEM* item, const wchar_t* p, const wchar_t*, const WBASE_NOTIFY* n) {
            sent = *item;
            path = p;
            EXPECT_EQ(n->nMsgID, WBMSG_DISPATCH_FILEMANAGER);
            return 21u;
        });
    ASSERT_TRUE(files.SendFile(kDoc, true));
    EXPECT_EQ(path, L"/tmp/pics/a.png");
    EXPECT_EQ(sent.guidFile, kDoc);
    EXPECT_EQ(sent.guidParent, parent);
    EXPECT_EQ(std::wstring(sent.szDisplayName), L"Slides");
    EXPECT_EQ(sent.wFileType, 2);
    EXPECT_EQ(sent.wWidth, 640);
    EXPECT_EQ(sent.wSubFileCount, 4);
    // A second send finds no record without a running transfer.
    EXPECT_FALSE(files.SendFile(kDoc, false));

    // A picture is never kept, whatever is asked.
    ASSERT_TRUE(files.AddLocalFile(kBoard, kPicture, true, "/tmp/pics/", "b.png"));
    EXPECT_CALL(component, EnableSaveFileInServer()).WillOnce(Return(1));
    EXPECT_CALL(component, StartSendFile(_, _, nullptr, _)).WillOnce(Return(22u));
    ASSERT_TRUE(files.SendFile(kPicture, true));
    WBFileRecord record;
    ASSERT_TRUE(files.GetFileInfo(kPicture, &record));
    EXPECT_EQ(record.save_in_server, 0);
    EXPECT_EQ(record.transfer_id, 22u);
}

TEST_F(WBFileManagerTest, AReceivedFileLandsInTheFolderNamedAfterItAndIsNotAddedTwice)
{
    // Nobody asked for a whiteboard's file: it is fetched as a download the user did not start.
    EXPECT_CALL(component, StartRecvFile(_, _, _, _, _, _, _, _)).Times(0);
    EXPECT_CALL(component, StartRecvUnattendedFile(_, 77, 9, _, _, _))
        .WillOnce([&](const GUID* g, uint32_t, uint16_t, const char* addr, const wchar_t* local,
                      const WBASE_NOTIFY*) {
            EXPECT_EQ(*g, kDoc);
            EXPECT_STREQ(addr, "TCP:127.0.0.1:1;");
            // The folder below the whiteboard folder named after the file: where the page view
            // looks for a picture.
            EXPECT_EQ(WBASELIB::WideToUtf8(local),
                      folder.Path().string() + "/{00000044-0055-0066-0807-060504030201}/");
            return 5u;
        });
    ASSERT_TRUE(files.AddRemoteFile(kBoard, kDoc, true, true, "TCP:127.0.0.1:1;", 9, 77));
    EXPECT_TRUE(std::filesystem::is_directory(ReceivedFolder(kDoc)));
    EXPECT_EQ(std::filesystem::status(ReceivedFolder(kDoc)).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_FALSE(files.AddRemoteFile(kBoard, kDoc, true, true, "TCP:127.0.0.1:1;", 9, 77));

    // A refused start leaves no folder and no record.
    EXPECT_CALL(component, StartRecvUnattendedFile(_, _, _, _, _, _)).WillOnce(Return(0u));
    EXPECT_FALSE(files.AddRemoteFile(kBoard, kPicture, false, false, "TCP:127.0.0.1:1;", 9, 77));
    WBFileRecord record;
    EXPECT_FALSE(files.GetFileInfo(kPicture, &record));
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind("{00000011-", 0), std::string::npos) << entry.path();
}

TEST_F(WBFileManagerTest, AFolderThatWasThereAlreadyIsUsedButNeverRemoved)
{
    // An earlier run's folder of the same file, with a file in it.
    const std::filesystem::path earlier = folder.Path() / "{00000011-0022-0033-0102-030405060708}";
    std::filesystem::create_directories(earlier);
    std::ofstream(earlier / "keep.txt") << "earlier";
    Receive(kPicture, false, 6);
    EXPECT_EQ(std::filesystem::path(ReceivedFolder(kPicture)).lexically_normal(), (earlier / "").lexically_normal());
    EXPECT_CALL(component, StopFile(6)).WillOnce(Return(S_OK));
    files.RemoveFile(kPicture);
    EXPECT_TRUE(std::filesystem::exists(earlier / "keep.txt"));

    // Something other than a folder under that name: nothing is fetched.
    std::filesystem::remove_all(earlier);
    std::ofstream(earlier) << "a file";
    EXPECT_CALL(component, StartRecvUnattendedFile(_, _, _, _, _, _)).Times(0);
    EXPECT_FALSE(files.AddRemoteFile(kBoard, kPicture, false, false, "TCP:127.0.0.1:1;", 9, 77));
}

TEST_F(WBFileManagerTest, PagesAreAskedInRangesOfTheDownloadPageCount)
{
    Receive(kDoc, true, 5);
    EXPECT_CALL(component, TransferSubFile(5, 0, 2, 1)).WillOnce(Return(S_OK));
    EXPECT_TRUE(files.TransferDocPages(kDoc, 0));
    files.SetDefaultDownloadPageCount(1000);
    EXPECT_EQ(files.GetDefaultDownloadPageCount(), 999u);
    EXPECT_CALL(component, TransferSubFile(5, 7, 999, 1)).WillOnce(Return(S_OK));
    EXPECT_TRUE(files.TransferDocPages(kDoc, 7));
    // Unknown files ask for nothing and still answer true.
    EXPECT_TRUE(files.TransferDocPages(kPicture, 0));
}

TEST_F(WBFileManagerTest, TransferEventsReachTheBoardsAsTheTableSays)
{
    Receive(kDoc, true, 5);
    ASSERT_TRUE(files.AddLocalFile(kBoard, kPicture, true, "/tmp/pics/", "b.png"));
    EXPECT_CALL(component, StartSendFile(_, _, _, _)).WillOnce(Return(6u));
    ASSERT_TRUE(files.SendFile(kPicture, false));

    // 4101: progress as the component counts it.
    EXPECT_CALL(component, GetProgress(5, _, _))
        .WillOnce(DoAll(SetArgPointee<1>(1000u), SetArgPointee<2>(250u), Return(S_OK)));
    EXPECT_CALL(notify, OnFileProgress(kBoard, kDoc, false, 1000u, 250u));
    Event(FILEMP_EVENT_PROGRESS, 5);

    // 4099: the sub-file's local path, for a received file only.
    EXPECT_CALL(component, GetSubFileInfo(5, 3, _)).WillOnce([](uint32_t, uint32_t, FILEMP_SUBFILE_INFO* info) {
        std::wcscpy(info->szFullPath, L"/tmp/x/page4.png");
        return S_OK;
    });
    EXPECT_CALL(notify, OnGetSubFile(kBoard, kDoc, 3u, ::testing::StrEq("/tmp/x/page4.png")));
    Event(FILEMP_EVENT_SUBFILE_FINISHED, 5, 3);
    EXPECT_CALL(component, GetSubFileInfo(6, _, _)).Times(0);
    Event(FILEMP_EVENT_SUBFILE_FINISHED, 6, 0);
    // A sub-file the component cannot describe is not reported.
    EXPECT_CALL(component, GetSubFileInfo(5, 4, _)).WillOnce(Return(E_FAIL));
    Event(FILEMP_EVENT_SUBFILE_FINISHED, 5, 4);

    // 4112: where the server keeps the upload.
    EXPECT_CALL(component, GetFileSrvInfo(6, _, _, _, _))
        .WillOnce([](uint32_t, uint32_t* check, uint16_t* app, char* addr, uint32_t size) {
            *check = 4242;
            *app = 12;
            std::strncpy(addr, "TCP:127.0.0.1:2;", size);
            return S_OK;
        });
    EXPECT_CALL(notify, OnFileSrvInfo(kBoard, kPicture, 4242u, 12, ::testing::StrEq("TCP:127.0.0.1:2;")))
        .WillOnce(Return(true));
    Event(FILEMP_EVENT_CANSEND, 6);

    // 4098 and 4097 end the transfer: stopped at the component and forgotten.
    EXPECT_CALL(notify, OnFileFinished(kBoard, kPicture, true));
    EXPECT_CALL(component, StopFile(6)).WillOnce(Return(S_OK));
    Event(FILEMP_EVENT_FINISHED, 6);
    // The cause goes with the failure: a file that could not be written here.
    EXPECT_CALL(component, GetErrorCode(5)).WillOnce(Return(static_cast<HRESULT>(FILEMP_ERROR_WRITE)));
    EXPECT_CALL(notify, OnFileError(kBoard, kDoc, false, uint32_t{FILEMP_ERROR_WRITE}));
    EXPECT_CALL(component, StopFile(5)).WillOnce(Return(S_OK));
    Event(FILEMP_EVENT_FAILED, 5);
    WBFileRecord record;
    ASSERT_TRUE(files.GetFileInfo(kDoc, &record));
    EXPECT_EQ(record.transfer_id, 0u);
    ASSERT_TRUE(files.GetFileInfo(kPicture, &record));
    EXPECT_EQ(record.transfer_id, 0u);

    // The file URL and unknown transfers change nothing (the strict notify would fail).
    Event(FILEMP_EVENT_FILEURL, 5);
    Event(FILEMP_EVENT_PROGRESS, 5);
    EXPECT_EQ(log.Count("Invalid File Event,FileID = 5,Event = 4101."), 1u);
    Event(FILEMP_EVENT_FINISHED, 77);
    EXPECT_EQ(log.Count("Invalid File Event,FileID = 77,Event = 4098."), 1u);
}

TEST_F(WBFileManagerTest, RemovingAReceivedPictureDeletesItsFolderButTheBoardsDocumentKeepsIt)
{
    Receive(kDoc, true, 5);
    Receive(kPicture, false, 6);
    const std::string docFolder = ReceivedFolder(kDoc);
    const std::string pictureFolder = ReceivedFolder(kPicture);
    std::ofstream(pictureFolder + "p.png") << "png";

    EXPECT_CALL(component, StopFile(6)).WillOnce(Return(S_OK));
    // What the picture's download wrote goes back to the meeting's total.
    EXPECT_CALL(component, GiveBackUnattended(3));
    files.RemoveFile(kPicture);
    EXPECT_FALSE(std::filesystem::exists(pictureFolder));
    EXPECT_CALL(component, StopFile(5)).WillOnce(Return(S_OK));
    files.RemoveWBFiles(kBoard);
    EXPECT_TRUE(std::filesystem::is_directory(docFolder));
    std::vector<WBFileRecord> held;
    files.GetWBFiles(kBoard, &held);
    EXPECT_TRUE(held.empty());

    // A sent picture's own folder is the user's: it has a file name, so it stays.
    ASSERT_TRUE(files.AddLocalFile(kBoard, kPicture, true, folder.Path().c_str(), "mine.png"));
    files.RemoveFile(kPicture);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path()));
}

// The boards are gone with the meeting: every transfer stops, and the received documents go too,
// their bytes given back to the meeting's total (a later entry into it fetches them again).
TEST_F(WBFileManagerTest, ClearStopsEveryTransferRemovesWhatWasReceivedAndForgetsTheComponent)
{
    Receive(kDoc, true, 5);
    Receive(kPicture, false, 6);
    const std::string docFolder = ReceivedFolder(kDoc);
    std::ofstream(docFolder + "page1.png") << "page1";
    std::filesystem::create_directory(docFolder + "pages");
    std::ofstream(docFolder + "pages/page2.png") << "page2!";
    EXPECT_CALL(component, StopFile(5)).WillOnce(Return(S_OK));
    EXPECT_CALL(component, StopFile(6)).WillOnce(Return(S_OK));
    EXPECT_CALL(component, GiveBackUnattended(11));
    files.Clear();
    EXPECT_FALSE(std::filesystem::exists(docFolder));
    EXPECT_FALSE(files.AddRemoteFile(kBoard, kDoc, true, true, "TCP:x;", 9, 77));
    // Events after the clear find nothing and reach no one.
    Event(FILEMP_EVENT_FINISHED, 5);
}

TEST_F(WBFileManagerTest, LoadStreamReadsTheWholeFileOrAnInRangePartOnly)
{
    std::string bytes(40000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31);
    std::ofstream(folder.File("page1.png"), std::ios::binary) << bytes;
    ASSERT_TRUE(files.AddLocalFile(kBoard, kPicture, true, folder.Path().c_str(), "page1.png"));

    struct Case
    {
        uint32_t pos, length;
        bool ok;
        size_t expectFrom, expectLength;
    };
    const Case cases[] = {
        {0, 0, true, 0, 40000},       // length 0: the whole file, over several reads
        {100, 20000, true, 100, 20000},
        {39999, 1, true, 39999, 1},   // the last byte
        {39999, 2, false, 0, 0},      // one past the end
        {40001, 0, false, 0, 0},      // whole file from past its end
        {0xFFFFFFFFu, 2, false, 0, 0}, // position + length wraps in 32 bits
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.pos) + "+" + std::to_string(c.length));
        uint32_t read = 7;
        std::unique_ptr<uint8_t[]> data(files.LoadStream(kPicture, "page1.png", c.pos, c.length, &read));
        if (!c.ok)
        {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(read, 0u);
            continue;
        }
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(read, c.expectLength);
        EXPECT_EQ(std::memcmp(data.get(), bytes.data() + c.expectFrom, read), 0);
    }
    uint32_t read = 0;
    EXPECT_EQ(files.LoadStream(kPicture, nullptr, 0, 0, &read), nullptr);
    EXPECT_EQ(files.LoadStream(kDoc, "page1.png", 0, 0, &read), nullptr);
    EXPECT_EQ(files.LoadStream(kPicture, "missing.png", 0, 0, &read), nullptr);
    EXPECT_EQ(log.Count("LoadStream open file faild:"), 1u);
}

TEST_F(WBFileManagerTest, OnlyPlainFileNamesAreJoinedToARecordsFolder)
{
    // A file beside the record's folder that a crafted name would reach.
    std::filesystem::create_directories(folder.Path() / "pics");
    std::ofstream(folder.File("x"), std::ios::binary) << "outside";
    std::ofstream(folder.File("pics/page1.png"), std::ios::binary) << "inside";
    ASSERT_TRUE(files.AddLocalFile(kBoard, kPicture, true, (folder.Path() / "pics").c_str(), "page1.png"));

    const std::pair<const char*, bool> names[] = {
        {"../x", false}, {"/etc/passwd", false}, {"a/b", false}, {"", false},
        {".", false},    {"..", false},          {"page1.png", true},
    };
    for (const auto& [name, accepted] : names)
    {
        SCOPED_TRACE(name);
        uint32_t read = 0;
        std::unique_ptr<uint8_t[]> data(files.LoadStream(kPicture, name, 0, 0, &read));
        char path[4096] = "unchanged";
        const bool found = files.GetFilePath(kPicture, name, path, sizeof(path));
        EXPECT_EQ(found, accepted);
        EXPECT_EQ(data != nullptr, accepted);
        if (accepted)
        {
            EXPECT_EQ(std::string(path), folder.File("pics/page1.png"));
            EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), read), "inside");
        }
        else
            EXPECT_STREQ(path, "");
    }
    EXPECT_EQ(log.Count("not a plain file name"), 12u);

    // A path that does not fit the caller's space is refused.
    char small[8];
    EXPECT_FALSE(files.GetFilePath(kPicture, "page1.png", small, sizeof(small)));
}

} // namespace
