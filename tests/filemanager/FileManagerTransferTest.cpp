// Uploads, downloads, conversion reports and transfer events of the file manager, against a
// scripted session layer and a recording transfer component.
#include "FileManagerFixture.h"

#include "TempDir.h"

#include <cstdio>
#include <fstream>
#include <thread>

#include <jpeglib.h>

using namespace filemgrtest;

namespace {

// Joins the three numbers in decimal with slashes, the form in which the fixture records a
// notification, so E(event, 9, 1) ends in "/9/1". Because whole lists are compared as text, a
// mismatch prints the actual events.
std::string E(uint32_t event, uint16_t state, uint32_t item)
{
    return std::to_string(event) + "/" + std::to_string(state) + "/" + std::to_string(item);
}

// Binary mode writes the bytes untranslated. The stream is a temporary that closes at the end of
// the statement, so the file is complete on disk when the helper returns. An empty string still
// creates a file, of zero bytes.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A tiny grey JPEG of the given size, written with libjpeg.
void WriteJpeg(const std::string& path, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    // A fatal assertion needs a function that returns void, and it leaves only this helper: the
    // calling test goes on.
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    // One component and the grey colour space belong together, and both must be set before
    // jpeg_set_defaults, which derives the remaining parameters from the input colour space.
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // One row of mid grey serves for the whole picture, since only the dimensions in the header
    // matter to the tests.
    std::vector<JSAMPLE> row(static_cast<size_t>(width), 128);
    // jpeg_write_scanlines advances next_scanline itself, so a 37 by 21 picture takes 21 rounds.
    // jpeg_finish_compress treats missing rows as an error.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing flushes the last compressed bytes into the stdio stream. libjpeg does not close
    // that stream, so it is closed separately, and last.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// The text goes into the attribute unescaped, so it must hold no quotes or markup; a braced GUID
// meets that.
std::string Guid(const char* text)
{
    return std::string("<Guid val=\"") + text + "\"/>";
}

} // namespace

// Drives the manager from both ends. sessions plays the server: SentAt reads what the manager sent
// and Reply feeds it an answer. fileMP plays the transfer component: it records the starts, and
// Raise injects its events. What the manager reports to its caller ends up as text in events.
// Replies name an item only by its file GUID and transfer events only by the transfer's ID, which
// is 41 for the first one, so the tests also check how both are mapped back to the item number.
class FileManagerTransfer : public FileManagerFixture
{
protected:
    void SetUp() override
    {
        // An override replaces the base SetUp, so it has to be called here, and before the login
        // that builds on it.
        FileManagerFixture::SetUp();
        LogIn();
        // The name has two dots on purpose: the announcement test looks for FINAL.PDF, the part
        // after the first dot in upper case.
        file = temp.File("report.final.pdf");
        // Ten bytes, which is the size the announcement test looks for.
        WriteBytes(file, "0123456789");
        target = events.Target();
    }
    // Returns by value, so a pointer from Wide(x).c_str() is valid only until the end of the full
    // expression. The tests therefore use it directly as a call argument and never store it.
    std::wstring Wide(const std::string& s) { return WBASELIB::Utf8ToWide(s.c_str()); }
    // Starts the plain kind of upload, which is not kept on the server, and returns its item
    // number, or 0 when it is refused. It uses the same GUID each time, the one UploadReply
    // answers for.
    uint32_t Upload()
    {
        const GUID guid = kFile;
        return manager->StartSendFile(&guid, Wide(file).c_str(), nullptr, &target);
    }
    // Answers the 8702 announcement. Only the result varies; check code 99, application 12 and the
    // address tcp:files:1 are fixed, and later assertions look for exactly these values.
    void UploadReply(int result)
    {
        sessions.Reply("<cmd id=\"8802\">" + Guid(FILE_GUID_TEXT) + "<Result val=\"" + std::to_string(result) +
                       "\"/><CheckCode val=\"99\"/><SrvAppID val=\"12\"/><SrvAddrLink val=\"tcp:files:1\"/></cmd>");
    }
    // n is the total since the list was last cleared, not the number of new events, so a test
    // counts upwards as it goes. Events arrive only while pumping, hence no test reads the list
    // without waiting first.
    bool WaitEvents(size_t n)
    {
        return Pump([&] { return events.events.size() >= n; });
    }

    kes_test::TempDir temp{"filemgr"};
    std::string file;
    WBASE_NOTIFY target{};
};

TEST_F(FileManagerTransfer, AnUploadAnnouncesTheFileWithItsExtensionAndName)
{
    const uint32_t item = Upload();
    EXPECT_EQ(item, 1u);
    // Index 0 is already the announcement: the login made in SetUp is not among the counted
    // messages.
    const std::string announce = SentAt(0);
    EXPECT_NE(announce.find("id=\"8702\""), std::string::npos) << announce;
    EXPECT_NE(announce.find("FINAL.PDF"), std::string::npos) << announce;
    EXPECT_NE(announce.find("\"10\""), std::string::npos) << announce; // the size
}

// Accepted calls are mixed in to show that a refusal uses up no item number: despite the refusals
// before and between them, the two accepted uploads get 1 and 2.
TEST_F(FileManagerTransfer, RefusedUploadsReturnZero)
{
    const GUID guid = kFile;
    const GUID parent = kFolder;
    EXPECT_EQ(manager->StartSendFile(&guid, L"", nullptr, &target), 0u);
    EXPECT_EQ(manager->StartSendFile(&guid, Wide(temp.File("missing")).c_str(), nullptr, &target), 0u);
    EXPECT_EQ(manager->StartSendFile(&guid, L"relative.txt", nullptr, &target), 0u);
    // A folder needs the file inside it.
    EXPECT_EQ(manager->StartSendFile(&guid, Wide(temp.Path().string()).c_str(), nullptr, &target), 0u);
    EXPECT_EQ(manager->StartSendFile(&guid, Wide(temp.Path().string()).c_str(), L"report.final.pdf", &target), 1u);
    WriteBytes(temp.File("empty.txt"), "");
    EXPECT_EQ(manager->StartSendFile(&guid, Wide(temp.File("empty.txt")).c_str(), nullptr, &target), 0u);
    // The number after the extension has an inclusive upper limit: 1001 is refused here, while
    // 1000 is accepted below. An empty or null extension is refused as well.
    EXPECT_EQ(manager->StartSendFile3(&guid, &parent, Wide(file).c_str(), L"Doc", 1, "pdf", 1001, &target), 0u);
    EXPECT_EQ(manager->StartSendFile3(&guid, &parent, Wide(file).c_str(), L"Doc", 1, "", 100, &target), 0u);
    EXPECT_EQ(manager->StartSendFile3(&guid, &parent, Wide(file).c_str(), L"Doc", 1, nullptr, 100, &target), 0u);
    EXPECT_EQ(manager->StartSendFile3(&guid, &parent, Wide(file).c_str(), L"Doc", 1, "pdf", 1000, &target), 2u);
    // A valid file is refused too once the manager is logged out.
    manager->Logout();
    EXPECT_EQ(Upload(), 0u);
}

TEST_F(FileManagerTransfer, KeptUploadNeedsTheServersPermission)
{
    manager->Logout();
    sessions.ClearSent();
    // Logs in again with 0 in place of the default that SetUp uses, so the only difference from a
    // successful kept upload is what the login granted.
    LogIn(0);
    WFILELISTITEM record{};
    record.guidFile = kFile;
    EXPECT_EQ(manager->StartSendFile2(&record, Wide(file).c_str(), nullptr, &target), 0u);
}

// Three results have a state of their own, 2, 3 or 4, and share error code 1. The others come with
// state 0 and are told apart only by GetErrorCode, for example 8198 gives 7.
TEST_F(FileManagerTransfer, UploadRefusalsGiveTheirStateAndErrorCode)
{
    struct Case
    {
        int result;
        uint16_t state;
        uint32_t error;
    };
    const Case cases[] = {{8468, 2, 1}, {8201, 3, 1}, {8202, 4, 1}, {4101, 0, 11}, {8198, 0, 7}, {8455, 0, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.result);
        // Emptied for each case so that WaitEvents(1) waits for this case's event and not for one
        // left from the case before.
        events.events.clear();
        const uint32_t item = Upload();
        ASSERT_NE(item, 0u);
        UploadReply(c.result);
        ASSERT_TRUE(WaitEvents(1));
        EXPECT_EQ(events.events, std::vector<std::string>{E(FILEMP_EVENT_FAILED, c.state, item)});
        EXPECT_EQ(manager->GetErrorCode(item), static_cast<HRESULT>(c.error));
        // A failed item lives on until it is stopped, which is why its error code could still be
        // read. Stopping it also leaves the next reply, which carries the same GUID, just one
        // upload to match.
        EXPECT_EQ(manager->StopFile(item), S_OK);
    }
    EXPECT_TRUE(fileMP.Starts().empty());
}

// Result 8200 yields both events from the one reply, first that sending may begin and then that it
// is finished, without the transfer component being asked.
TEST_F(FileManagerTransfer, TheServerAlreadyHavingTheFileFinishesWithoutATransfer)
{
    const uint32_t item = Upload();
    UploadReply(8200);
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(events.events, (std::vector<std::string>{E(FILEMP_EVENT_CANSEND, 0, item), E(FILEMP_EVENT_FINISHED, 0, item)}));
    EXPECT_TRUE(fileMP.Starts().empty());
    uint32_t check = 0;
    uint16_t app = 0;
    char addr[64] = {};
    // The server details from the reply stay readable after the item has finished. A number that
    // was never handed out fails.
    EXPECT_EQ(manager->GetFileSrvInfo(item, &check, &app, addr, sizeof(addr)), S_OK);
    EXPECT_EQ(check, 99u);
    EXPECT_EQ(app, 12);
    EXPECT_STREQ(addr, "tcp:files:1");
    EXPECT_EQ(manager->GetFileSrvInfo(item + 1, &check, &app, addr, sizeof(addr)), E_FAIL);
}

TEST_F(FileManagerTransfer, ASubFileRequestBeforeTheReplyIsAppliedWhenTheTransferStarts)
{
    const uint32_t item = Upload();
    // The call reports E_FAIL because no transfer exists yet, but the request is remembered. The
    // same call for an unknown item also fails and leaves nothing behind, as the single recorded
    // request below shows.
    EXPECT_EQ(manager->TransferSubFile(item, 2, 5, 1), E_FAIL);
    EXPECT_EQ(manager->GetSubFileCount(item), 0u);
    EXPECT_EQ(manager->GetProgress(item, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(manager->TransferSubFile(item + 7, 2, 5, 1), E_FAIL);
    UploadReply(0);
    ASSERT_TRUE(WaitEvents(1));
    const auto starts = fileMP.Starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0].upload);
    EXPECT_EQ(starts[0].checkCode, 99u);
    EXPECT_EQ(starts[0].addr, "tcp:files:1");
    // The remembered values 2, 5, 1 are passed on behind the transfer's ID 41. Comparing the whole
    // list also proves that nothing was sent twice.
    EXPECT_EQ(fileMP.subFileRequests, (std::vector<std::vector<uint32_t>>{{41, 2, 5, 1}}));
    EXPECT_EQ(manager->GetSubFileCount(item), 3u);
    EXPECT_EQ(manager->TransferSubFile(item, 1, 1, 0), S_OK);

    // Not kept on the server: the transfer's end is the item's end.
    fileMP.Raise(41, FILEMP_EVENT_PROGRESS, 9);
    fileMP.Raise(41, FILEMP_EVENT_FINISHED);
    ASSERT_TRUE(WaitEvents(3));
    EXPECT_EQ(events.events[1], E(FILEMP_EVENT_PROGRESS, 9, item));
    EXPECT_EQ(events.events[2], E(FILEMP_EVENT_FINISHED, 0, item));
}

// The end of the transfer is not the end of a kept upload: the manager first sends 8703 to add the
// file to the list, and only a successful 8803 makes the item finish.
TEST_F(FileManagerTransfer, AKeptUploadJoinsTheListBeforeItFinishes)
{
    WFILELISTITEM record{};
    record.guidFile = kFile;
    record.guidParent = kFolder;
    const uint32_t item = manager->StartSendFile2(&record, Wide(file).c_str(), nullptr, &target);
    ASSERT_NE(item, 0u);
    UploadReply(0);
    ASSERT_TRUE(WaitEvents(1));
    fileMP.Raise(41, FILEMP_EVENT_FINISHED);
    const std::string add = SentAt(1);
    EXPECT_NE(add.find("id=\"8703\""), std::string::npos) << add;
    // This URL and the 4321 below are not in the upload reply, which gave tcp:files:1 and 99; they
    // are what the transfer component supplies for the uploaded file.
    EXPECT_NE(add.find("http://files/x"), std::string::npos) << add;
    EXPECT_NE(add.find("4321"), std::string::npos) << add;
    // Still only the event from the start: the caller must not hear of the end before the list
    // entry is confirmed.
    EXPECT_EQ(events.events.size(), 1u);
    sessions.Reply("<cmd id=\"8803\">" + Guid(FILE_GUID_TEXT) + "<Result val=\"0\"/></cmd>");
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(events.events[1], E(FILEMP_EVENT_FINISHED, 0, item));
}

// The item outlives its transfer. The transfer ends and is stopped, then 8815 reports arrive, a
// successful one triggers the 8703 list entry, and the 8803 answer decides the final state.
TEST_F(FileManagerTransfer, TheConversionFlowReportsEachStep)
{
    const GUID guid = kFile;
    const GUID parent = kFolder;
    const uint32_t item = manager->StartSendFile3(&guid, &parent, Wide(file).c_str(), L"Doc", 1, "png", 96, &target);
    ASSERT_NE(item, 0u);
    UploadReply(0);
    ASSERT_TRUE(WaitEvents(1));
    fileMP.Raise(41, FILEMP_EVENT_FINISHED);
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(events.events[1], E(FILEMP_EVENT_FINISHED, 0, item));
    EXPECT_EQ(fileMP.stopped, std::vector<uint32_t>{41});

    FileConvertState state{};
    // No report has come in yet, so there is nothing to fetch.
    EXPECT_EQ(manager->GetConvertState(item, &state), E_FAIL);
    sessions.Reply("<cmd id=\"8815\">" + Guid(FILE_GUID_TEXT) + "<ConvertStatus val=\"1\"/><RemainTime val=\"3\"/></cmd>");
    ASSERT_TRUE(WaitEvents(3));
    EXPECT_EQ(events.events[2], E(FILEMP_EVENT_CONVERTSTATE, 1, item));
    sessions.Reply("<cmd id=\"8815\">" + Guid(FILE_GUID_TEXT) +
                   "<ConvertStatus val=\"2\"/><FileWidth val=\"640\"/><FileHeight val=\"480\"/><CheckCode val=\"5\"/>"
                   "<FileUrl val=\"tcp:converted:9\"/></cmd>");
    ASSERT_TRUE(WaitEvents(4));
    // The report says status 2, yet the event still carries 1: success is announced only when the
    // list entry built from the converted file has been accepted.
    EXPECT_EQ(events.events[3], E(FILEMP_EVENT_CONVERTSTATE, 1, item));
    const std::string add = SentAt(1);
    EXPECT_NE(add.find("id=\"8703\""), std::string::npos) << add;
    EXPECT_NE(add.find("tcp:converted:9"), std::string::npos) << add;
    EXPECT_NE(add.find("640"), std::string::npos) << add;

    // Reports are queued and each call takes the oldest: first status 1, then 2, then E_FAIL
    // because the queue is empty. Reading a state therefore consumes it.
    ASSERT_EQ(manager->GetConvertState(item, &state), S_OK);
    EXPECT_EQ(state.nConvertStatus, 1);
    ASSERT_EQ(manager->GetConvertState(item, &state), S_OK);
    EXPECT_EQ(state.nConvertStatus, 2);
    EXPECT_EQ(manager->GetConvertState(item, &state), E_FAIL);
    EXPECT_EQ(manager->GetConvertState(item, nullptr), E_FAIL);

    sessions.Reply("<cmd id=\"8803\">" + Guid(FILE_GUID_TEXT) + "<Result val=\"0\"/></cmd>");
    ASSERT_TRUE(WaitEvents(5));
    EXPECT_EQ(events.events[4], E(FILEMP_EVENT_CONVERTSTATE, 2, item));
    // A second answer, this time a refusal, shows the other outcome on the same item: state 5,
    // with 8193 turned into error code 13.
    sessions.Reply("<cmd id=\"8803\">" + Guid(FILE_GUID_TEXT) + "<Result val=\"8193\"/></cmd>");
    ASSERT_TRUE(WaitEvents(6));
    EXPECT_EQ(events.events[5], E(FILEMP_EVENT_CONVERTSTATE, 5, item));
    EXPECT_EQ(manager->GetErrorCode(item), 13);
}

TEST_F(FileManagerTransfer, DownloadsStartOnTheReplyOrFailWithItsError)
{
    const GUID guid = kFile;
    // GUID, address, path and target are each required. None of these refusals uses a number,
    // since the accepted download below still gets 1.
    EXPECT_EQ(manager->StartRecvFile(nullptr, 1, 2, "a", L"/tmp/d", nullptr, 0, &target), 0u);
    EXPECT_EQ(manager->StartRecvFile(&guid, 1, 2, nullptr, L"/tmp/d", nullptr, 0, &target), 0u);
    EXPECT_EQ(manager->StartRecvFile(&guid, 1, 2, "a", nullptr, nullptr, 0, &target), 0u);
    EXPECT_EQ(manager->StartRecvFile(&guid, 1, 2, "a", L"/tmp/d", nullptr, 0, nullptr), 0u);

    const uint32_t item = manager->StartRecvFile(&guid, 31, 12, "tcp:files:1", L"/tmp/d", L"x.pdf", 0, &target);
    ASSERT_EQ(item, 1u);
    const std::string request = SentAt(0);
    EXPECT_NE(request.find("id=\"8713\""), std::string::npos) << request;
    sessions.Reply("<cmd id=\"8813\">" + Guid(FILE_GUID_TEXT) +
                   "<Result val=\"0\"/><CheckCode val=\"31\"/><SrvAppID val=\"12\"/><SrvAddrLink val=\"tcp:files:2\"/></cmd>");
    // Waits on the recorded starts because a download, unlike an upload, raises no event when it
    // begins; its first event is the finish.
    ASSERT_TRUE(Pump([&] { return !fileMP.Starts().empty(); }));
    EXPECT_FALSE(fileMP.Starts()[0].upload);
    // The address in the reply, ending in 2, replaces the one passed to StartRecvFile, ending in
    // 1.
    EXPECT_EQ(fileMP.Starts()[0].addr, "tcp:files:2");
    EXPECT_EQ(fileMP.Starts()[0].unattended, 0) << "the user started it";
    fileMP.Raise(41, FILEMP_EVENT_FINISHED);
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(events.events[0], E(FILEMP_EVENT_FINISHED, 0, item));

    const uint32_t refused = manager->StartRecvFile(&guid, 31, 12, "tcp:files:1", L"/tmp/d", nullptr, 0, &target);
    // Both downloads have the same GUID. The finished one is stopped before the reply so that the
    // refusal reaches the second one.
    ASSERT_EQ(manager->StopFile(item), S_OK);
    sessions.Reply("<cmd id=\"8813\">" + Guid(FILE_GUID_TEXT) + "<Result val=\"8193\"/></cmd>");
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(events.events[1], E(FILEMP_EVENT_FAILED, 0, refused));
    EXPECT_EQ(manager->GetErrorCode(refused), 13);
    // The item was removed by the first stop, so stopping it again fails.
    EXPECT_EQ(manager->StopFile(item), E_FAIL);
}

// A whiteboard's pictures are fetched because someone shared them: the transfer is told so, and
// holds them to the limits of downloads nobody asked for.
TEST_F(FileManagerTransfer, ADownloadTheUserDidNotStartIsMarkedSoForTheTransfer)
{
    const GUID guid = kFile;
    // The path is required here as well.
    EXPECT_EQ(manager->StartRecvUnattendedFile(&guid, 31, 12, "a", nullptr, &target), 0u);
    const uint32_t item = manager->StartRecvUnattendedFile(&guid, 31, 12, "tcp:files:1", L"/tmp/wb", &target);
    ASSERT_NE(item, 0u);
    sessions.Reply("<cmd id=\"8813\">" + Guid(FILE_GUID_TEXT) +
                   "<Result val=\"0\"/><CheckCode val=\"31\"/><SrvAppID val=\"12\"/><SrvAddrLink val=\"tcp:files:2\"/></cmd>");
    ASSERT_TRUE(Pump([&] { return !fileMP.Starts().empty(); }));
    EXPECT_FALSE(fileMP.Starts()[0].upload);
    EXPECT_EQ(fileMP.Starts()[0].path, L"/tmp/wb");
    EXPECT_EQ(fileMP.Starts()[0].unattended, 1);
}

TEST_F(FileManagerTransfer, AnAddressTooLongForItsFieldCountsAsMissing)
{
    const uint32_t item = Upload();
    sessions.Reply("<cmd id=\"8802\">" + Guid(FILE_GUID_TEXT) + "<Result val=\"0\"/><CheckCode val=\"99\"/>"
                   "<SrvAppID val=\"12\"/><SrvAddrLink val=\"" + std::string(600, 'x') + "\"/></cmd>");
    ASSERT_TRUE(WaitEvents(1));
    // Filled beforehand so that the empty string below proves that the call wrote to the buffer.
    char addr[1024] = "untouched";
    uint32_t check = 0;
    // The call succeeds although the address was dropped, and the check code from the same reply
    // survives. The application pointer may be null.
    ASSERT_EQ(manager->GetFileSrvInfo(item, &check, nullptr, addr, sizeof(addr)), S_OK);
    EXPECT_STREQ(addr, "");
    EXPECT_EQ(check, 99u);
}

TEST_F(FileManagerTransfer, ATransferThatCannotStartFailsWithError12)
{
    // Makes the component hand out ID 0, which the manager takes as "no transfer started". The
    // failure follows the event that the reply itself caused, so it is the second one.
    fileMP.nextId = 0;
    const uint32_t item = Upload();
    UploadReply(0);
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(events.events[1], E(FILEMP_EVENT_FAILED, 0, item));
    EXPECT_EQ(manager->GetErrorCode(item), 12);
}

TEST_F(FileManagerTransfer, JpegSizeComesFromTheHeader)
{
    const std::string jpeg = temp.File("photo.jpg");
    // Width and height differ so that swapping them would show.
    WriteJpeg(jpeg, 37, 21);
    WFILELISTITEM record{};
    record.guidFile = kFile;
    ASSERT_NE(manager->StartSendFile2(&record, Wide(jpeg).c_str(), nullptr, &target), 0u);
    UploadReply(0);
    ASSERT_TRUE(WaitEvents(1));
    fileMP.Raise(41, FILEMP_EVENT_FINISHED);
    // The announcement does not carry the size: the list-add of the kept upload does.
    const std::string add = SentAt(1);
    EXPECT_NE(add.find("<FileWidth val=\"37\"/><FileHeight val=\"21\"/>"), std::string::npos) << add;
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_TRUE(filemanager::ReadJpegSize(jpeg, &width, &height));
    EXPECT_EQ(width, 37u);
    EXPECT_EQ(height, 21u);
    // Begins with the JPEG start-of-image and APP0 markers but holds no frame header, so a right
    // beginning alone is not enough. The length is 4 marker bytes plus 7 letters.
    WriteBytes(temp.File("bad.jpg"), std::string("\xFF\xD8\xFF\xE0garbage", 11));
    EXPECT_FALSE(filemanager::ReadJpegSize(temp.File("bad.jpg"), &width, &height));
    // The width was 37 from the call before, so a failed read resets it instead of leaving the old
    // value.
    EXPECT_EQ(width, 0u);
    EXPECT_FALSE(filemanager::ReadJpegSize(file, &width, &height));
}

// Raises 5000 events on another thread while this one blocks in join, then drains them. The state
// serves as a sequence number, so a lost, doubled or reordered event fails at its index.
TEST_F(FileManagerTransfer, NoTransferEventIsLostWhileTheMainThreadIsBusy)
{
    const uint32_t item = Upload();
    UploadReply(0);
    ASSERT_TRUE(WaitEvents(1));
    // Must stay at or below 65536: the counter is cast to 16 bits, and beyond that states would
    // repeat and stop identifying their event.
    constexpr uint32_t kEvents = 5000;
    std::thread producer([&] {
        for (uint32_t i = 0; i < kEvents; ++i)
            fileMP.Raise(41, FILEMP_EVENT_SUBFILE_FINISHED, static_cast<uint16_t>(i));
    });
    producer.join(); // the main thread handled nothing meanwhile
    // The extra one is the event that the upload reply caused.
    ASSERT_TRUE(WaitEvents(1 + kEvents));
    for (uint32_t i = 0; i < kEvents; ++i)
        ASSERT_EQ(events.events[1 + i], E(FILEMP_EVENT_SUBFILE_FINISHED, static_cast<uint16_t>(i), item));
}
