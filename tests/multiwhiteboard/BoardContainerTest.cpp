// One board: set-up, opening, local operations and what they announce, the room's changes and
// the file events, with recording neighbours.
#include "WBStandIns.h"
#include "XmlTestUtil.h"

#include "confproto/FileMPDefs.h"
#include "multiwhiteboard/graphics/WBIdGenerator.h"
#include "multiwhiteboard/WBLog.h"
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"

#include <gtest/gtest.h>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// Drives a whiteboard container through local calls, room changes and file events, and checks what
// comes out on each side. Messages for the room pass through the XML processor into a recording
// writer that fills the sent list, while calls to the application and to the file manager are
// logged as text by their own recorders. The tests mostly compare whole lists, so an extra,
// lacking or reordered call fails them. The fixture opens a blank networked board by name without
// calling OnLocalOpen, which leaves all three records empty at the start of a test. Set-up rules
// and the small arithmetic helpers are tested without the fixture.
class BoardContainerTest : public ::testing::Test
{
protected:
    // A networked board that announces its changes, on board id 5.
    void SetUp() override
    {
        // Set before Init because the mode decides what Init demands: in this mode it refuses a
        // null message processor.
        board.SetOpentMode(WB_OPENMODE_NETSHARE);
        ASSERT_TRUE(board.Init(nullptr, &processor, &files, &notify));
        board.SetAccessMode(WB_ACCESS_DOC);
        ASSERT_TRUE(board.OnLocalOpenWithName("blank"));
        board.SetAccessMode(WB_ACCESS_DOC);
    }

    // Reduces the messages to their types in sending order, so one comparison checks both the
    // order and the number of messages.
    std::vector<uint16_t> SentTypes()
    {
        std::vector<uint16_t> types;
        for (const WrittenMsg& m : sent)
            types.push_back(m.type);
        return types;
    }

    // The order of these members matters. The writer holds the address of the sent list, and the
    // board holds pointers to its neighbours; members are destroyed in reverse order, so the board
    // goes first, while everything it points to still exists.
    std::vector<WrittenMsg> sent;
    XMLDocMsgProcessor processor{std::make_unique<RecordingWriter>(&sent)};
    RecordingNotify notify;
    RecordingFileManager files;
    WBContainer board{5};
};

TEST(BoardSetUpTest, InitNeedsItsNeighboursAndIdsComeFromTheGenerator)
{
    RecordingNotify notify;
    RecordingFileManager files;
    std::vector<WrittenMsg> sent;
    XMLDocMsgProcessor processor{std::make_unique<RecordingWriter>(&sent)};
    // Id 0 asks for a generated id, so two such boards must differ; a nonzero id, as in the
    // fixture, is kept as given.
    WBContainer board(0);
    WBContainer second(0);
    EXPECT_NE(board.GetID(), second.GetID());
    EXPECT_EQ(board.GetWBData()->m_status.m_bkcolor, 0xFFFFFFu);
    // Each refusal lacks just one neighbour, which makes the cause plain. A refused Init does not
    // spoil the board: the same object succeeds once everything is supplied.
    EXPECT_FALSE(board.Init(nullptr, &processor, nullptr, &notify));
    EXPECT_FALSE(board.Init(nullptr, &processor, &files, nullptr));
    board.SetOpentMode(WB_OPENMODE_NETSHARE);
    EXPECT_FALSE(board.Init(nullptr, nullptr, &files, &notify));
    EXPECT_TRUE(board.Init(nullptr, &processor, &files, &notify));

    board.SetName("");
    EXPECT_EQ(board.GetWBData()->m_status.m_name, "NULL NAME");
    board.SetName(nullptr);
    EXPECT_EQ(board.GetWBData()->m_status.m_name, "NULL NAME");
}

TEST(BoardSetUpTest, RotationTurnsByQuartersAndKeepsItsSign)
{
    // Each angle is fed back in as the next start. Direction 0 adds 90, direction 1 subtracts 90,
    // and a full turn returns to 0. Direction 7 stands for an unknown value and leaves 0 at 0.
    const struct
    {
        int32_t direction;
        std::vector<int32_t> angles;
    } cases[] = {{0, {90, 180, 270, 0, 90}}, {1, {-90, -180, -270, 0, -90}}, {7, {0, 0}}};
    for (const auto& c : cases)
    {
        int32_t angle = 0;
        for (int32_t expected : c.angles)
        {
            angle = TurnAngle(angle, c.direction);
            EXPECT_EQ(angle, expected) << "direction " << c.direction;
        }
    }
    // Starts that are not quarters show the remainder at work: 300 + 90 = 390 gives 30, and -300 -
    // 90 = -390 gives -30, so the sign survives the wrap.
    EXPECT_EQ(TurnAngle(300, 0), 30);
    EXPECT_EQ(TurnAngle(-300, 1), -30);
}

TEST(BoardSetUpTest, ProgressPercentagesTruncate)
{
    // A total of 0 must give 0 rather than divide. 2 of 3 is 66.7 and gives 66, so 100 appears
    // only when all is done. The large pair needs a wide product: 3999999999 times 100 does not
    // fit in 32 bits.
    const struct
    {
        uint32_t total, done;
        int32_t percent;
    } cases[] = {{0, 0, 0}, {0, 5, 0}, {3, 2, 66}, {3, 3, 100}, {4000000000u, 3999999999u, 99}, {7, 1, 14}};
    for (const auto& c : cases)
        EXPECT_EQ(TransferPercent(c.total, c.done), c.percent) << c.total << " " << c.done;
}

TEST_F(BoardContainerTest, LocalOperationsAnnounceTheirChanges)
{
    board.SetCurPage(1);
    board.SetCurZoom(75);
    // The argument is a direction, not degrees: 1 turns from 0 to -90. The room's counterpart,
    // OnNetSetRotateAngle, takes the angle itself.
    board.SetRotateAngle(1);
    board.SetBkColorIndex(3);
    board.SetScroll({10, 20});
    board.SetScroll({10, 20}); // unchanged: nothing at all
    board.SetActive(false);
    board.SetActive(true);
    board.SetIndicator({1, 2});
    const auto& status = board.GetWBData()->m_status;
    EXPECT_EQ(status.m_zoom, 75);
    EXPECT_EQ(status.m_rotationangle, -90);
    EXPECT_EQ(status.m_bkcolor, 0xFAF3E1u);
    EXPECT_EQ(status.m_bkcolor_index, 0) << "the index is the room's to set";
    EXPECT_EQ(status.m_indicator_point.x, 0) << "the pointer is not stored";
    // Nine calls give seven messages; the repeated scroll is one of the two silent ones.
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x1506, 0x1506, 0x1506, 0x1506, 0x1506, 0x1506, 0x1506}));
    // The zoom is the second message, so SetCurPage(1) was announced although page 1 was already
    // current.
    EXPECT_EQ(sent[1].xml, "<Tool Sel=\"1\" Zoom=\"75\"/>");
    EXPECT_TRUE(notify.calls.empty()) << "local changes are not reported back";
}

TEST_F(BoardContainerTest, ObjectsOutsideThePagesAndPicturesWithoutExtensionAreNotStored)
{
    // Pages count from 1 and a blank board has one, so 0 and 2 lie just outside either end. After
    // release() the test no longer frees the object; that falls to the board even when it refuses
    // to store it.
    board.OnLocalAddObject(0, MakeSample(WBGT_RECT).release());
    board.OnLocalAddObject(2, MakeSample(WBGT_RECT).release());
    auto picture = MakeSample(WBGT_PICTURE);
    static_cast<WBPictureGraphics*>(picture.get())->m_file_name = "/tmp/photo";
    board.OnLocalAddObject(1, picture.release());
    // This picture does have an extension, but .txt is refused as well, so having one is not
    // enough.
    auto text = MakeSample(WBGT_PICTURE);
    static_cast<WBPictureGraphics*>(text.get())->m_file_name = "/tmp/notes.txt";
    board.OnLocalAddObject(1, text.release());
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(files.calls.empty());
    EXPECT_TRUE(GetWBPage(&board.GetWBData()->m_document, 1)->m_graphicsobj_list.empty());
}

TEST_F(BoardContainerTest, ObjectsAreAddedModifiedAndDeleted)
{
    auto picture = MakeSample(WBGT_PICTURE);
    auto* pic = static_cast<WBPictureGraphics*>(picture.get());
    pic->m_file_name = "/home/u/Bilder/foto ü.PNG";
    // The id and guid are read before the object is handed over, since the board owns it from then
    // on.
    const uint32_t picId = pic->m_id;
    const std::string guid = GuidText(&pic->m_file_guid);
    board.OnLocalAddObject(1, picture.release());
    // The path is split into folder and file name for the file manager, and the upload is
    // requested at once. The stored object keeps the bare name, so the local folder does not stay
    // in the document.
    EXPECT_EQ(files.calls, (std::vector<std::string>{"AddLocalFile 5 " + guid + " 1 /home/u/Bilder/ foto ü.PNG",
                                                     "SendFile " + guid + " 0"}));
    auto& list = GetWBPage(&board.GetWBData()->m_document, 1)->m_graphicsobj_list;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(static_cast<WBPictureGraphics*>(list.front())->m_file_name, "foto ü.PNG");

    auto rect = MakeSample(WBGT_RECT);
    const uint32_t rectId = rect->m_id;
    board.OnLocalAddObject(1, rect.release());
    auto changed = MakeSample(WBGT_RECT);
    changed->m_id = rectId;
    static_cast<WBRectGraphics*>(changed.get())->m_brush_color = 0x010203;
    // Passed with get(), so the test keeps ownership and the board may only copy the values. The
    // matching id picks the object to change.
    board.OnLocalModifyObject(1, changed.get());
    EXPECT_EQ(static_cast<WBRectGraphics*>(list.back())->m_brush_color, 0x010203u);
    changed->m_id = 12345;
    board.OnLocalModifyObject(1, changed.get()); // no such object
    board.OnLocalDelObject(1, picId);
    board.OnLocalDelObject(1, 999); // no such object: nothing sent
    EXPECT_EQ(list.size(), 1u);
    // Six calls give five messages, because the unknown ids send nothing. Deleting the picture
    // accounts for the last two: the object itself, then its entry in the board's file list.
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x1505, 0x1505, 0x1506, 0x1507, 0x1507}));
    EXPECT_EQ(sent[4].path, "WBItem ID=5/FileList/File Guid=" + guid);
}

TEST_F(BoardContainerTest, OpenModeOneSendsNothingAndKeepsThePage)
{
    // No open mode is set, so this board runs in the default one. It gets a working processor,
    // which means an empty sent list comes from the mode and not from a lack of means to send.
    WBContainer local(9);
    ASSERT_TRUE(local.Init(nullptr, &processor, &files, &notify));
    ASSERT_TRUE(local.OnLocalOpenWithName("local"));
    local.OnLocalOpen();
    local.SetCurPage(3);
    local.SetCurZoom(50);
    local.SetRotateAngle(0);
    local.SetBkColorIndex(1);
    local.SetScroll({4, 4});
    local.SetActive(true);
    local.SetIndicator({1, 1});
    local.OnLocalAddObject(1, MakeSample(WBGT_ELLIPSE).release());
    local.OnLocalDelObject(1, 0);
    local.OnLocalClose();
    EXPECT_TRUE(sent.empty());
    // Here the setters do not even change the status: page 3 and zoom 50 are dropped, whereas the
    // networked board stores its zoom of 75.
    EXPECT_EQ(local.GetWBData()->m_status.m_page, 1);
    EXPECT_EQ(local.GetWBData()->m_status.m_zoom, -1);
    // Both calls come from OnLocalOpen. The fixture's own board shares this recorder but adds
    // nothing, so the list belongs to board 9 alone.
    EXPECT_EQ(notify.calls, (std::vector<std::string>{"OnInitWB 9", "OnWBReady 9"}));
}

TEST_F(BoardContainerTest, ANetworkedPictureIsAnnouncedAndOfferedForUpload)
{
    WBContainer pictureBoard(8);
    pictureBoard.SetOpentMode(WB_OPENMODE_NETSHARE);
    ASSERT_TRUE(pictureBoard.Init(nullptr, &processor, &files, &notify));
    // A picture with a zero width is refused, and so is a document for conversion. The board can
    // still be opened afterwards, and the exact file list below shows that the refusals registered
    // nothing.
    EXPECT_FALSE(pictureBoard.OnLocalOpenWithPicture("p", "/tmp/p.jpg", 0, 10, 100));
    EXPECT_FALSE(pictureBoard.OnLocalOpenWithConvert("/tmp/a.doc"));
    ASSERT_TRUE(pictureBoard.OnLocalOpenWithPicture("p", "/tmp/Ölbild.jpg", 320, 200, 4096));
    const WBData* data = pictureBoard.GetWBData();
    const std::string guid = GuidText(&data->m_document.m_file_guid);
    // The board's name comes from the file name without its extension, not from the first argument
    // "p".
    EXPECT_EQ(data->m_status.m_name, "Ölbild");
    EXPECT_EQ(data->m_document.m_file_name, "Ölbild.jpg");
    ASSERT_EQ(data->m_document.m_page_vector.size(), 1u);
    ASSERT_NE(data->m_document.m_page_vector[0]->m_bg, nullptr);
    EXPECT_EQ(data->m_document.m_page_vector[0]->m_bg->m_file_stream_length, 4096u);
    EXPECT_EQ(files.calls, (std::vector<std::string>{"AddLocalMainFile 8 " + guid + " 1 Ölbild /tmp/ Ölbild.jpg jpg 320 200"}));
    pictureBoard.OnLocalOpen();
    // Opening offers the file to the application but does not upload it; SendFile follows when the
    // application calls OnLocalUploadDocument.
    EXPECT_EQ(notify.calls, (std::vector<std::string>{"OnInitWB 8", "OnWBReady 8", "OnCanSendFile 8 " + guid}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 0x1505);
    EXPECT_NE(sent[0].xml.find("<WBItem ID=\"8\" Name=\"Ölbild\">"), std::string::npos);
    pictureBoard.OnLocalUploadDocument(true);
    EXPECT_EQ(files.calls.back(), "SendFile " + guid + " 1");
}

TEST_F(BoardContainerTest, RoomChangesAreReportedOnceAndRepeatsAreQuiet)
{
    // Page 1, zoom -1 and angle 0 are the values a blank board starts with, so these three calls
    // count as repeats.
    board.OnSetCurPage(1); // the current page: nothing, no sub-files
    board.OnNetSetCurZoom(-1);
    board.OnNetSetRotateAngle(0);
    EXPECT_TRUE(notify.calls.empty());
    EXPECT_TRUE(files.calls.empty());
    board.OnSetCurPage(2);
    board.OnNetSetRotateAngle(180);
    board.OnNetAction("");
    board.OnNetAction("point");
    board.OnNetActive(true);
    EXPECT_EQ(notify.calls, (std::vector<std::string>{"OnSetCurPage 5 2", "OnSetRotateAngle 5 180", "OnAction 5 point",
                                                      "OnActiveWB 5"}));
    // The file request counts pages from 0, so the change to page 2 asks for 1.
    EXPECT_EQ(files.calls, (std::vector<std::string>{"TransferDocPages {00000000-0000-0000-0000-000000000000} 1"}));
    EXPECT_TRUE(sent.empty()) << "the room's changes are not echoed";
}

TEST_F(BoardContainerTest, FileEventsReachTheApplication)
{
    // Two guids tell the board's own document from another file; the bool that follows in each
    // event is true for sending and false for receiving.
    GUID doc{};
    doc.Data1 = 42;
    board.GetWBData()->m_document.m_file_guid = doc;
    AppendWBPages(&board.GetWBData()->m_document, 1); // two pages
    GUID other{};
    other.Data1 = 43;
    board.OnFileProgress(doc, false, 3, 2); // the pages report instead
    board.OnFileProgress(other, false, 3, 2);
    board.OnFileProgress(doc, true, 0, 0);
    // An error reaches the application as progress -1, whichever error code it carries.
    board.OnFileError(other, false, FILEMP_ERROR_WRITE);
    board.OnFileError(doc, true, FILEMP_ERROR_SESSION_CLOSED);
    board.OnFileFinished(other, false);
    board.OnFileFinished(doc, true);
    // Sub-file indexes start at 0, so with two pages 1 is the last valid one. The application gets
    // the file name without its folder.
    board.OnGetSubFile(doc, 1, "/tmp/wb/{x}/page2.jpg");
    board.OnGetSubFile(doc, 2, "/tmp/wb/{x}/page3.jpg"); // beyond the pages
    board.OnGetSubFile(other, 0, "/tmp/wb/{x}/p.jpg");   // not the document
    // The guid and the index are both valid here, so the path without an extension is the sole
    // reason for silence.
    board.OnGetSubFile(doc, 0, "/tmp/noext");           // does not split
    const std::string d = GuidText(&doc), o = GuidText(&other);
    // Eleven events give seven calls. Progress of 2 out of 3 is reported as 66, and a total of 0
    // as 0.
    EXPECT_EQ(notify.calls,
              (std::vector<std::string>{"OnRecvFileProgress 5 " + o + " 66", "OnSendFileProgress 5 " + d + " 0",
                                        "OnRecvFileProgress 5 " + o + " -1", "OnSendFileProgress 5 " + d + " -1",
                                        "OnRecvFileComplete 5 " + o, "OnSendFileComplete 5 " + d,
                                        "OnRecvSubFileComplete 5 " + d + " 1 page2.jpg"}));
}

TEST_F(BoardContainerTest, ClosingAnnouncesAndStopsTheFiles)
{
    board.OnLocalClose();
    EXPECT_FALSE(board.IsOpened());
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x1507}));
    // One request names the board rather than a file, so the file manager has to find what belongs
    // to board 5.
    EXPECT_EQ(files.calls, (std::vector<std::string>{"RemoveWBFiles 5"}));
    board.Release();
    // The board is a member of the fixture, so Release clears it without deleting it, and its id
    // can still be read as 0.
    EXPECT_EQ(board.GetID(), 0u);
}

} // namespace
