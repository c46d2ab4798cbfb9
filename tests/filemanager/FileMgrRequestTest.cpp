// Every file-list request against its golden command (also read back by xmllint), the
// session it goes out on, the masking of secrets in the log and the backlog of requests that
// a full session refuses.
#include "FileMgrTestUtil.h"
#include "ModuleLogCapture.h"

#include "filemanager/FileMgrMsgProcessor.h"
#include "XmlLint.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

using conftest::FakeSessionManager;
using namespace filemgrtest;

namespace {

constexpr uint16_t kSession = 9;

WFILELISTITEM SampleFile()
{
    WFILELISTITEM item{};
    item.guidFile = kFile;
    item.guidParent = kFolder;
    Copy(item.szDisplayName, L"Plan \u00e9t\u00e9");
    Copy(item.szFileName, L"plan.pdf");
    Copy(item.szExtName, L"pdf");
    item.dwFileSize = 123456;
    // The top bit is set, so the command shows the value as a signed number: 3405705229 less
    // 4294967296 gives the expected -889262067.
    item.dwCheckCode = 0xCAFEF00D;
    item.dwCreatorID = 42;
    item.wFileType = 3;
    item.wWidth = 800;
    item.wHeight = 600;
    item.wSubFileCount = 12;
    Copy(item.szFileUrl, L"http://files.example/plan");
    item.wServerAppID = 7;
    std::strcpy(item.szServerAddrLink, "tcp:10.0.0.5:1089");
    return item;
}

// All but the GUID, display name and creator stays zero, which shows how unset fields are written:
// numbers as 0, the parent as the all-zero GUID text.
WFILELISTITEM SampleFolder()
{
    WFILELISTITEM item{};
    item.guidFile = kFolder;
    Copy(item.szDisplayName, L"Docs");
    item.dwCreatorID = 42;
    return item;
}

// The elements after Guid in both commands that carry a whole record. FILE, EXT and URL are passed
// as a complete val attribute or as nothing, because an empty text there is expected as an element
// without attributes. The other arguments are bare values inside a val that is always present, so
// an empty LINK still gives val="". Arguments must be string literals, since the pieces are joined
// by literal concatenation.
#define RECORD_FIELDS(PARENT, NAME, FILE, EXT, SIZE, CREATOR, TYPE, W, H, SUB, CHECK, URL, APP, LINK)                \
    "<GuidParent val=\"" PARENT "\"/><FileDisplayName val=\"" NAME "\"/><FileName" FILE "/><FileExName" EXT "/>"      \
    "<FileSize val=\"" SIZE "\"/><CreatorID val=\"" CREATOR "\"/><FileType val=\"" TYPE "\"/><FileWidth val=\"" W      \
    "\"/><FileHeight val=\"" H "\"/><SubFileCount val=\"" SUB "\"/><CheckCode val=\"" CHECK "\"/><FileUrl" URL "/>"   \
    "<ServerAppID val=\"" APP "\"/><ServerAddrLink val=\"" LINK "\"/>"

// One table row: a label for failure traces, a call that must send exactly one request, and the
// whole command expected for it. The command has to begin with its id, because the test cuts the
// id out by position.
struct Golden
{
    const char* what;
    std::function<void(CFileMgrMsgProcessor&)> write;
    const char* expected;
};

class RequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The login command takes its LoginServerAddr from this address; it is not an argument of
        // WriteLoginReq.
        sessions.SetRemote("10.1.2.3", 1089);
        ASSERT_TRUE(processor.Bind(&sessions, nullptr));
    }
    // Decodes what was sent since the last call, in order, and then clears it, so each call
    // returns new payloads only. The session is checked with EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    std::vector<std::string> Taken()
    {
        std::vector<std::string> texts;
        for (const conftest::SentPayload& sent : sessions.Sent())
        {
            EXPECT_EQ(sent.session, kSession);
            texts.push_back(Text(sent.bytes));
        }
        sessions.ClearSent();
        return texts;
    }

    // Members are destroyed in reverse order, so the processor goes first, while the session
    // manager it is bound to and the log capture still exist.
    conftest::ModuleLogCapture log;
    FakeSessionManager sessions;
    CFileMgrMsgProcessor processor;
};

TEST_F(RequestTest, EveryRequestMatchesItsGoldenCommandAndXmllintReadsIt)
{
    const WFILELISTITEM file = SampleFile();
    const WFILELISTITEM folder = SampleFolder();
    // Sizes beyond the signed range are expected as negative numbers: 4000000000 less 4294967296
    // gives -294967296. The lambdas that write the two records refer to file and folder, which
    // outlive the table.
    const Golden table[] = {
        {"login",
         [](CFileMgrMsgProcessor& p) {
             p.WriteLoginReq("node-1", 31, 1001, 2, "user-7", L"Ann \u00e9", "secret1", "roompw", kSession);
         },
         "<cmd id=\"8700\" ver=\"0\"><RoomNodeID val=\"node-1\"/><TerminalType val=\"31\"/><RoomID val=\"1001\"/>"
         "<LoginNameType val=\"2\"/><UserNodeID val=\"user-7\"/><UserName val=\"Ann \xc3\xa9\"/>"
         "<UserPassword val=\"secret1\"/><RoomPassword val=\"roompw\"/>"
         "<LoginServerAddr val=\"10.1.2.3:1089\"/></cmd>"},
        {"login with null texts",
         [](CFileMgrMsgProcessor& p) {
             // A null text drops its whole element, whereas a zero number is still written:
             // LoginNameType stays, with val 0.
             p.WriteLoginReq(nullptr, 1, 2, 0, nullptr, nullptr, nullptr, nullptr, kSession);
         },
         "<cmd id=\"8700\" ver=\"0\"><TerminalType val=\"1\"/><RoomID val=\"2\"/><LoginNameType val=\"0\"/>"
         "<LoginServerAddr val=\"10.1.2.3:1089\"/></cmd>"},
        {"logout", [](CFileMgrMsgProcessor& p) { p.WriteLogoutReq(kSession); }, "<cmd id=\"8701\"/>"},
        {"upload announcement",
         [](CFileMgrMsgProcessor& p) { p.WriteSendFileReq(&kFile, L"pptx", 4000000000u, 1, 1, "pdf", 150, kSession); },
         "<cmd id=\"8702\"><Guid val=\"" FILE_GUID_TEXT "\"/><ExtName val=\"pptx\"/><FileSize val=\"-294967296\"/>"
         "<SaveInServer val=\"1\"/><NeedConvert val=\"1\"/><ConvertFormat val=\"pdf\"/>"
         "<ConvertDPIQuality val=\"150\"/></cmd>"},
        {"upload announcement without format",
         [](CFileMgrMsgProcessor& p) { p.WriteSendFileReq(&kFile, L"txt", 5, 0, 0, nullptr, 0, kSession); },
         "<cmd id=\"8702\"><Guid val=\"" FILE_GUID_TEXT "\"/><ExtName val=\"txt\"/><FileSize val=\"5\"/>"
         "<SaveInServer val=\"0\"/><NeedConvert val=\"0\"/><ConvertDPIQuality val=\"0\"/></cmd>"},
        {"add file",
         [&file](CFileMgrMsgProcessor& p) { p.WriteAddFileReq(&file, kSession); },
         "<cmd id=\"8703\"><Guid val=\"" FILE_GUID_TEXT "\"/>" RECORD_FIELDS(
             FOLDER_GUID_TEXT, "Plan \xc3\xa9t\xc3\xa9", " val=\"plan.pdf\"", " val=\"pdf\"", "123456", "42", "3", "800",
             "600", "12", "-889262067", " val=\"http://files.example/plan\"", "7", "tcp:10.0.0.5:1089") "</cmd>"},
        {"refresh", [](CFileMgrMsgProcessor& p) { p.WriteRefreshReq(kSession); }, "<cmd id=\"8704\"/>"},
        {"delete file", [](CFileMgrMsgProcessor& p) { p.WriteDeleteFileReq(&kFile, kSession); },
         "<cmd id=\"8705\"><Guid val=\"" FILE_GUID_TEXT "\"/></cmd>"},
        {"add folder",
         [&folder](CFileMgrMsgProcessor& p) { p.WriteAddDirReq(&folder, kSession); },
         "<cmd id=\"8707\"><Guid val=\"" FOLDER_GUID_TEXT "\"/>" RECORD_FIELDS(
             "{00000000-0000-0000-0000-000000000000}", "Docs", "", "", "0", "42", "0", "0", "0", "0", "0", "", "0",
             "") "</cmd>"},
        {"delete folder", [](CFileMgrMsgProcessor& p) { p.WriteDeleteDirReq(&kFolder, kSession); },
         "<cmd id=\"8709\"><Guid val=\"" FOLDER_GUID_TEXT "\"/></cmd>"},
        {"rename", [](CFileMgrMsgProcessor& p) { p.WriteRenameReq(&kFile, L"Q3 <draft> & co", kSession); },
         "<cmd id=\"8711\"><Guid val=\"" FILE_GUID_TEXT "\"/>"
         "<FileDisplayName val=\"Q3 &lt;draft&gt; &amp; co\"/></cmd>"},
        {"move", [](CFileMgrMsgProcessor& p) { p.WriteMoveFileReq(&kFile, &kFolder, kSession); },
         "<cmd id=\"8712\"><Guid val=\"" FILE_GUID_TEXT "\"/><ParentGuid val=\"" FOLDER_GUID_TEXT "\"/></cmd>"},
        {"download request",
         [](CFileMgrMsgProcessor& p) { p.WriteRecvFileReq(&kFile, 77, 65535, "tcp:10.0.0.5:1089", kSession); },
         "<cmd id=\"8713\"><Guid val=\"" FILE_GUID_TEXT "\"/><CheckCode val=\"77\"/><SrvAppID val=\"65535\"/>"
         "<SrvAddrLink val=\"tcp:10.0.0.5:1089\"/></cmd>"},
        {"download request without address",
         [](CFileMgrMsgProcessor& p) { p.WriteRecvFileReq(&kFile, 1, 2, nullptr, kSession); },
         "<cmd id=\"8713\"><Guid val=\"" FILE_GUID_TEXT "\"/><CheckCode val=\"1\"/><SrvAppID val=\"2\"/></cmd>"},
        {"cancel", [](CFileMgrMsgProcessor& p) { p.WriteCancelFileReq(&kFile, kSession); },
         "<cmd id=\"8716\"><Guid val=\"" FILE_GUID_TEXT "\"/></cmd>"},
    };

    kes_test::TempDir dir("filemgr-requests");
    for (const Golden& row : table)
    {
        SCOPED_TRACE(row.what);
        row.write(processor);
        const std::vector<std::string> sent = Taken();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], row.expected);

        // An independent reader agrees that it is one well-formed "cmd" with the id.
        const std::string path = dir.File("request.xml");
        // The stream is a temporary, closed at the end of this statement, so the text is
        // completely on disk before xmllint opens it. Truncating removes the previous row's
        // command.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << sent[0];
        EXPECT_TRUE(kes_test::XmlLintAccepts(path));
        // Nine characters come before the id, up to and including its opening quote, and the id
        // has four digits: 8700 for the login.
        const std::string expectedId = std::string(row.expected).substr(9, 4);
        EXPECT_EQ(kes_test::XPath(path, "string(/cmd/@id)"), expectedId);
    }
}

TEST_F(RequestTest, LoginWithoutSessionAddressLeavesTheServerAddressOut)
{
    // The address is the same as in SetUp, so the failure code alone must keep the element out.
    sessions.SetRemote("10.1.2.3", 1089, E_FAIL);
    processor.WriteLoginReq("n", 1, 2, 3, "u", L"x", "p", "r", kSession);
    const std::vector<std::string> sent = Taken();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].find("LoginServerAddr"), std::string::npos);
}

TEST_F(RequestTest, LogShowsEveryRequestButRefreshWithSecretsMasked)
{
    WFILELISTITEM file = SampleFile();
    processor.WriteLoginReq("node-1", 31, 1001, 2, "user-7", L"Ann", "secret1", "roompw", kSession);
    processor.WriteAddFileReq(&file, kSession);
    processor.WriteRecvFileReq(&kFile, 313131, 3, "link", kSession);
    processor.WriteRefreshReq(kSession);

    // What was sent still carries the values.
    const std::vector<std::string> sent = Taken();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_NE(sent[0].find("secret1"), std::string::npos);
    EXPECT_NE(sent[2].find("313131"), std::string::npos);

    std::vector<std::string> writes;
    for (const std::string& line : log.Lines())
    {
        if (line.rfind("Write:ID:", 0) == 0)
            writes.push_back(line);
        // Searched for in every captured line, not just the Write lines. The negative number is
        // the sample file's check code as the command spells it.
        for (const char* secret : {"secret1", "roompw", "-889262067", "313131"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // These are the login, the added file and the download request, in that order; the refresh was
    // sent as the fourth request but leaves no Write line.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].rfind("Write:ID:8700,data:<cmd id=\"8700\"", 0), 0u) << writes[0];
    EXPECT_NE(writes[0].find("<UserPassword val=\"***\"/><RoomPassword val=\"***\"/>"), std::string::npos);
    EXPECT_NE(writes[1].find("<CheckCode val=\"***\"/>"), std::string::npos) << writes[1];
    EXPECT_NE(writes[2].find("<CheckCode val=\"***\"/>"), std::string::npos) << writes[2];
    EXPECT_EQ(writes[2].back(), '.');
}

TEST_F(RequestTest, RequestsRefusedByAFullSessionWaitAndGoOutUnchangedInOrder)
{
    // One refusal is scripted for two requests, yet both have to wait: the rename must not
    // overtake the delete already queued on its session.
    sessions.Script({SESSION_E_PENDING});
    processor.WriteDeleteFileReq(&kFile, kSession);
    processor.WriteRenameReq(&kFile, L"New", kSession);
    EXPECT_TRUE(Taken().empty());
    EXPECT_EQ(processor.Backlog().GetCount(kSession), 2u);

    EXPECT_EQ(processor.OnSendReady(kSession), 2u);
    const std::vector<std::string> sent = Taken();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "<cmd id=\"8705\"><Guid val=\"" FILE_GUID_TEXT "\"/></cmd>");
    EXPECT_EQ(sent[1], "<cmd id=\"8711\"><Guid val=\"" FILE_GUID_TEXT "\"/><FileDisplayName val=\"New\"/></cmd>");

    // A closed session takes what waited for it along.
    sessions.Script({SESSION_E_PENDING});
    processor.WriteLogoutReq(kSession);
    // Dropping empties the session's queue, so the next send-ready call finds nothing to send and
    // returns 0.
    processor.DropBacklog(kSession);
    EXPECT_EQ(processor.Backlog().GetCount(kSession), 0u);
    EXPECT_EQ(processor.OnSendReady(kSession), 0u);
}

// Fills two text fields to their last element without a terminator, so a reader that waits for one
// would run on into the bytes behind. The texts searched for include the closing quote, so one
// character beyond the 16 or 512 of the field fails as well.
TEST_F(RequestTest, UnterminatedRecordTextsAreReadToTheirFieldsEndOnly)
{
    WFILELISTITEM item = SampleFolder();
    std::wmemset(item.szExtName, L'x', std::size(item.szExtName));
    std::memset(item.szServerAddrLink, 'a', sizeof(item.szServerAddrLink));
    item.reserved[0] = 'b'; // the byte after the link: must not leak into the text
    processor.WriteAddDirReq(&item, kSession);
    const std::vector<std::string> sent = Taken();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("<FileExName val=\"" + std::string(16, 'x') + "\"/>"), std::string::npos);
    EXPECT_NE(sent[0].find("<ServerAddrLink val=\"" + std::string(512, 'a') + "\"/>"), std::string::npos);
}

// Stands outside the fixture because SetUp binds a valid session manager. The second argument is
// null there too, so only the missing session manager can explain the refusal.
TEST(RequestBindTest, RefusesAMissingSessionManager)
{
    CFileMgrMsgProcessor processor;
    EXPECT_FALSE(processor.Bind(nullptr, nullptr));
}

} // namespace
