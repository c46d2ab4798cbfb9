// Every file-list reply with its fields given and left out (the defaults), the list replies
// element by element, the limits of the record fields and the malformed payloads that must
// be dropped.
#include "FileMgrTestUtil.h"
#include "ModuleLogCapture.h"
#include "RecordingFileMgrReader.h"

#include "filemanager/FileMgrMsgProcessor.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

using namespace filemgrtest;

namespace {

// Macros rather than constants, because the tables build their XML by joining adjacent string
// literals at compile time. The first is the text of kFile, the second that of kFolder.
#define G "{0123abcd-4567-89ef-fedc-ba9876543210}"
#define P "{11112222-3333-4444-5555-666677778888}"
#define ZERO "{00000000-0000-0000-0000-000000000000}"
// 38 characters in the braced shape, but the last byte is not hex.
#define BAD "{0123abcd-4567-89ef-fedc-ba98765432zz}"

// One row of the reply table. An empty calls text demands that the reader is not called at all,
// and result is what ProcessMsg must return.
struct Reply
{
    const char* what;
    const char* text;
    const char* calls; // joined by ';'
    bool result;
};

// Sends command text through the real processor: Process packs it, ProcessMsg parses it and calls
// the recording reader, and the reader keeps each call as text and the received records as copies
// in items and states. Tests compare the text for which call was made and the records for their
// fields.
class ReplyTest : public ::testing::Test
{
protected:
    // A failed Bind is fatal in SetUp, so no test body runs on an unbound processor.
    void SetUp() override { ASSERT_TRUE(processor.Bind(&sessions, &reader)); }
    bool Process(const std::string& text)
    {
        const std::vector<uint8_t> payload = Payload(text);
        return processor.ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size()));
    }
    // Joins the calls in the order made, so one comparison checks their number, order and
    // arguments. No calls gives an empty string.
    std::string Calls() const
    {
        std::string joined;
        for (const std::string& call : reader.calls)
            joined += (joined.empty() ? "" : ";") + call;
        return joined;
    }

    conftest::ModuleLogCapture log;
    conftest::FakeSessionManager sessions;
    RecordingFileMgrReader reader;
    // Declared last and so destroyed first, while the session manager and the reader it was bound
    // to still exist.
    CFileMgrMsgProcessor processor;
};

// Two rules run through the rows. Upload, add-file, move and conversion replies need a valid GUID,
// move also a valid parent and conversion a status; without them nothing is reported and the
// result is false. The other replies are reported with a zero GUID instead, and a malformed GUID
// counts as a missing one.
TEST_F(ReplyTest, EveryReplyWithItsFieldsAndItsDefaults)
{
    const Reply table[] = {
        {"login", "<cmd id=\"8800\"><Result val=\"0\"/><UserID val=\"77\"/><Right val=\"3\"/><EnableSaveFile val=\"1\"/></cmd>",
         "Login(77,0,3,1)", true},
        {"login defaults", "<cmd id=\"8800\"/>", "Login(0,65535,0,0)", true},
        {"login result kept as u16", "<cmd id=\"8800\"><Result val=\"65546\"/><Right val=\"258\"/></cmd>",
         "Login(0,10,2,0)", true},
        {"upload reply",
         "<cmd id=\"8802\"><Guid val=\"" G "\"/><Result val=\"0\"/><CheckCode val=\"-2\"/><SrvAppID val=\"9\"/>"
         "<SrvAddrLink val=\"tcp:1.2.3.4:5\"/></cmd>",
         "SendFile(" G ",0,4294967294,9,tcp:1.2.3.4:5)", true},
        {"upload reply defaults", "<cmd id=\"8802\"><Guid val=\"" G "\"/></cmd>", "SendFile(" G ",-1,0,0,null)", true},
        {"upload reply without guid", "<cmd id=\"8802\"><Result val=\"0\"/></cmd>", "", false},
        {"upload reply with malformed guid", "<cmd id=\"8802\"><Guid val=\"{0123abcd}\"/><Result val=\"0\"/></cmd>", "",
         false},
        {"upload reply with a 38-character guid that is not one", "<cmd id=\"8802\"><Guid val=\"" BAD "\"/></cmd>", "",
         false},
        {"add-file reply with a 38-character guid that is not one", "<cmd id=\"8803\"><Guid val=\"" BAD "\"/></cmd>", "",
         false},
        {"move reply with a parent that is not a guid",
         "<cmd id=\"8812\"><Guid val=\"" G "\"/><ParentGuid val=\"" BAD "\"/></cmd>", "", false},
        {"conversion report with a guid that is not one",
         "<cmd id=\"8815\"><Guid val=\"" BAD "\"/><ConvertStatus val=\"1\"/></cmd>", "", false},
        {"file deleted with a guid that is not one: as without", "<cmd id=\"8806\"><Guid val=\"" BAD "\"/></cmd>",
         "DeleteFile(" ZERO ")", true},
        {"add-file reply", "<cmd id=\"8803\"><Guid val=\"" G "\"/><Result val=\"8201\"/></cmd>", "AddFileRep(" G ",8201)",
         true},
        {"add-file reply defaults", "<cmd id=\"8803\"><Guid val=\"" G "\"/></cmd>", "AddFileRep(" G ",-1)", true},
        {"add-file reply without guid", "<cmd id=\"8803\"><Result val=\"0\"/></cmd>", "", false},
        {"delete-file reply", "<cmd id=\"8805\"><Guid val=\"" G "\"/><Result val=\"0\"/></cmd>",
         "DeleteFileRep(" G ",0)", true},
        {"delete-file reply defaults", "<cmd id=\"8805\"/>", "DeleteFileRep(" ZERO ",-1)", true},
        {"file deleted", "<cmd id=\"8806\"><Guid val=\"" G "\"/></cmd>", "DeleteFile(" G ")", true},
        {"file deleted defaults", "<cmd id=\"8806\"/>", "DeleteFile(" ZERO ")", true},
        {"add-folder reply", "<cmd id=\"8807\"><Guid val=\"" P "\"/><Result val=\"0\"/></cmd>", "AddDirRep(" P ",0)",
         true},
        {"add-folder reply defaults", "<cmd id=\"8807\"/>", "AddDirRep(" ZERO ",-1)", true},
        {"delete-folder reply", "<cmd id=\"8809\"><Guid val=\"" P "\"/><Result val=\"5\"/></cmd>",
         "DeleteDirRep(" P ",5)", true},
        {"delete-folder reply defaults", "<cmd id=\"8809\"/>", "DeleteDirRep(" ZERO ",-1)", true},
        {"folder deleted", "<cmd id=\"8810\"><Guid val=\"" P "\"/></cmd>", "DeleteDir(" P ")", true},
        {"rename reply",
         "<cmd id=\"8811\"><Guid val=\"" G "\"/><Result val=\"0\"/><FileDisplayName val=\"N\xc3\xa9w\"/></cmd>",
         "Rename(" G ",N\\ue9w,0)", true},
        {"rename reply defaults", "<cmd id=\"8811\"/>", "Rename(" ZERO ",null,-1)", true},
        {"move reply", "<cmd id=\"8812\"><Guid val=\"" G "\"/><ParentGuid val=\"" P "\"/><Result val=\"0\"/></cmd>",
         "Move(" G "," P ",0)", true},
        {"move reply defaults", "<cmd id=\"8812\"><Guid val=\"" G "\"/><ParentGuid val=\"" P "\"/></cmd>",
         "Move(" G "," P ",-1)", true},
        {"move reply without parent", "<cmd id=\"8812\"><Guid val=\"" G "\"/><Result val=\"0\"/></cmd>", "", false},
        {"move reply without guid", "<cmd id=\"8812\"><ParentGuid val=\"" P "\"/></cmd>", "", false},
        {"download reply",
         "<cmd id=\"8813\"><Guid val=\"" G "\"/><Result val=\"0\"/><CheckCode val=\"12\"/><SrvAppID val=\"70000\"/>"
         "<SrvAddrLink val=\"link\"/></cmd>",
         "RecvFile(" G ",0,12,4464,link)", true},
        {"download reply defaults", "<cmd id=\"8813\"/>", "RecvFile(" ZERO ",-1,0,0,null)", true},
        {"conversion report", "<cmd id=\"8815\"><Guid val=\"" G "\"/><ConvertStatus val=\"1\"/></cmd>",
         "Convert(" G ",1)", true},
        {"conversion report without status", "<cmd id=\"8815\"><Guid val=\"" G "\"/></cmd>", "", false},
        {"conversion report without guid", "<cmd id=\"8815\"><ConvertStatus val=\"2\"/></cmd>", "", false},
        {"login request echoed", "<cmd id=\"8801\"/>", "", false},
        {"reply 8814", "<cmd id=\"8814\"><Guid val=\"" G "\"/></cmd>", "", false},
        {"unknown id", "<cmd id=\"1234\"/>", "", false},
    };
    for (const Reply& row : table)
    {
        SCOPED_TRACE(row.what);
        // The reader is shared by all rows, so its calls are emptied to keep one row's report out
        // of the next comparison.
        reader.calls.clear();
        EXPECT_EQ(Process(row.text), row.result);
        EXPECT_EQ(Calls(), row.calls);
    }
}

// The reader's answer is handed back as the result of ProcessMsg. False therefore does not always
// mean a dropped message: here the call was made.
TEST_F(ReplyTest, ReaderAnswerIsTheResult)
{
    reader.answer = false;
    EXPECT_FALSE(Process("<cmd id=\"8806\"><Guid val=\"" G "\"/></cmd>"));
    EXPECT_EQ(Calls(), "DeleteFile(" G ")");
}

// Only File elements with a valid GUID are reported. The one without is skipped and the one after
// it still comes through; the Other element is ignored although its GUID is valid. One reported
// file is enough for a true result.
TEST_F(ReplyTest, FileListReportsEachFileInOrderAndSkipsOnlyThoseWithoutGuid)
{
    const std::string text =
        "<cmd id=\"8804\">"
        "<File><Guid val=\"" G "\"/><GuidParent val=\"" P "\"/><FileDisplayName val=\"Plan\"/>"
        "<FileName val=\"plan.pdf\"/><FileExName val=\"pdf\"/><FileSize val=\"123456\"/><CreatorID val=\"42\"/>"
        "<FileType val=\"65539\"/><FileWidth val=\"800\"/><FileHeight val=\"600\"/><SubFileCount val=\"12\"/>"
        "<CheckCode val=\"-889262067\"/><FileUrl val=\"http://f/plan\"/><ServerAppID val=\"7\"/>"
        "<ServerAddrLink val=\"tcp:10.0.0.5:1089\"/></File>"
        "<File><FileDisplayName val=\"no guid\"/></File>"
        "<Other><Guid val=\"" P "\"/></Other>"
        "<File><Guid val=\"" P "\"/></File>"
        "</cmd>";
    EXPECT_TRUE(Process(text));
    EXPECT_EQ(Calls(), "AddFile(" G ");AddFile(" P ")");
    ASSERT_EQ(reader.items.size(), 2u);
    const WFILELISTITEM& first = reader.items[0];
    EXPECT_EQ(first.guidParent, kFolder);
    EXPECT_STREQ(first.szDisplayName, L"Plan");
    EXPECT_STREQ(first.szFileName, L"plan.pdf");
    EXPECT_STREQ(first.szExtName, L"pdf");
    EXPECT_EQ(first.dwFileSize, 123456u);
    EXPECT_EQ(first.dwCreatorID, 42u);
    // 65539 is 65536 + 3, and the field keeps 16 bits.
    EXPECT_EQ(first.wFileType, 3u); // kept as u16
    EXPECT_EQ(first.wWidth, 800u);
    EXPECT_EQ(first.wHeight, 600u);
    EXPECT_EQ(first.wSubFileCount, 12u);
    // The list carries the check code as a signed number: -889262067 + 4294967296 is 3405705229,
    // or 0xCAFEF00D.
    EXPECT_EQ(first.dwCheckCode, 0xCAFEF00Du);
    EXPECT_STREQ(first.szFileUrl, L"http://f/plan");
    EXPECT_EQ(first.wServerAppID, 7u);
    EXPECT_STREQ(first.szServerAddrLink, "tcp:10.0.0.5:1089");

    // The second record starts from zeros, whatever the first one held.
    WFILELISTITEM zero{};
    zero.guidFile = kFolder;
    // Compares the raw bytes of the whole record, so leftovers behind a text's terminator would be
    // noticed too, which comparing field by field would miss.
    EXPECT_EQ(std::memcmp(&reader.items[1], &zero, sizeof(zero)), 0);

    reader.calls.clear();
    // With no usable file the result is false and the reader hears nothing, whether the GUID is
    // missing, the GUID is malformed or the list is empty.
    EXPECT_FALSE(Process("<cmd id=\"8804\"><File><FileName val=\"x\"/></File></cmd>"));
    EXPECT_FALSE(Process("<cmd id=\"8804\"><File><Guid val=\"" BAD "\"/><FileName val=\"x\"/></File></cmd>"));
    EXPECT_FALSE(Process("<cmd id=\"8804\"/>"));
    EXPECT_EQ(Calls(), "");
}

// Folders come in the same record type as files, but only folder fields are taken over. The first
// folder carries a file size of 999 to prove that it is left out.
TEST_F(ReplyTest, FolderListReportsEachFolderWithItsOwnFieldsOnly)
{
    const std::string text = "<cmd id=\"8808\">"
                             "<FileDir><Guid val=\"" P "\"/><FileDisplayName val=\"Docs\"/><CreatorID val=\"5\"/>"
                             "<FileType val=\"0\"/><FileSize val=\"999\"/></FileDir>"
                             "<FileDir><Guid val=\"" G "\"/><GuidParent val=\"" P "\"/></FileDir>"
                             "</cmd>";
    EXPECT_TRUE(Process(text));
    EXPECT_EQ(Calls(), "AddDir(" P ");AddDir(" G ")");
    ASSERT_EQ(reader.items.size(), 2u);
    EXPECT_STREQ(reader.items[0].szDisplayName, L"Docs");
    EXPECT_EQ(reader.items[0].dwCreatorID, 5u);
    EXPECT_EQ(reader.items[0].dwFileSize, 0u); // not a folder field
    EXPECT_EQ(reader.items[1].guidParent, kFolder);

    // The answer is that for the last folder.
    reader.answer = false;
    // The same list that gave true above gives false once the reader refuses, so the reader's
    // answer counts for lists as well.
    EXPECT_FALSE(Process(text));
}

// The numbers run from 2 to 10 without repeating, so two fields filled from each other's element
// would show.
TEST_F(ReplyTest, ConversionReportFillsTheWholeRecord)
{
    EXPECT_TRUE(Process("<cmd id=\"8815\"><Guid val=\"" G "\"/><ConvertStatus val=\"2\"/><RemainTime val=\"3\"/>"
                        "<FileSize val=\"4\"/><SubFileCount val=\"5\"/><FileWidth val=\"6\"/><FileHeight val=\"7\"/>"
                        "<CheckCode val=\"8\"/><QueueFiles val=\"9\"/><ServerAppID val=\"10\"/>"
                        "<ServerAddrLink val=\"link\"/><FileUrl val=\"http://u\"/><FileExName val=\"png\"/></cmd>"));
    ASSERT_EQ(reader.states.size(), 1u);
    const FileConvertState& s = reader.states[0];
    EXPECT_EQ(s.guidFile, kFile);
    EXPECT_EQ(s.nConvertStatus, FileConvertState::kStatusSuccess);
    EXPECT_EQ(s.nRemainTime, 3);
    EXPECT_EQ(s.nFileSize, 4);
    EXPECT_EQ(s.nSubFileCount, 5);
    EXPECT_EQ(s.nWidth, 6);
    EXPECT_EQ(s.nHeight, 7);
    EXPECT_EQ(s.nCheckCode, 8);
    EXPECT_EQ(s.nQueueFiles, 9);
    EXPECT_EQ(s.nServerAppID, 10);
    EXPECT_STREQ(s.szServerAddrLink, "link");
    EXPECT_STREQ(s.szFileUrl, "http://u");
    EXPECT_STREQ(s.szExtName, "png");
}

// Texts meant for people are shortened, while addresses and URLs are dropped whole, since a
// shortened address would be a different one.
TEST_F(ReplyTest, OverlongTextsAreCutAtACharacterOrTreatedAsMissing)
{
    // 1,100 two-byte characters for a field of 1,039; an extension of 20 for one of 15.
    std::string longName;
    for (int i = 0; i < 1100; ++i)
        longName += "\xc3\xa9";
    const std::string longLink(600, 'l');
    const std::string longUrl(600, 'u');
    // Ten accented letters followed by ten plain ones. The wide field keeps 15 characters, so the
    // cut falls after "abcde".
    std::string longExt;
    for (int i = 0; i < 10; ++i)
        longExt += "\xc3\xa9";
    longExt += "abcdefghij"; // 30 bytes

    EXPECT_TRUE(Process("<cmd id=\"8804\"><File><Guid val=\"" G "\"/><FileDisplayName val=\"" + longName +
                        "\"/><FileExName val=\"" + longExt + "\"/><FileUrl val=\"" + longUrl +
                        "\"/><ServerAddrLink val=\"" + longLink + "\"/></File></cmd>"));
    ASSERT_EQ(reader.items.size(), 1u);
    const WFILELISTITEM& item = reader.items[0];
    EXPECT_EQ(std::wcslen(item.szDisplayName), 1039u);
    // The last kept character is a whole letter, so the cut did not split its two bytes.
    EXPECT_EQ(item.szDisplayName[1038], L'\u00e9');
    EXPECT_EQ(std::wcslen(item.szExtName), 15u);
    // 600 characters do not fit, and the field is left empty, just as if the element had not been
    // sent.
    EXPECT_EQ(item.szFileUrl[0], L'\0');
    EXPECT_EQ(item.szServerAddrLink[0], '\0');

    // A URL of exactly the field's capacity less its terminator is kept whole.
    const std::string fitting(511, 'u');
    // Emptied so that index 0 is the record of this message and not the one with the cut texts.
    reader.items.clear();
    EXPECT_TRUE(Process("<cmd id=\"8804\"><File><Guid val=\"" G "\"/><FileUrl val=\"" + fitting +
                        "\"/><ServerAddrLink val=\"" + fitting + "\"/></File></cmd>"));
    ASSERT_EQ(reader.items.size(), 1u);
    EXPECT_EQ(std::wcslen(reader.items[0].szFileUrl), 511u);
    EXPECT_EQ(std::strlen(reader.items[0].szServerAddrLink), 511u);

    // Transfer replies and conversion reports treat a long address the same way; a long
    // extension is cut between characters, never inside one.
    reader.calls.clear();
    EXPECT_TRUE(Process("<cmd id=\"8813\"><Guid val=\"" G "\"/><Result val=\"0\"/><SrvAddrLink val=\"" + longLink +
                        "\"/></cmd>"));
    // For a transfer reply, "too long" arrives as null, the same as a missing address. The reply
    // itself is still reported with its other values.
    EXPECT_EQ(Calls(), "RecvFile(" G ",0,0,0,null)");
    EXPECT_TRUE(Process("<cmd id=\"8815\"><Guid val=\"" G "\"/><ConvertStatus val=\"1\"/><FileUrl val=\"" + longUrl +
                        "\"/><ServerAddrLink val=\"" + longLink + "\"/><FileExName val=\"" + longName + "\"/></cmd>"));
    ASSERT_EQ(reader.states.size(), 1u);
    EXPECT_EQ(reader.states[0].szFileUrl[0], '\0');
    EXPECT_EQ(reader.states[0].szServerAddrLink[0], '\0');
    // Here the extension is a byte string in UTF-8, so the limit counts bytes. Fourteen bytes are
    // seven letters of two bytes each; one byte more would be half of the eighth.
    EXPECT_EQ(std::string(reader.states[0].szExtName), longName.substr(0, 14));
}

// Each payload fails at one of two stages: unpacking and finding the cmd root, or reading the
// command's id. The log line tells which, and only the payload without an id gets as far as the
// second.
TEST_F(ReplyTest, MalformedPayloadsAreDroppedWithTheirLogLines)
{
    struct Bad
    {
        const char* what;
        std::vector<uint8_t> payload;
        // The last line the module must have logged; lines before it are not checked.
        const char* line;
    };
    // The first byte of a payload is a flag that says how the rest is packed. 7 is not a known
    // one, and 1 announces zlib data, which here breaks off right after its header.
    const Bad table[] = {
        {"empty", {}, "CFileMgrMsgProcessor::ProcessMsg m_msgPack faild!."},
        {"unknown flag", {7, '<', 'c', 'm', 'd', '/', '>'}, "CFileMgrMsgProcessor::ProcessMsg m_msgPack faild!."},
        {"broken zlib", {1, 0x78, 0x9c, 0xff}, "CFileMgrMsgProcessor::ProcessMsg m_msgPack faild!."},
        {"no xml", Payload("hello"), "CFileMgrMsgProcessor::ProcessMsg m_msgPack faild!."},
        {"other root", Payload("<reply id=\"8800\"/>"), "CFileMgrMsgProcessor::ProcessMsg m_msgPack faild!."},
        {"no id", Payload("<cmd><Result val=\"0\"/></cmd>"),
         "CFileMgrMsgProcessor::ProcessMsg WXmlParser_GetCommand faild!."},
    };
    for (const Bad& row : table)
    {
        SCOPED_TRACE(row.what);
        log.Clear();
        // The empty row passes a null pointer with length 0 explicitly, because data() of an empty
        // vector may or may not be null.
        EXPECT_FALSE(processor.ProcessMsg(row.payload.empty() ? nullptr : row.payload.data(),
                                          static_cast<uint32_t>(row.payload.size())));
        const std::vector<std::string> lines = log.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), row.line);
    }
    // Checked once after the loop: the calls are never cleared in between, so a single report from
    // any row would show.
    EXPECT_TRUE(reader.calls.empty());

    // The counterpart: a good message logs its id in decimal and hex, 8806 being 0x2266.
    log.Clear();
    EXPECT_TRUE(Process("<cmd id=\"8806\"/>"));
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), "CFileMgrMsgProcessor::ProcessMsg 8806 0x2266.");
}

// Binding without a reader is allowed and returns true; the lack shows only when a message
// arrives. The payload is one that succeeds elsewhere, so the missing reader is the only reason
// for the false result.
TEST(ReplyWithoutReaderTest, IsDroppedWithItsLogLine)
{
    conftest::ModuleLogCapture log;
    conftest::FakeSessionManager sessions;
    CFileMgrMsgProcessor processor;
    ASSERT_TRUE(processor.Bind(&sessions, nullptr));
    const std::vector<uint8_t> payload = Payload("<cmd id=\"8806\"/>");
    EXPECT_FALSE(processor.ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size())));
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), "CFileMgrMsgProcessor::ProcessMsg reader is empty!.");
}

} // namespace
