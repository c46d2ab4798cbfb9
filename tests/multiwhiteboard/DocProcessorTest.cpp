// The document processor: every operation's message, path and element text.
#include "FakeWBSession.h"
#include "WBStandIns.h"
#include "XmlTestUtil.h"

#include "framework/MemoryAllocator.h"
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"

#include <gtest/gtest.h>

#include <functional>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// The processor writes into a recording writer, which appends each message to sent. The vector is
// declared first because the writer holds its address.
class DocProcessorTest : public ::testing::Test
{
protected:
    std::vector<WrittenMsg> sent;
    XMLDocMsgProcessor processor{std::make_unique<RecordingWriter>(&sent)};
};

// One operation and the exact messages it must send, in order. Operations without a result are
// wrapped in a lambda that returns true, so that one loop can check them all.
struct ProcessorCase
{
    const char* name;
    std::function<bool(XMLDocMsgProcessor&)> call;
    std::vector<WrittenMsg> expected; // hasPath false: no path
};

// The file id whose text form is kFileGuid. The last eight bytes are 0x10 * i + 1, so they run 01,
// 11, 21 up to 71 and a swapped byte would show in the text.
GUID FileId()
{
    GUID guid{};
    guid.Data1 = 0xA1B2C3D4;
    guid.Data2 = 0x1234;
    guid.Data3 = 0xABCD;
    for (uint8_t i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<uint8_t>(0x10 * i + 1);
    return guid;
}

// FileId() in the form the messages use, with braces and lower-case digits. The two must be
// changed together.
constexpr const char* kFileGuid = "{a1b2c3d4-1234-abcd-0111-213141516171}";

TEST_F(DocProcessorTest, EveryOperationWritesItsMessage)
{
    // The objects and the id list are captured by reference in the table below, so they must live
    // until the loop has finished.
    auto line = MakeSample(WBGT_BEELINE);
    line->m_id = 77;
    // The expected text comes from the object writer itself. What is tested here is that the
    // message carries that text unchanged, not how the text is formed.
    const std::string lineXml = WriteObjText(line.get());
    auto picture = MakeSample(WBGT_PICTURE);
    picture->m_id = 78;
    // The picture needs a file id of its own, because removing it must also send the removal of
    // that file, after the removal of the object.
    static_cast<WBPictureGraphics*>(picture.get())->m_file_guid = FileId();
    const uint32_t ids[] = {1, 2};

    // Additions go out as 0x1505, changes as 0x1506 and removals as 0x1507, the last without any
    // XML. Closing all boards first resets the selection to 0 and then removes the boards one by
    // one. Unsigned 32-bit values are written as signed numbers: 4000000000 - 4294967296 =
    // -294967296. Action text is escaped, a null action is sent as an empty name, and the second
    // argument of OnScrollChanged appears nowhere in its message.
    const ProcessorCase cases[] = {
        {"InitSel", [](auto& p) { p.InitSel(0); return true; }, {{0x1505, 2, 1, "", "<WBSel Sel=\"0\"/>", false}}},
        {"OnCloseAll", [&](auto& p) { p.OnCloseAll(ids, 2); return true; },
         {{0x1506, 0, 0, "WBSel", "<WBSel Sel=\"0\"/>", true},
          {0x1507, 0, 0, "WBItem ID=1", "", true},
          {0x1507, 0, 0, "WBItem ID=2", "", true}}},
        {"OnActive", [](auto& p) { p.OnActive(5); return true; }, {{0x1506, 0, 0, "WBSel", "<WBSel Sel=\"5\"/>", true}}},
        {"OnDocClosed", [](auto& p) { p.OnDocClosed(5); return true; }, {{0x1507, 0, 0, "WBItem ID=5", "", true}}},
        {"OnFileAdded", [](auto& p) { return p.OnFileAdded(5, FileId(), 4000000000u, 4100, "tcp:1.2.3.4:5"); },
         {{0x1505, 2, 0, "WBItem ID=5/FileList",
           std::string("<File Guid=\"") + kFileGuid + "\" Link=\"tcp:1.2.3.4:5\" AppID=\"4100\" CheckCode=\"-294967296\"/>",
           true}}},
        {"OnFileRemoved", [](auto& p) { return p.OnFileRemoved(5, FileId()); },
         {{0x1507, 0, 0, std::string("WBItem ID=5/FileList/File Guid=") + kFileGuid, "", true}}},
        {"OnObjectAdded", [&](auto& p) { return p.OnObjectAdded(5, 2, line.get()); },
         {{0x1505, 2, 0, "WBItem ID=5/Doc/Page Id=2", lineXml, true}}},
        {"OnObjectModified", [&](auto& p) { return p.OnObjectModified(5, 2, line.get()); },
         {{0x1506, 0, 0, "WBItem ID=5/Doc/Page Id=2/Obj ID=77", lineXml, true}}},
        {"OnObjectRemoved", [&](auto& p) { return p.OnObjectRemoved(5, 2, line.get()); },
         {{0x1507, 0, 0, "WBItem ID=5/Doc/Page Id=2/Obj ID=77", "", true}}},
        {"OnObjectRemoved of a picture removes its file", [&](auto& p) { return p.OnObjectRemoved(5, 3, picture.get()); },
         {{0x1507, 0, 0, "WBItem ID=5/Doc/Page Id=3/Obj ID=78", "", true},
          {0x1507, 0, 0, std::string("WBItem ID=5/FileList/File Guid=") + kFileGuid, "", true}}},
        {"OnToolChanged", [](auto& p) { return p.OnToolChanged(5, -1, 3); },
         {{0x1506, 0, 0, "WBItem ID=5/Tool", "<Tool Sel=\"3\" Zoom=\"-1\"/>", true}}},
        {"OnIndicatorChanged", [](auto& p) { return p.OnIndicatorChanged(5, -4, 9); },
         {{0x1506, 0, 0, "WBItem ID=5/Indicator", "<Indicator X=\"-4\" Y=\"9\"/>", true}}},
        {"OnScrollChanged", [](auto& p) { return p.OnScrollChanged(5, 1, {30, 40}); },
         {{0x1506, 0, 0, "WBItem ID=5/Scroll", "<Scroll ptX=\"30\" ptY=\"40\"/>", true}}},
        {"OnAction", [](auto& p) { return p.OnAction(5, "wave & <smile>"); },
         {{0x1506, 0, 0, "WBItem ID=5/Action", "<Action Name=\"wave &amp; &lt;smile&gt;\"/>", true}}},
        {"OnAction null", [](auto& p) { return p.OnAction(5, nullptr); },
         {{0x1506, 0, 0, "WBItem ID=5/Action", "<Action Name=\"\"/>", true}}},
        {"OnRotateChanged", [](auto& p) { return p.OnRotateChanged(5, -270); },
         {{0x1506, 0, 0, "WBItem ID=5/Rotate", "<Rotate Angle=\"-270\"/>", true}}},
        {"OnBkColorChanged", [](auto& p) { return p.OnBkColorChanged(5, 3); },
         {{0x1506, 0, 0, "WBItem ID=5/BkColor", "<BkColor color=\"3\"/>", true}}},
        {"board ids above 2^31 are written signed", [](auto& p) { p.OnDocClosed(4000000000u); return true; },
         {{0x1507, 0, 0, "WBItem ID=-294967296", "", true}}},
    };
    for (const ProcessorCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The processor is shared by the cases, so the messages of the previous one have to go
        // first.
        sent.clear();
        EXPECT_TRUE(c.call(processor));
        // Must stop the test on a mismatch, since the loop below indexes the expected list by the
        // number of messages sent.
        ASSERT_EQ(sent.size(), c.expected.size());
        for (size_t i = 0; i < sent.size(); ++i)
        {
            EXPECT_EQ(sent[i].type, c.expected[i].type);
            EXPECT_EQ(sent[i].operation, c.expected[i].operation);
            EXPECT_EQ(sent[i].flag, c.expected[i].flag);
            // Compared apart from the path text, because a message without a path is listed with
            // an empty string too and the text alone could not tell the two apart.
            EXPECT_EQ(sent[i].hasPath, c.expected[i].hasPath);
            EXPECT_EQ(sent[i].path, c.expected[i].path);
            EXPECT_EQ(sent[i].xml, c.expected[i].xml);
        }
    }
}

// Adding and modifying need the object's text, so an object that cannot be written is refused
// there. Removal is tried with null only, as its message consists of a path with the object's id
// and has no text.
TEST_F(DocProcessorTest, NullObjectsAndUnwritableObjectsSendNothing)
{
    EXPECT_FALSE(processor.OnObjectAdded(5, 1, nullptr));
    EXPECT_FALSE(processor.OnObjectRemoved(5, 1, nullptr));
    EXPECT_FALSE(processor.OnObjectModified(5, 1, nullptr));
    WBPictureGraphics picture; // no outline: cannot be written
    EXPECT_FALSE(processor.OnObjectAdded(5, 1, &picture));
    EXPECT_FALSE(processor.OnObjectModified(5, 1, &picture));
    // A refusal must come before anything is handed to the writer, so no half message may be found
    // here.
    EXPECT_TRUE(sent.empty());
}

TEST_F(DocProcessorTest, OpenedBoardIsWrittenWholeWithItsChildrenInOrder)
{
    // A fresh board has an empty name, which is enough for the refusal.
    WBData data;
    EXPECT_FALSE(processor.OnDocOpened(5, 1, &data)) << "a board without a name is not announced";
    EXPECT_TRUE(sent.empty());

    // The name holds UTF-8 bytes beyond ASCII, which must appear in the XML as they are and not as
    // character references.
    data.m_status.m_name = "Board \xE7\x99\xBD\xE6\x9D\xBF";
    // Shows up as Sel in the Tool element, while the zoom left untouched is written as -1.
    data.m_status.m_page = 2;
    data.m_status.m_bkcolor_index = 4;
    data.m_document.m_page_count = 0;
    AppendWBPages(&data.m_document, 2);
    ASSERT_TRUE(processor.OnDocOpened(5, 1, &data));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 0x1505);
    EXPECT_EQ(sent[0].flag, 0);
    // A board is sent without a path, which is the form the parser takes as a new board.
    EXPECT_FALSE(sent[0].hasPath);
    // The order of the children is part of the comparison. FileList is written even when there are
    // no files, and the action even when its name is empty, so the element has the same children
    // for a bare board.
    EXPECT_EQ(sent[0].xml,
              "<WBItem ID=\"5\" Name=\"Board \xE7\x99\xBD\xE6\x9D\xBF\"><FileList/><Tool Sel=\"2\" Zoom=\"-1\"/>"
              "<Rotate Angle=\"0\"/><BkColor color=\"4\"/><Indicator X=\"0\" Y=\"0\"/><Doc Count=\"1\" Width=\"800\" "
              "Height=\"1024\" Type=\"1\"><BG Guid=\"{00000000-0000-0000-0000-000000000000}\" Name=\"\" ExName=\"\"/>"
              "<Page Id=\"1\"/><Page Id=\"2\"/></Doc><Scroll ptX=\"0\" ptY=\"0\"/><Action Name=\"\"/></WBItem>");
}

} // namespace


namespace {

// Uses the writer that the processor makes for itself, with a fake session behind it, to follow
// messages through login, a full send window and the send-ready event.
TEST(DocProcessorSessionTest, ForwardsInitLoginAndSendReadyToItsOwnWriter)
{
    CMemoryAllocator allocator(nullptr);
    ASSERT_TRUE(allocator.Init(128, 1 << 20, 2));
    // Declared before the processor, which is given its address and so must be destroyed first.
    FakeWBSession session;
    XMLDocMsgProcessor processor;
    // A refused Init leaves the processor usable, as the next call with a session succeeds.
    EXPECT_FALSE(processor.Init(nullptr, &allocator, 1));
    ASSERT_TRUE(processor.Init(&session, &allocator, 1));
    processor.OnActive(3);
    EXPECT_TRUE(session.sent.empty()) << "nothing before the login reply";
    processor.SetLogin(true);
    // From here the session answers SESSION_E_PENDING, so the two messages that follow have to
    // wait in the writer.
    session.full = true;
    processor.OnActive(3);
    processor.OnDocClosed(3);
    EXPECT_TRUE(session.sent.empty());
    session.full = false;
    // Two and not three: the message from before the login was dropped and not kept for later.
    EXPECT_EQ(processor.OnSendReady(), 2u);
    EXPECT_EQ(session.sent.size(), 2u);

    std::vector<WrittenMsg> sent;
    // A processor that was handed a writer has nothing of its own to set up, so Init fails and
    // there is nothing waiting to send.
    XMLDocMsgProcessor other{std::make_unique<RecordingWriter>(&sent)};
    EXPECT_FALSE(other.Init(&session, &allocator, 1)) << "another writer has no session";
    EXPECT_EQ(other.OnSendReady(), 0u);
}

} // namespace
