// The document parser against a small container of real boards: the room's tree, inserts,
// modifies and deletes, and the malformed messages it must ignore.
#include "WBStandIns.h"
#include "XmlTestUtil.h"

#include "multiwhiteboard/docmsg/XMLDocMsgParser.h"
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"

#include <gtest/gtest.h>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// The board that SetUp puts into the container, so the values the tests expect come from here:
// page 1 and zoom 100 from Tool, angle 90, colour index 2, scroll position 5,6 and a document of
// three pages. The indicator at 1,1 differs from a fresh board's 0,0, which lets a test see that a
// board element does not set it.
constexpr const char* kBoard5 =
    "<WBItem ID=\"5\" Name=\"five\"><FileList/><Tool Sel=\"1\" Zoom=\"100\"/><Rotate Angle=\"90\"/>"
    "<BkColor color=\"2\"/><Indicator X=\"1\" Y=\"1\"/><Doc Count=\"3\" Width=\"640\" Height=\"480\"/>"
    "<Scroll ptX=\"5\" ptY=\"6\"/><Action Name=\"go\"/></WBItem>";

// Messages go in through the parser, which finds their board in the container, and what they cause
// is read back from the board itself and from the call lists of notify and files. The tests
// compare those lists whole, so an extra call or a changed order fails as well. The container is
// built from the addresses of processor, files and notify and must stay declared after them, so
// that it is destroyed first.
class DocParserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The parser reaches boards through the container only, so it has to be set before the
        // first message.
        parser.SetContainer(&container);
        // With neither a path nor a parent, the insert is taken as a new board.
        ASSERT_TRUE(parser.InsertWBFileNode(2, 0, nullptr, nullptr, kBoard5));
        board = container.FindWBContainer(5);
        ASSERT_NE(board, nullptr);
        // Building the board has already made calls. They are dropped here so that each test lists
        // only what its own messages cause.
        notify.calls.clear();
        files.calls.clear();
    }

    // Writes a line from (x, x) to (x + 1, x + 1) with the given id, so a test can recognise a
    // version of the object by its first point: LineXml(11, 40) is object 11 starting at 40,40.
    std::string LineXml(uint32_t id, int32_t x)
    {
        auto obj = MakeSample(WBGT_BEELINE);
        obj->m_id = id;
        static_cast<WBPointGraphics*>(obj.get())->m_point = {{x, x}, {x + 1, x + 1}};
        return WriteObjText(obj.get());
    }

    // Pages count from 1. The page is used without a null check, so it must be one of the board's
    // three.
    size_t ObjectsOn(int32_t page) { return GetWBPage(&board->GetWBData()->m_document, page)->m_graphicsobj_list.size(); }

    // Declared before the processor because the recording writer keeps its address and must not
    // outlive it.
    std::vector<WrittenMsg> sent;
    XMLDocMsgProcessor processor{std::make_unique<RecordingWriter>(&sent)};
    RecordingNotify notify;
    RecordingFileManager files;
    MapContainer container{&processor, &files, &notify};
    XMLDocMsgParser parser;
    // Borrowed from the container. Once a message has deleted board 5, this pointer must not be
    // used.
    WBContainer* board = nullptr;
};

TEST_F(DocParserTest, ABoardElementBuildsTheBoardInOrder)
{
    auto& status = board->GetWBData()->m_status;
    EXPECT_EQ(board->GetOpenMode(), WB_OPENMODE_NETSHARE);
    EXPECT_TRUE(board->IsOpened());
    EXPECT_EQ(status.m_name, "five");
    EXPECT_EQ(status.m_zoom, 100);
    EXPECT_EQ(status.m_rotationangle, 90);
    EXPECT_EQ(status.m_bkcolor_index, 2);
    EXPECT_EQ(status.m_lefttop_position.x, 5);
    EXPECT_EQ(status.m_indicator_point.x, 0) << "the indicator is not taken from a board element";
    EXPECT_EQ(board->GetWBData()->m_document.m_page_vector.size(), 3u);

    // A second container with its own recorder shows the building calls from the very first one,
    // which SetUp has cleared for the shared board.
    RecordingNotify fresh;
    MapContainer other{&processor, &files, &fresh};
    XMLDocMsgParser second;
    second.SetContainer(&other);
    second.ParseDoc(kBoard5, static_cast<uint32_t>(std::strlen(kBoard5)));
    EXPECT_TRUE(other.boards.empty()) << "a board element is not a tree";
    // A tree needs the Doc root around its boards. The selection stands after the board it names,
    // and OnActiveWB accordingly comes last.
    const std::string tree = std::string("<Doc>") + kBoard5 + "<WBSel Sel=\"5\"/></Doc>";
    second.ParseDoc(tree.c_str(), static_cast<uint32_t>(tree.size()));
    // The calls do not follow the order of the elements: Rotate stands second among the settings
    // in the XML but is reported after zoom, colour, scroll and action. EBFAFA is the colour at
    // index 2 of the background table.
    EXPECT_EQ(fresh.calls, (std::vector<std::string>{"OnAddWB 5 five 1", "OnInitWB 5", "OnWBReady 5",
                                                     "OnSetCurZoom 5 100", "OnSetWBBkColor 5 2 EBFAFA",
                                                     "OnSetScrollPosition 5 5 6", "OnAction 5 go",
                                                     "OnSetRotateAngle 5 90", "OnActiveWB 5"}));
    // One reply for each ParseDoc so far, including the first, which built no board.
    EXPECT_EQ(other.calls, (std::vector<std::string>{"OnGetDocRep", "OnGetDocRep"}));
    second.ParseDoc("", 0);
    // The length is the exact size of the cut-off text, 5 characters for the root and 7 for the
    // unfinished board element.
    second.ParseDoc("<Doc><WBItem", 12);
    EXPECT_EQ(other.calls.size(), 4u) << "an empty or broken tree still ends the login";
}

TEST_F(DocParserTest, InsertOfTwoObjectsOnAPageAddsBothInOrder)
{
    // Two object elements side by side without a common root, so the parser has to accept a run of
    // siblings and not just one element.
    const std::string xml = LineXml(11, 1) + LineXml(12, 2);
    EXPECT_TRUE(parser.InsertWBFileNode(2, 0, "WBItem ID=5/Doc/Page Id=2", nullptr, xml.c_str()));
    auto& list = GetWBPage(&board->GetWBData()->m_document, 2)->m_graphicsobj_list;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front()->m_id, 11u);
    EXPECT_EQ(list.back()->m_id, 12u);
    // One call per object, in the order of the run. The list holds nothing from SetUp, which
    // cleared it.
    EXPECT_EQ(notify.calls, (std::vector<std::string>{"OnAddWBObject 5 2 11", "OnAddWBObject 5 2 12"}));
}

TEST_F(DocParserTest, ModifyAndDeleteFollowThePathAndTheObjectsOwnId)
{
    parser.InsertWBFileNode(2, 0, "WBItem ID=5/Doc/Page Id=1", nullptr, LineXml(11, 1).c_str());
    // The path's id must be there, but the object's own "ID" picks the stored object.
    parser.ModifyNode("WBItem ID=5/Doc/Page Id=1/Obj ID=999", LineXml(11, 40).c_str());
    // Fetched after the first modify, so the pointer shows the state that modify left. The refused
    // modify below does not touch the object, and the pointer stays good for the second look.
    auto* stored = static_cast<WBPointGraphics*>(GetWBPage(&board->GetWBData()->m_document, 1)->m_graphicsobj_list.front());
    EXPECT_EQ(stored->m_point[0].x, 40);
    // The XML still names object 11, but a path whose Obj step has no id is refused before the
    // object is looked at.
    EXPECT_FALSE(parser.ModifyNode("WBItem ID=5/Doc/Page Id=1/Obj", LineXml(11, 50).c_str()));
    EXPECT_EQ(stored->m_point[0].x, 40);

    // A delete carries no XML, so here it is the id in the path that picks the object, unlike in a
    // modify.
    EXPECT_TRUE(parser.DeleteNode("WBItem ID=5/Doc/Page Id=1/Obj ID=11"));
    EXPECT_EQ(ObjectsOn(1), 0u);
    EXPECT_EQ(notify.calls.back(), "OnRemoveWBObject 5 1 11");
}

// One message that must have no effect. The lambda's own result is not looked at; the test judges
// by the recorded calls and the board's state.
struct IgnoredCase
{
    const char* name;
    std::function<void(XMLDocMsgParser&)> apply;
};

TEST_F(DocParserTest, MalformedMessagesAreIgnoredAndWhatWasAppliedStays)
{
    // Puts one object on page 1, so the loop can tell a stored object that stays from a page that
    // was empty anyway.
    parser.InsertWBFileNode(2, 0, "WBItem ID=5/Doc/Page Id=1", nullptr, LineXml(11, 1).c_str());
    notify.calls.clear();
    // The cases run one after another on the same board, without SetUp in between, so each must
    // leave the state the next one starts from. Attribute names in paths are matched by case: a
    // board needs ID, and Id=5 is refused even though pages are written with Id.
    const IgnoredCase cases[] = {
        {"Tool without Zoom", [](auto& p) { p.ModifyNode("WBItem ID=5/Tool", "<Tool Sel=\"2\"/>"); }},
        {"Indicator without Y", [](auto& p) { p.ModifyNode("WBItem ID=5/Indicator", "<Indicator X=\"2\"/>"); }},
        {"delete of an unknown board", [](auto& p) { p.DeleteNode("WBItem ID=6"); }},
        {"delete of an unknown object", [](auto& p) { p.DeleteNode("WBItem ID=5/Doc/Page Id=9/Obj ID=11"); }},
        {"path not starting at a board", [](auto& p) { p.DeleteNode("Board ID=5"); }},
        {"board path without ID", [](auto& p) { p.ModifyNode("WBItem Id=5/Tool", "<Tool Sel=\"2\" Zoom=\"3\"/>"); }},
        {"unknown node", [](auto& p) { p.ModifyNode("WBItem ID=5/Colour", "<Colour color=\"3\"/>"); }},
        {"XML that does not parse", [](auto& p) { p.ModifyNode("WBItem ID=5/Rotate", "<Rotate Angle=\"3\""); }},
        {"run with a broken object", [](auto& p) {
             // The second element is cut off, and nothing of the run may reach page 1, whose count
             // must stay at 1.
             p.InsertWBFileNode(2, 0, "WBItem ID=5/Doc/Page Id=1", nullptr, "<Obj ID=\"1\" Type=\"1\"/><Obj");
         }},
        {"insert without XML", [](auto& p) { p.InsertWBFileNode(2, 0, "WBItem ID=5/FileList", nullptr, nullptr); }},
        {"object on a page outside the document",
         [](auto& p) { p.InsertWBFileNode(2, 0, "WBItem ID=5/Doc/Page Id=4", nullptr, "<Obj ID=\"1\" Type=\"9\" X=\"1\" Y=\"1\"/>"); }},
        {"file without CheckCode", [](auto& p) {
             p.InsertWBFileNode(2, 0, "WBItem ID=5/FileList", nullptr,
                                "<File Guid=\"{a1b2c3d4-1234-abcd-0111-213141516171}\" Link=\"x\" AppID=\"1\"/>");
         }},
        {"file with a bad Guid", [](auto& p) {
             p.InsertWBFileNode(2, 0, "WBItem ID=5/FileList", nullptr, "<File Guid=\"{zz}\" Link=\"x\" AppID=\"1\" CheckCode=\"2\"/>");
         }},
        {"board element without Tool", [](auto& p) {
             // Only board 5 may remain afterwards, so a board that lacks a required element must
             // not be left behind half built.
             p.InsertWBFileNode(2, 0, nullptr, nullptr, "<WBItem ID=\"7\" Name=\"n\"><FileList/><Doc Count=\"1\" Width=\"1\" Height=\"1\"/></WBItem>");
         }},
        {"selection of an unknown board", [](auto& p) { p.ModifyNode("WBSel", "<WBSel Sel=\"8\"/>"); }},
        {"document with Count 0", [](auto& p) { p.InsertWBFileNode(2, 0, "WBItem ID=5", nullptr, "<Doc Count=\"0\" Width=\"1\" Height=\"1\"/>"); }},
        {"no container", [](auto&) {
             // This parser was given no container, and both calls have to return without reaching
             // for one.
             XMLDocMsgParser lone;
             lone.DeleteNode("WBItem ID=5");
             lone.ParseDoc("<a/>", 4);
         }},
    };
    for (const IgnoredCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.apply(parser);
        // The streamed front() is evaluated only when the check fails, so it is not called on an
        // empty list.
        EXPECT_TRUE(notify.calls.empty()) << notify.calls.front();
        EXPECT_TRUE(files.calls.empty());
        // Stops the test here if a message closed the board, because the checks below go through
        // the pointer kept in the fixture.
        ASSERT_NE(container.FindWBContainer(5), nullptr);
        EXPECT_EQ(container.boards.size(), 1u);
        EXPECT_EQ(board->GetWBData()->m_status.m_zoom, 100);
        EXPECT_EQ(board->GetWBData()->m_document.m_page_vector.size(), 3u);
        EXPECT_EQ(ObjectsOn(1), 1u);
        // Keeps the calls of a failing case from being reported again under the next one.
        notify.calls.clear();
    }
}

TEST_F(DocParserTest, BoardNodesFilesAndClosing)
{
    // Sel is the page to show and Zoom the new zoom, which gives the first two expected calls,
    // page 3 and then zoom 50.
    EXPECT_TRUE(parser.ModifyNode("WBItem ID=5/Tool", "<Tool Sel=\"3\" Zoom=\"50\"/>"));
    EXPECT_TRUE(parser.ModifyNode("WBItem ID=5/Indicator", "<Indicator X=\"7\" Y=\"8\"/>"));
    // An index outside the table keeps the colour it had.
    EXPECT_TRUE(parser.InsertWBFileNode(2, 0, "WBItem ID=5", nullptr, "<BkColor color=\"9\"/>"));
    // The numbers are chosen to show the conversions. AppID is cut to 16 bits, 70000 - 65536 =
    // 4464, and CheckCode -1 becomes the unsigned 32-bit 4294967295.
    EXPECT_TRUE(parser.InsertWBFileNode(2, 0, "WBItem ID=5/FileList", nullptr,
                                        "<File Guid=\"{a1b2c3d4-1234-abcd-0111-213141516171}\" Link=\"tcp:h:1\" "
                                        "AppID=\"70000\" CheckCode=\"-1\"/>"));
    EXPECT_TRUE(parser.DeleteNode("WBItem ID=5/FileList/File Guid={a1b2c3d4-1234-abcd-0111-213141516171}"));
    // The fixture's board pointer is dangling from here on, so the rest of the test reads only the
    // recorded calls and the container.
    EXPECT_TRUE(parser.DeleteNode("WBItem ID=5"));
    // The board stops its files when the room closes it and again when it is freed.
    EXPECT_EQ(notify.calls,
              (std::vector<std::string>{"OnSetCurPage 5 3", "OnSetCurZoom 5 50", "OnSetIndicator 5 7 8",
                                        "OnSetWBBkColor 5 9 EBFAFA",
                                        "OnWillRecvFile 5 {a1b2c3d4-1234-abcd-0111-213141516171}",
                                        "OnStopRecvFile 5 {a1b2c3d4-1234-abcd-0111-213141516171}", "OnCloseWB 5"}));
    // Page 3 is asked for as 2, since the transfer counts pages from zero. The page change asks
    // once, and adding the file asks again for that file.
    EXPECT_EQ(files.calls,
              (std::vector<std::string>{"TransferDocPages {00000000-0000-0000-0000-000000000000} 2",
                                        "AddRemoteFile 5 {a1b2c3d4-1234-abcd-0111-213141516171} 0 0 tcp:h:1 4464 4294967295",
                                        // From the page on show (3), as the page change asks.
                                        "TransferDocPages {a1b2c3d4-1234-abcd-0111-213141516171} 2",
                                        "RemoveFile {a1b2c3d4-1234-abcd-0111-213141516171}", "RemoveWBFiles 5",
                                        "RemoveWBFiles 5"}));
    EXPECT_TRUE(container.boards.empty());
}

} // namespace
