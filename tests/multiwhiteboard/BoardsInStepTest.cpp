// Two boards kept in step through the wire: every local operation of one goes through the
// processor, the writer and its codec, the far side's codec and decoder, and is applied by the
// parser to a second set of boards; both must end with the same records, and the second
// side's application must hear the room's changes.
#include "FakeWBSession.h"
#include "WBCompare.h"
#include "WBStandIns.h"
#include "XmlTestUtil.h"

#include "confproto/ConfMsgCodec.h"
#include "framework/MemoryAllocator.h"
#include "multiwhiteboard/docmsg/XMLDocMsgBody.h"
#include "multiwhiteboard/docmsg/XMLDocMsgParser.h"
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// The session between the two sides: what the writer hands to the session is unpacked by a
// codec of the far side, checked by the decoder and dispatched to the far parser at once.
class WireSession : public FakeWBSession
{
public:
    // The parser is borrowed and must outlive the session; the fixture sees to that by declaring
    // parser before wire.
    explicit WireSession(IXMLDocMsgParser* parser) : m_parser(parser) {}
    std::vector<std::string> texts; // every XML text that went out

    // The far side runs inside this call, so when a board operation returns, the other board has
    // already changed and the tests need no waiting.
    HRESULT SendData(uint16_t session, const uint8_t* data, int32_t length) override
    {
        const HRESULT hr = FakeWBSession::SendData(session, data, length);
        const char* text = nullptr;
        uint32_t textLength = 0;
        EXPECT_TRUE(m_codec.UnpackMsg(data, static_cast<uint32_t>(length), &text, &textLength));
        // The codec hands out const text, so the decoder gets a writable copy, which stays alive
        // until the dispatch below is done.
        std::vector<uint8_t> body(text, text + textLength);
        XMLDocMsg msg;
        EXPECT_TRUE(DecodeXMLDocMsg(body.data(), textLength, &msg));
        // A message may carry no XML, and building a std::string from a null pointer is undefined.
        if (msg.xml)
            texts.push_back(msg.xml);
        // The assembler is a member so that fragments arriving in separate SendData calls can
        // still be joined.
        DispatchXMLDocMsg(msg, &m_assembler, m_parser);
        return hr;
    }

private:
    IXMLDocMsgParser* m_parser;
    ConfMsgCodec m_codec;
    XMLDocAssembler m_assembler;
};

class BoardsInStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parser.SetContainer(&far);
        ASSERT_TRUE(allocator.Init(128, 1 << 20, 2));
        ASSERT_TRUE(processor.Init(&wire, &allocator, 3));
        processor.SetLogin(true);
        board.SetOpentMode(WB_OPENMODE_NETSHARE);
        ASSERT_TRUE(board.Init(nullptr, &processor, &files, &localNotify));
    }

    // Looked up anew each time, because the far board comes and goes with the local one: null
    // before the open and again after the close.
    WBContainer* Far() { return far.FindWBContainer(board.GetID()); }

    // Declaration order matters here: wire takes the address of parser, and far those of
    // farProcessor, farFiles and farNotify. Members are destroyed in reverse, so the board goes
    // first and what it points to later.
    XMLDocMsgParser parser;
    CMemoryAllocator allocator{nullptr};
    WireSession wire{&parser};
    XMLDocMsgProcessor processor;
    RecordingNotify localNotify, farNotify;
    RecordingFileManager files, farFiles;
    std::vector<WrittenMsg> farSent;
    // Writes into farSent instead of a session, so nothing the far side emits travels back to the
    // first board.
    XMLDocMsgProcessor farProcessor{std::make_unique<RecordingWriter>(&farSent)};
    MapContainer far{&farProcessor, &farFiles, &farNotify};
    // The id is 2596069104, or -1698898192 when read as a signed 32-bit number; the far side's
    // calls must show the unsigned form again.
    WBContainer board{0x9ABCDEF0u}; // above 2^31: travels as a negative number
};

TEST_F(BoardsInStepTest, EveryLocalOperationReachesTheOtherBoard)
{
    // Mixes characters of three and four UTF-8 bytes with those XML has to escape, so a fault in
    // either encoding changes the name.
    const std::string name = "Tafel \xE7\x99\xBD\xE6\x9D\xBF \xF0\x9F\x98\x80 <&>\"";
    ASSERT_TRUE(board.OnLocalOpenWithName(name.c_str()));
    board.SetAccessMode(WB_ACCESS_DOC);
    board.OnLocalOpen();
    ASSERT_NE(Far(), nullptr);
    const uint32_t id = board.GetID();

    std::vector<uint32_t> added;
    // Objects are added in type order, so added[type - 1] finds the object of a type as long as
    // WBGT_BEELINE is 1.
    for (int32_t type = WBGT_BEELINE; type <= WBGT_PICTURE; ++type)
    {
        auto obj = MakeSample(type);
        if (type == WBGT_PICTURE)
            static_cast<WBPictureGraphics*>(obj.get())->m_file_name = "/tmp/in step/b\xC3\xBCld.png";
        // The id has to be read before release(), which leaves obj null.
        added.push_back(obj->m_id);
        board.OnLocalAddObject(1, obj.release());
    }
    auto changed = MakeSample(WBGT_TEXT);
    // Taking over the id of the text object added above makes this a change to that object. It is
    // passed with get(), so the test keeps ownership, unlike the added objects.
    changed->m_id = added[WBGT_TEXT - 1];
    static_cast<WBTextGraphics*>(changed.get())->m_text = "ge\xC3\xA4ndert";
    board.OnLocalModifyObject(1, changed.get());
    board.OnLocalDelObject(1, added[WBGT_ARROW - 1]);
    board.SetCurPage(1);
    board.SetCurZoom(150);
    // The argument is not the resulting angle: each call turns the board a further quarter, so two
    // calls with 0 are expected on the far side as 90 and then 180.
    board.SetRotateAngle(0);
    board.SetRotateAngle(0);
    board.SetBkColorIndex(5);
    board.SetScroll({-30, 45});
    board.SetIndicator({3, 4});
    board.SetActive(true);
    GUID file{};
    // 77 is 0x4d, which gives the {0000004d-...} in the expected file lines.
    file.Data1 = 77;
    processor.OnFileAdded(id, file, 1234, 4100, "tcp:files.example:443");
    processor.OnAction(id, "laser");
    processor.OnFileRemoved(id, file);

    ExpectSameBoard(*board.GetWBData(), *Far()->GetWBData());
    EXPECT_EQ(Far()->GetWBData()->m_status.m_name, name);
    EXPECT_EQ(Far()->GetWBData()->m_status.m_bkcolor_index, 5);
    EXPECT_EQ(Far()->GetWBData()->m_status.m_indicator_point.x, 3);

    const std::string idText = std::to_string(id);
    // The whole list is compared, so order counts and an extra call fails the test as much as a
    // lost one.
    std::vector<std::string> expected = {"OnAddWB " + idText + " " + name + " 1", "OnInitWB " + idText,
                                         "OnWBReady " + idText,
                                         // The board element's view nodes; those equal to the defaults stay quiet.
                                         "OnSetWBBkColor " + idText + " 0 FFFFFF",
                                         "OnSetScrollPosition " + idText + " 0 0"};
    for (uint32_t obj : added)
        expected.push_back("OnAddWBObject " + idText + " 1 " + std::to_string(obj));
    expected.push_back("OnModifyWBObject " + idText + " 1 " + std::to_string(added[WBGT_TEXT - 1]));
    expected.push_back("OnRemoveWBObject " + idText + " 1 " + std::to_string(added[WBGT_ARROW - 1]));
    // Follows the order of the local calls above; SetCurPage(1) is expected to cause no line.
    for (const char* line : {"OnSetCurZoom %u 150", "OnSetRotateAngle %u 90", "OnSetRotateAngle %u 180",
                             "OnSetWBBkColor %u 5 000000", "OnSetScrollPosition %u -30 45", "OnSetIndicator %u 3 4",
                             "OnActiveWB %u", "OnWillRecvFile %u {0000004d-0000-0000-0000-000000000000}",
                             "OnAction %u laser", "OnStopRecvFile %u {0000004d-0000-0000-0000-000000000000}"})
        expected.push_back(Line(line, id));
    EXPECT_EQ(farNotify.calls, expected);

    farNotify.calls.clear();
    board.OnLocalClose();
    EXPECT_EQ(Far(), nullptr);
    EXPECT_EQ(farNotify.calls, (std::vector<std::string>{"OnCloseWB " + idText}));
}

TEST_F(BoardsInStepTest, CloseAllEmptiesTheSelectionAndClosesEveryBoard)
{
    WBContainer second(77);
    second.SetOpentMode(WB_OPENMODE_NETSHARE);
    ASSERT_TRUE(second.Init(nullptr, &processor, &files, &localNotify));
    for (WBContainer* b : {&board, &second})
    {
        ASSERT_TRUE(b->OnLocalOpenWithName("b"));
        b->OnLocalOpen();
    }
    ASSERT_EQ(far.boards.size(), 2u);
    // Selects a board first, so that closing all has a selection to empty. The call it causes is
    // cleared below, before the closes are recorded.
    processor.OnActive(77);
    const uint32_t ids[] = {board.GetID(), 77};
    farNotify.calls.clear();
    // The far side is expected to report the closes in the order of ids, and nothing extra for the
    // emptied selection.
    processor.OnCloseAll(ids, 2);
    EXPECT_TRUE(far.boards.empty());
    EXPECT_EQ(farNotify.calls, (std::vector<std::string>{Line("OnCloseWB %u", board.GetID()), "OnCloseWB 77"}));
}


TEST_F(BoardsInStepTest, TheRoomsWholeDocumentArrivesInFragmentsAndBuildsTheSameBoard)
{
    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // and e of the next word are such digits.
    ASSERT_TRUE(board.OnLocalOpenWithName("\xC3\x9C" "bersicht"));
    board.OnLocalOpen();
    for (int32_t type = WBGT_BEELINE; type <= WBGT_HAND; ++type)
        for (int i = 0; i < 20; ++i)
            board.OnLocalAddObject(1, MakeSample(type).release());
    board.SetCurZoom(30);
    // The server's tree holds the board as it is now: written as the board element it was opened with.
    std::vector<WrittenMsg> snapshot;
    XMLDocMsgProcessor writer{std::make_unique<RecordingWriter>(&snapshot)};
    ASSERT_TRUE(writer.OnDocOpened(board.GetID(), 1, board.GetWBData()));
    // WBSel names the board as selected, which is why OnActiveWB is expected as the last call
    // below.
    const std::string tree = "<WBDoc>" + snapshot.back().xml + "<WBSel Sel=\"" + std::to_string(board.GetID()) +
                             "\"/></WBDoc>";
    ASSERT_GT(tree.size(), 10000u);

    // The document as the server sends it: 5395 bodies of at most 1,000 XML bytes each.
    RecordingNotify lateNotify;
    // A fresh, empty set of boards: far already holds this board, since the local operations went
    // over the wire.
    MapContainer late{&farProcessor, &farFiles, &lateNotify};
    XMLDocMsgParser lateParser;
    lateParser.SetContainer(&late);
    XMLDocAssembler assembler;
    int parsed = 0;
    for (size_t offset = 0; offset < tree.size(); offset += 1000)
    {
        // The cut goes by bytes and may fall inside a tag or a character, so a single piece need
        // not be readable XML. The last piece may be shorter.
        const std::string piece = tree.substr(offset, 1000);
        // The type comes low byte first: 0x1513 is 5395. The total length follows in four bytes,
        // so 10001 would be 11 27 00 00 in hex.
        std::vector<uint8_t> body = {0x13, 0x15};
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<uint8_t>(tree.size() >> (8 * i)));
        body.push_back(offset == 0 ? 0 : 1);
        body.push_back(0);
        // The length of this piece alone, again low byte first: 1000 is 0x03E8 and goes out as E8
        // 03.
        body.push_back(static_cast<uint8_t>(piece.size()));
        body.push_back(static_cast<uint8_t>(piece.size() >> 8));
        body.insert(body.end(), piece.begin(), piece.end());
        XMLDocMsg msg;
        ASSERT_TRUE(DecodeXMLDocMsg(body.data(), static_cast<uint32_t>(body.size()), &msg));
        // Dispatch returns true only when a document was parsed, so incomplete fragments add
        // nothing to the count.
        parsed += DispatchXMLDocMsg(msg, &assembler, &lateParser) ? 1 : 0;
    }
    EXPECT_EQ(parsed, 1) << "parsed once, after the last fragment";
    WBContainer* copy = late.FindWBContainer(board.GetID());
    ASSERT_NE(copy, nullptr);
    ExpectSameBoard(*board.GetWBData(), *copy->GetWBData());
    // Nine types from WBGT_BEELINE to WBGT_HAND, twenty of each, make 180.
    EXPECT_EQ(GetWBPage(&copy->GetWBData()->m_document, 1)->m_graphicsobj_list.size(), 180u);
    EXPECT_EQ(late.calls, (std::vector<std::string>{"OnGetDocRep"}));
    EXPECT_EQ(lateNotify.calls.back(), Line("OnActiveWB %u", board.GetID()));
}


TEST_F(BoardsInStepTest, ADocumentOfTheFileListOpensOnTheOtherSideWithItsFile)
{
    WFILELISTITEM item;
    // Zeroing ends the strings and gives the fields not set below a known value.
    std::memset(&item, 0, sizeof(item));
    item.guidFile.Data1 = 0xD0C;
    std::wcscpy(item.szDisplayName, L"Bericht \u00FC\u767D");
    std::wcscpy(item.szFileName, L"bericht.pdf");
    item.dwFileSize = 300000;
    item.wSubFileCount = 3;
    item.wWidth = 1024;
    item.wHeight = 768;
    item.dwCheckCode = 4242;
    item.wServerAppID = 4100;
    std::strcpy(item.szServerAddrLink, "tcp:files.example:9000");
    ASSERT_TRUE(board.OnLocalOpenWithRemoteFile(&item));
    board.OnLocalOpen();

    WBContainer* copy = Far();
    ASSERT_NE(copy, nullptr);
    ExpectSameBoard(*board.GetWBData(), *copy->GetWBData());
    // The board is named after szDisplayName, converted from wide characters to UTF-8, and not
    // after szFileName.
    EXPECT_EQ(copy->GetWBData()->m_status.m_name, "Bericht \xC3\xBC\xE7\x99\xBD");
    ASSERT_NE(copy->GetRemoteFile(), nullptr) << "the far side knows where the document is stored";
    EXPECT_EQ(copy->GetRemoteFile()->address, "tcp:files.example:9000");
    const std::string guid = "{00000d0c-0000-0000-0000-000000000000}";
    // The trailing 4100 and 4242 are the item's wServerAppID and wCheckCode values, carried across
    // with the address; at(0) throws if no call was recorded.
    EXPECT_EQ(farFiles.calls.at(0), "AddRemoteFile " + std::to_string(board.GetID()) + " " + guid +
                                        " 1 1 tcp:files.example:9000 4100 4242");
    // Only the presence of this call is checked, not its place among the others.
    EXPECT_NE(std::find(farNotify.calls.begin(), farNotify.calls.end(), Line("OnWillRecvFile %u ", board.GetID()) + guid),
              farNotify.calls.end());
}

} // namespace
