// The file manager adaptor end to end: the real file manager and transfer component, logged in
// at the testbed's file-list server with its transfer server behind it, on loopback; the
// adaptor finds the file manager in the data container as the file panel's does.
#include "FileServiceLoopback.h"
#include "MediaAdaptorFixture.h"
#include "QStringPrinter.h"

#include "bridge/files/FileManagerAdaptor.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fileadaptorloop
{

// The login, the service and the final check of the server's entries must all name the same room,
// so they share this constant.
constexpr const char* kRoom = "room-1";

const GUID kFolder = {0x0f0f0f0f, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0x01}};
// Differs from the next GUID in its last byte alone, so a comparison has to cover all sixteen
// bytes to tell the two files apart.
const GUID kKept = {0xa1a2a3a4, 0xb1b2, 0xc1c2, {0xd1, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0x02}};
const GUID kPlain = {0xa1a2a3a4, 0xb1b2, 0xc1c2, {0xd1, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0x03}};
// As a parent this stands for the top of the list instead of a folder.
const GUID kRoot{};

// Builds the eleven-field comma form the adaptor takes: three numbers, then the eight bytes of
// Data4, in hex without leading zeros. kKept becomes "a1a2a3a4,b1b2,c1c2,d1,d2,d3,d4,d5,d6,d7,2".
QString Comma(const GUID& guid)
{
    QStringList fields{QString::number(guid.Data1, 16), QString::number(guid.Data2, 16),
                       QString::number(guid.Data3, 16)};
    for (uint8_t byte : guid.Data4)
        fields << QString::number(byte, 16);
    return fields.join(QLatin1Char(','));
}

// A byte comparison is enough because a GUID has no padding: 4 + 2 + 2 + 8 bytes.
bool Same(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A file that cannot be opened reads as an empty string, so a comparison with the expected bytes
// fails instead of throwing.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The room's list as the file manager reports it (on the main thread).
class ListWatch final : public IFileListNotify
{
public:
    // Copies the item, so a test can look at it after the callback has returned.
    HRESULT OnAddFile(const WFILELISTITEM* item) override
    {
        files.push_back(*item);
        return S_OK;
    }
    HRESULT OnDelFile(const GUID* guid) override
    {
        deletedFiles.push_back(*guid);
        return S_OK;
    }
    HRESULT OnAddDir(const WFILELISTITEM* item) override
    {
        dirs.push_back(*item);
        return S_OK;
    }
    HRESULT OnDelDir(const GUID*) override { return S_OK; }
    // Joins the name and the result code into one string, so a single comparison checks both:
    // "Plan B" with result 0 is kept as "Plan B/0". A null name counts as empty.
    HRESULT OnRenameRep(const GUID* guid, const wchar_t* name, uint16_t result) override
    {
        renamed.emplace_back(*guid,
                             std::wstring(name ? name : L"") + L"/" + std::to_wstring(result));
        return S_OK;
    }
    // Both vectors grow together, so the same index in moved and moveResults belongs to the same
    // reply.
    HRESULT OnMoveFileRep(const GUID* guid, const GUID* parent, uint16_t result) override
    {
        moved.emplace_back(*guid, *parent);
        moveResults.push_back(result);
        return S_OK;
    }
    // The unsigned result is widened to 64 bits, so no reply can look like the -1 that means "not
    // answered yet"; even 0xffffffff becomes 4294967295.
    HRESULT OnLoginResult(uint32_t, uint8_t, int8_t, uint32_t result) override
    {
        loginResult = static_cast<int64_t>(result);
        return S_OK;
    }
    // Returns a pointer into the files vector, or null while the file is not listed. A later
    // OnAddFile may move the vector's storage, so copy the item before running more events.
    const WFILELISTITEM* File(const GUID& guid) const
    {
        for (const WFILELISTITEM& item : files)
            if (Same(item.guidFile, guid))
                return &item;
        return nullptr;
    }

    int64_t loginResult = -1;
    std::vector<WFILELISTITEM> files;
    std::vector<WFILELISTITEM> dirs;
    std::vector<GUID> deletedFiles;
    std::vector<std::pair<GUID, std::wstring>> renamed;
    std::vector<std::pair<GUID, GUID>> moved;
    std::vector<uint16_t> moveResults;
};

// A sub-file as the file panel keeps one.
struct PanelSubFile final : ISubFileObject
{
    QString wszFilePath() const override { return path; }
    void setWszFilePath(const QString& value) override { path = value; }
    qint64 dwFileSize() const override { return size; }
    void setDwFileSize(qint64 value) override { size = value; }
    qint64 dwTransferedSize() const override { return transferred; }
    void setDwTransferedSize(qint64 value) override { transferred = value; }
    bool bMainFile() const override { return mainFile; }
    void setBMainFile(bool value) override { mainFile = value; }

    QString path;
    // Sizes start at -1, which no real size equals, so a value the adaptor failed to write shows
    // up.
    qint64 size = -1;
    qint64 transferred = -1;
    bool mainFile = false;
};

// Each entry in heard is one notification: message id, event, parameter, value. The low 16 bits of
// the parameter carry the transfer id, which is why both methods mask it before comparing.
struct Receiver
{
    std::vector<QVariantList> heard;
    bool allOnMain = true;
    // True for failure as well as success, so a wait on it stops at a failed transfer and the
    // following check can print the error code.
    bool Ended(qint64 id) const
    {
        for (const QVariantList& info : heard)
        {
            const uint32_t event = info[1].toUInt();
            if ((event == FILEMP_EVENT_FINISHED || event == FILEMP_EVENT_FAILED) &&
                (info[2].toUInt() & 0xffff) == id)
                return true;
        }
        return false;
    }
    // Keeps the order of arrival. The list is empty for an id that was never heard, so call back()
    // on it only once Ended is true.
    std::vector<uint32_t> EventsOf(qint64 id) const
    {
        std::vector<uint32_t> events;
        for (const QVariantList& info : heard)
            if ((info[2].toUInt() & 0xffff) == id)
                events.push_back(info[1].toUInt());
        return events;
    }
};

// The target travels as an untyped pointer, and the cast back is valid only when the start call
// was given a Receiver. One call off the main thread turns allOnMain false for good.
FileManagerAdaptor::TransferCallback Heard()
{
    return [](const std::shared_ptr<void>& target, const QVariantList& info)
    {
        auto* receiver = static_cast<Receiver*>(target.get());
        receiver->heard.push_back(info);
        receiver->allOnMain = receiver->allOnMain && QThread::currentThread() == qApp->thread();
    };
}

class FileManagerAdaptorLoopbackTest : public mediatest::MediaAdaptorTest
{
protected:
    // The order matters: the service supplies the file manager, the login needs that manager, and
    // the container gets it only after the login has succeeded. A fatal failure on the way keeps
    // the test body from running.
    void SetUp() override
    {
        mediatest::MediaAdaptorTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(service.Start(container.m_pComponentFactory, kRoom));
        manager = service.manager;
        ASSERT_EQ(manager->Login(filesloop::kListApp, service.files.AddressLink().c_str(), kRoom, 1,
                                 1001, 0, "ann", L"Ann", "ann-pw", "room-pw", &list),
                  S_OK);
        // The login's outcome comes through the list callback, not the return value, so the main
        // thread's events have to run before it can be checked.
        ASSERT_TRUE(Until([&] { return list.loginResult != -1; }));
        ASSERT_EQ(list.loginResult, 0);
        container.m_pFileManager = manager;
    }
    // Takes the pointer out of the container before the service stops, so no adaptor can find a
    // stopped file manager. This also runs after a SetUp that failed part way.
    void TearDown() override
    {
        container.m_pFileManager = nullptr;
        service.Stop();
        mediatest::MediaAdaptorTest::TearDown();
    }
    // The callbacks arrive on the main thread, which is the thread that waits here; a plain sleep
    // would hold them back.
    static bool Until(const std::function<bool()>& done)
    {
        return ProcessMainThreadEventsUntil(done);
    }
    std::string Local(const std::string& name, const std::string& bytes)
    {
        const std::string path = service.work.File(name);
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A repeatable pattern, so a test can rebuild or compare the content: steps of seven through
    // the alphabet give a, h, o, v, c and so on, repeating after 26 bytes.
    static std::string Bytes(size_t count)
    {
        std::string bytes;
        for (size_t i = 0; i < count; ++i)
            bytes += static_cast<char>('a' + (i * 7) % 26);
        return bytes;
    }

    filesloop::FileServiceLoopback service;
    kes_test::TempDir down{"adaptor-files-down"};
    IFileManager* manager = nullptr;
    ListWatch list; // outlives the file manager's login
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    // Declared last and so destroyed first, while the receiver and the list still exist.
    FileManagerAdaptor adaptor;
};

// Follows one file through its whole life: folder, upload, listing, download, rename, move and
// delete. Each step waits for the effect of the one before, because a successful return only says
// that the request was taken.
TEST_F(FileManagerAdaptorLoopbackTest, FoldersUploadsDownloadAndListChangesGoThroughTheAdaptor)
{
    ASSERT_EQ(adaptor.AddDir(Comma(kFolder), Comma(kRoot), QStringLiteral("Docs")), S_OK);
    // The folder has to be listed before the upload names it as parent.
    ASSERT_TRUE(Until([&] { return !list.dirs.empty(); }));
    EXPECT_TRUE(Same(list.dirs[0].guidFile, kFolder));
    EXPECT_EQ(std::wstring(list.dirs[0].szDisplayName), L"Docs");
    EXPECT_EQ(adaptor.EnableSaveFileInServer(), 1);

    // Kept on the server and listed, with a display name far past 64 characters.
    const std::string bytes = Bytes(50000);
    const std::string path = Local("plan.final.txt", bytes);
    auto item = std::make_shared<WFILELISTITEMObj>();
    item->guidFile = Comma(kKept);
    item->guidParent = Comma(kFolder);
    QString longName;
    for (int i = 0; i < 100; ++i)
        longName += QChar(u'a' + i % 26);
    item->fileDisplayName = longName;
    // A started transfer answers its id, which the later calls and the receiver's filters use.
    const qint64 kept =
        adaptor.StartSendFile2(item, QString::fromStdString(path), QString(), receiver, Heard());
    ASSERT_GT(kept, 0);
    ASSERT_TRUE(Until([&] { return receiver->Ended(kept); }));
    const std::vector<uint32_t> events = receiver->EventsOf(kept);
    EXPECT_EQ(events.back(), static_cast<uint32_t>(FILEMP_EVENT_FINISHED))
        << adaptor.GetErrorCode(kept);
    EXPECT_EQ(receiver->heard.front(),
              (QVariantList{200u, static_cast<uint32_t>(FILEMP_EVENT_CANSEND),
                            static_cast<uint32_t>(kept), 0u}));
    // The listing is a notification of its own, apart from the end of the upload, so it needs its
    // own wait.
    ASSERT_TRUE(Until([&] { return list.File(kKept) != nullptr; }));
    const WFILELISTITEM listed = *list.File(kKept);
    EXPECT_EQ(std::wstring(listed.szDisplayName), longName.toStdWString())
        << "the whole name reaches the server";
    EXPECT_TRUE(Same(listed.guidParent, kFolder));
    EXPECT_EQ(listed.dwFileSize, bytes.size());

    qint64 code = 0;
    int app = 0;
    QString link;
    // The check code, server app id and address link from the transfer must equal those in the
    // list, since the download below relies on the listed ones.
    EXPECT_EQ(adaptor.GetFileSrvInfo(kept, &code, &app, link, 512), S_OK);
    EXPECT_EQ(code, listed.dwCheckCode);
    EXPECT_EQ(app, listed.wServerAppID);
    EXPECT_EQ(link.toStdString(), std::string(listed.szServerAddrLink));

    // Not kept: the upload alone.
    const qint64 plain = adaptor.StartSendFile(
        Comma(kPlain), QString::fromStdString(Local("notes.txt", Bytes(3000))), QString(), receiver,
        Heard());
    ASSERT_GT(plain, 0);
    ASSERT_TRUE(Until([&] { return receiver->Ended(plain); }));
    EXPECT_EQ(receiver->EventsOf(plain).back(), static_cast<uint32_t>(FILEMP_EVENT_FINISHED))
        << adaptor.GetErrorCode(plain);

    // The listed file downloaded under a name of the user's choice.
    const qint64 download = adaptor.StartRecvFile(
        Comma(listed.guidFile), listed.dwCheckCode, listed.wServerAppID,
        QString::fromUtf8(listed.szServerAddrLink), QString::fromStdString(down.Path().string()),
        QStringLiteral("copy.txt"), false, receiver, Heard());
    ASSERT_GT(download, 0);
    ASSERT_TRUE(Until([&] { return receiver->Ended(download); }));
    EXPECT_EQ(receiver->EventsOf(download).back(), static_cast<uint32_t>(FILEMP_EVENT_FINISHED))
        << adaptor.GetErrorCode(download);
    qint64 total = 0;
    qint64 done = 0;
    EXPECT_EQ(adaptor.GetProgress(download, &total, &done), S_OK);
    EXPECT_EQ(total, static_cast<qint64>(bytes.size()));
    EXPECT_EQ(done, total);
    std::vector<std::filesystem::path> got;
    // Searches subfolders too, so the test does not depend on where under the target folder the
    // file lands. Exactly one regular file also means that nothing temporary is left behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(down.Path()))
        if (entry.is_regular_file())
            got.push_back(entry.path());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].filename(), "copy.txt");
    EXPECT_EQ(ReadAll(got[0]), bytes);
    EXPECT_TRUE(receiver->allOnMain);

    // The download's one sub-file comes back into the panel's object; a stopped file is gone.
    ASSERT_EQ(adaptor.GetSubFileCount(download), 1);
    PanelSubFile subFile;
    // A path that must be overwritten: the check below fails if the adaptor leaves it alone.
    subFile.path = QStringLiteral("ignored by the core");
    EXPECT_EQ(adaptor.GetSubFileInfo(download, 0, subFile), S_OK);
    EXPECT_TRUE(subFile.path.endsWith(QStringLiteral("/copy.txt"))) << subFile.path.toStdString();
    EXPECT_EQ(subFile.size, static_cast<qint64>(bytes.size()));
    EXPECT_EQ(subFile.transferred, subFile.size);
    QString url = QStringLiteral("kept");
    adaptor.GetFileUrl(download, url, 512);
    EXPECT_NE(url, QStringLiteral("kept"));
    // Stopping forgets the transfer, so the progress, sub-file and URL queries have to come before
    // this.
    EXPECT_EQ(adaptor.StopFile(download), S_OK);
    EXPECT_EQ(adaptor.GetErrorCode(download), E_FAIL);

    // The list: rename, move to the top, delete.
    ASSERT_EQ(adaptor.Rename(Comma(kKept), QStringLiteral("Plan B")), S_OK);
    ASSERT_TRUE(Until([&] { return !list.renamed.empty(); }));
    EXPECT_TRUE(Same(list.renamed[0].first, kKept));
    EXPECT_EQ(list.renamed[0].second, L"Plan B/0");
    // Moves the file out of the folder, so that the file and the folder are then deleted
    // separately.
    ASSERT_EQ(adaptor.MoveFile(Comma(kKept), Comma(kRoot)), S_OK);
    ASSERT_TRUE(Until([&] { return !list.moved.empty(); }));
    EXPECT_TRUE(Same(list.moved[0].second, kRoot));
    EXPECT_EQ(list.moveResults[0], 0);
    ASSERT_EQ(adaptor.DeleteFile(Comma(kKept)), S_OK);
    ASSERT_TRUE(Until([&] { return !list.deletedFiles.empty(); }));
    EXPECT_TRUE(Same(list.deletedFiles[0], kKept));
    ASSERT_EQ(adaptor.DeleteDir(Comma(kFolder)), S_OK);
    // The list watch records no folder deletions, so this waits on the server's own entries for
    // the room.
    ASSERT_TRUE(Until([&] { return service.files.Entries(kRoom).empty(); }));
    EXPECT_EQ(adaptor.Refresh(), S_OK);
}

// Destroying the adaptor must silence its receiver without stopping the transfer, which belongs to
// the file manager.
TEST_F(FileManagerAdaptorLoopbackTest, AnAdaptorDestroyedMidTransferHearsNothingMore)
{
    auto doomed = std::make_unique<FileManagerAdaptor>();
    auto item = std::make_shared<WFILELISTITEMObj>();
    item->guidFile = Comma(kKept);
    item->guidParent = Comma(kRoot);
    // The upload has to be still running when its first notification arrives; the 4,000,000 bytes
    // give it time, against 50,000 in the test above.
    const qint64 upload =
        doomed->StartSendFile2(item, QString::fromStdString(Local("big.bin", Bytes(4'000'000))),
                               QString(), receiver, Heard());
    ASSERT_GT(upload, 0);
    ASSERT_TRUE(Until([&] { return !receiver->heard.empty(); }));
    doomed.reset();
    // No events run between the reset and this line, so the count is final; a notification already
    // queued must not raise it.
    const size_t heard = receiver->heard.size();
    // The transfer runs on to the end and the file is listed; the notifications on the way, and
    // the one that ends the upload, find no adaptor.
    ASSERT_TRUE(Until([&] { return list.File(kKept) != nullptr; }));
    // Runs whatever is still queued, so a late delivery would be counted by the check below.
    Drain();
    EXPECT_EQ(receiver->heard.size(), heard);
}

} // namespace fileadaptorloop
