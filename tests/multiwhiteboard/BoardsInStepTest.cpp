// Two boards kept in step: every local operation of one goes out as a message and is applied
// by the parser to a second set of boards; both must end with the same records, and the second
// side's application must hear the room's changes.
#include "WBCompare.h"
#include "WBStandIns.h"
#include "XmlTestUtil.h"

#include "multiwhiteboard/XMLDocMsgParser.h"
#include "multiwhiteboard/XMLDocMsgProcessor.h"

#include <gtest/gtest.h>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// Hands every message straight to the far side's parser, as the session would.
class LoopbackWriter : public IXMLDocMsgWriter
{
public:
    explicit LoopbackWriter(IXMLDocMsgParser* parser) : m_parser(parser) {}
    std::vector<std::string> texts; // every XML text that went out

    bool WriteLoginReq(uint32_t, uint32_t, const GUID&) override { return true; }
    bool WriteByeReq() override { return m_parser->OnBye(); }
    bool WriteGetDocReq() override { return true; }
    bool WriteClearDocReq() override { return m_parser->OnClearDoc(); }
    bool WriteInsertNode(uint8_t op, uint8_t flag, const char* path, const char* reserved, const char* xml) override
    {
        texts.push_back(xml ? xml : "");
        m_parser->InsertWBFileNode(op, flag, path, reserved, xml);
        return true;
    }
    bool WriteModifyNode(const char* path, const char* xml) override
    {
        texts.push_back(xml ? xml : "");
        m_parser->ModifyNode(path, xml);
        return true;
    }
    bool WriteDeleteNode(const char* path) override
    {
        m_parser->DeleteNode(path);
        return true;
    }

private:
    IXMLDocMsgParser* m_parser;
};

class BoardsInStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parser.SetContainer(&far);
        board.SetOpentMode(WB_OPENMODE_NETSHARE);
        ASSERT_TRUE(board.Init(nullptr, &processor, &files, &localNotify));
    }

    WBContainer* Far() { return far.FindWBContainer(board.GetID()); }

    XMLDocMsgParser parser;
    LoopbackWriter* writer = new LoopbackWriter(&parser);
    XMLDocMsgProcessor processor{std::unique_ptr<IXMLDocMsgWriter>(writer)};
    RecordingNotify localNotify, farNotify;
    RecordingFileManager files, farFiles;
    std::vector<WrittenMsg> farSent;
    XMLDocMsgProcessor farProcessor{std::make_unique<RecordingWriter>(&farSent)};
    MapContainer far{&farProcessor, &farFiles, &farNotify};
    WBContainer board{0x9ABCDEF0u}; // above 2^31: travels as a negative number
};

TEST_F(BoardsInStepTest, EveryLocalOperationReachesTheOtherBoard)
{
    const std::string name = "Tafel \xE7\x99\xBD\xE6\x9D\xBF \xF0\x9F\x98\x80 <&>\"";
    ASSERT_TRUE(board.OnLocalOpenWithName(name.c_str()));
    board.SetAccessMode(WB_ACCESS_DOC);
    board.OnLocalOpen();
    ASSERT_NE(Far(), nullptr);
    const uint32_t id = board.GetID();

    std::vector<uint32_t> added;
    for (int32_t type = WBGT_BEELINE; type <= WBGT_PICTURE; ++type)
    {
        auto obj = MakeSample(type);
        if (type == WBGT_PICTURE)
            static_cast<WBPictureGraphics*>(obj.get())->m_file_name = "/tmp/in step/b\xC3\xBCld.png";
        added.push_back(obj->m_id);
        board.OnLocalAddObject(1, obj.release());
    }
    auto changed = MakeSample(WBGT_TEXT);
    changed->m_id = added[WBGT_TEXT - 1];
    static_cast<WBTextGraphics*>(changed.get())->m_text = "ge\xC3\xA4ndert";
    board.OnLocalModifyObject(1, changed.get());
    board.OnLocalDelObject(1, added[WBGT_ARROW - 1]);
    board.SetCurPage(1);
    board.SetCurZoom(150);
    board.SetRotateAngle(0);
    board.SetRotateAngle(0);
    board.SetBkColorIndex(5);
    board.SetScroll({-30, 45});
    board.SetIndicator({3, 4});
    board.SetActive(true);
    GUID file{};
    file.Data1 = 77;
    processor.OnFileAdded(id, file, 1234, 4100, "tcp:files.example:443");
    processor.OnAction(id, "laser");
    processor.OnFileRemoved(id, file);

    ExpectSameBoard(*board.GetWBData(), *Far()->GetWBData());
    EXPECT_EQ(Far()->GetWBData()->m_status.m_name, name);
    EXPECT_EQ(Far()->GetWBData()->m_status.m_bkcolor_index, 5);
    EXPECT_EQ(Far()->GetWBData()->m_status.m_indicator_point.x, 3);

    const std::string idText = std::to_string(id);
    std::vector<std::string> expected = {"OnAddWB " + idText + " " + name + " 1", "OnInitWB " + idText,
                                         "OnWBReady " + idText,
                                         // The board element's view nodes; those equal to the defaults stay quiet.
                                         "OnSetWBBkColor " + idText + " 0 FFFFFF",
                                         "OnSetScrollPosition " + idText + " 0 0"};
    for (uint32_t obj : added)
        expected.push_back("OnAddWBObject " + idText + " 1 " + std::to_string(obj));
    expected.push_back("OnModifyWBObject " + idText + " 1 " + std::to_string(added[WBGT_TEXT - 1]));
    expected.push_back("OnRemoveWBObject " + idText + " 1 " + std::to_string(added[WBGT_ARROW - 1]));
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
    processor.OnActive(77);
    const uint32_t ids[] = {board.GetID(), 77};
    farNotify.calls.clear();
    processor.OnCloseAll(ids, 2);
    EXPECT_TRUE(far.boards.empty());
    EXPECT_EQ(farNotify.calls, (std::vector<std::string>{Line("OnCloseWB %u", board.GetID()), "OnCloseWB 77"}));
}

} // namespace
