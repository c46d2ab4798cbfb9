// Which video goes into which tile: the placement edge cases as one table of scenarios, the
// receive limit stopping the right videos, position lists and own video first, and the room
// mode that places only the own video.
#include "AreaFixture.h"

#include "bridge/objects/RoomInfoObj.h"

#include <QLabel>

#include <functional>

namespace areatest {
namespace {

// One scenario: the room's value and the split to start with, the steps to run, then the users
// expected by tile position (0 for a free tile) and the media calls expected in the log.
struct PlacementRow
{
    const char* what;
    uint32_t videoBrdCount;
    qint32 split;
    std::function<void()> act;
    // Its length also decides how many tiles are compared, so tiles past it go unchecked.
    std::vector<qint64> users;
    // Place clears the log when it finishes, so this covers just the calls made after the last
    // placement, or after the last Requests() within the steps.
    std::vector<std::string> requests;
};

class AreaPlacementTest : public AreaTest
{
protected:
    // Places the videos, making a participant of each user not in the list yet.
    void PlaceWith(const std::vector<qint64>& users)
    {
        // Users already in the list are left as they are, which lets a scenario add a chair or
        // presenter with its own rights beforehand.
        for (qint64 user : users)
        {
            RoomUserInfo info;
            if (!container.m_userManager.GetUser(static_cast<uint32_t>(user), info))
                AddRemote(static_cast<uint32_t>(user));
        }
        Place(users);
    }
};

// Builds one entry of a position list: the tile position, the user and the camera, with the block
// type 6 that a presenter's published list also carries.
std::shared_ptr<DataBlockObj> Block(quint8 pos, quint64 user, quint32 media = 0)
{
    auto block = std::make_shared<DataBlockObj>();
    block->pos = pos;
    block->dataID = user;
    block->userData = media;
    block->dataType = 6;
    return block;
}

TEST_F(AreaPlacementTest, PlacementEdgeCases)
{
    const std::vector<PlacementRow> rows = {
        {"a second camera takes the next free tile",
         16,
         4,
         [this] {
             PlaceWith({kRemote});
             area->addUserVideo(kRemote, 1);
             EXPECT_EQ(area->viewContainer_VideoItems()[1]->mediaID(), 1);
         },
         {kRemote, kRemote, 0, 0},
         {"MultiAVMP.StartRecvMedia(601,2,1,2)"}},
        {"no video at or beyond maxValidVideoCount, even with nine tiles shown",
         4,
         9,
         [this] {
             // The room's value of 4 is used up by these four videos, so a fifth is refused
             // although five of the nine tiles are free.
             PlaceWith({kRemote, 602, 603, 604});
             area->addUserVideo(605, 0);
             EXPECT_EQ(area->searchItem(605, 0), TQViewVideoAreaCtrl::kNotShown);
         },
         {kRemote, 602, 603, 604, 0, 0, 0, 0, 0},
         {}},
        {"the attendee limit stops two received videos, neither chair nor presenter first, in tile order",
         16,
         16,
         [this] {
             // 602 is a chair and 603 a presenter, so both are passed over. With five videos
             // received, one more wanted and a limit of 4, two must stop (5 + 1 - 4): the first
             // others in tile order, 601 and 604.
             AddRemote(602, 3);
             AddRemote(603, 2, 2);
             AddRemote(606);
             PlaceWith({602, 603, kRemote, 604, 605});
             EXPECT_TRUE(area->onUserVideoState(606, 2, 0));
             EXPECT_EQ(area->viewContainer_VideoItems()[2]->state(), 4) << "601 stopped, kept on its tile";
             EXPECT_EQ(area->viewContainer_VideoItems()[3]->state(), 4) << "604 stopped";
             EXPECT_EQ(area->viewContainer_VideoItems()[0]->state(), 2) << "the chair keeps his video";
             EXPECT_EQ(area->viewContainer_VideoItems()[5]->userID(), 606);
         },
         {602, 603, kRemote, 604, 605, 606, 0, 0},
         {"MultiAVMP.StopRecvMedia(601,2,0)", "MultiAVMP.StopRecvMedia(604,2,0)",
          "MultiAVMP.StartRecvMedia(606,2,0,6)"}},
        {"a camera switched off frees its tile; the next video takes the lowest free index",
         16,
         4,
         [this] {
             // Made a participant here because 604 is placed by a direct addUserVideo later and
             // not through PlaceWith.
             AddRemote(604);
             PlaceWith({kRemote, 602, 603});
             SetChannelState(602, 0, 0);
             EXPECT_TRUE(area->onUserVideoState(602, 0, 0));
             EXPECT_EQ(area->viewContainer_VideoItems()[1]->userID(), 0);
             // Tiles 1 and 3 are free; the video goes to 1.
             area->addUserVideo(604, 0);
         },
         {kRemote, 604, 603, 0},
         {"MultiAVMP.StopRecvMedia(602,2,0)", "MultiAVMP.StartRecvMedia(604,2,0,4)"}},
        {"a position list applied twice swaps once",
         16,
         4,
         [this] {
             PlaceWith({602, 603, 604, kRemote});
             // 601 is on tile 3 and wanted on tile 0, so it trades places with 602. The second
             // application must find 601 in place; swapping blindly would send it back to tile 3.
             const DataBlockObjList list{Block(0, kRemote)};
             area->setVideoPositionList(list);
             const QRectF first = area->viewContainer_VideoItems()[0]->frame();
             EXPECT_EQ(area->viewContainer_VideoItems()[3]->userID(), 602);
             area->setVideoPositionList(list);
             EXPECT_EQ(area->viewContainer_VideoItems()[0]->frame(), first);
             for (qint64 i = 0; i < 4; ++i)
                 EXPECT_EQ(area->viewContainer_VideoItems()[i]->index(), i);
         },
         {kRemote, 603, 604, 602},
         {}},
        {"own video first from [A, B, U, D]",
         16,
         4,
         [this] {
             PlaceWith({602, 603, kLocal, 604});
             // The own video is moved, not swapped: 602 and 603 each shift one tile back, and 604
             // behind the old place stays.
             EXPECT_TRUE(area->makeUserVideoToFirst(kLocal, 0));
             EXPECT_FALSE(area->makeUserVideoToFirst(kLocal, 0)) << "already first";
         },
         {kLocal, 602, 603, 604},
         {}},
        {"own video first from [A, free, U, D]",
         16,
         4,
         [this] {
             PlaceWith({602, 603, kLocal, 604});
             area->removeUserVideo(603, 0);
             // Discards the stop call made by removing 603, so the row can expect that the move
             // itself makes none.
             Requests();
             // The free tile shifts along like an occupied one: the gap at position 1 ends up at
             // position 2 and is not closed.
             EXPECT_TRUE(area->makeUserVideoToFirst(kLocal, 0));
         },
         {kLocal, 602, 0, 604},
         {}},
        {"a stopped leaver is removed without a stop request",
         16,
         4,
         [this] {
             PlaceWith({kRemote, 602});
             // 601's reception ends here and its call is discarded below, so the user's leaving
             // must not stop it a second time; 602 is still received and does need the call.
             area->viewContainer_VideoItems()[0]->stopVideo();
             Requests();
             area->OnUserLeave(kRemote);
             area->OnUserLeave(602);
         },
         {0, 0, 0, 0},
         {"MultiAVMP.StopRecvMedia(602,2,0)"}},
    };
    for (const PlacementRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The attendee receive limit is 4 in every row; just the row with five received videos
        // puts it to the test.
        SetRoom(row.videoBrdCount, 4);
        MakeArea(400, 300, row.split);
        row.act();
        EXPECT_EQ(Users(static_cast<qint64>(row.users.size())), row.users);
        EXPECT_EQ(Requests(), row.requests);
        area.reset();
        // Rebuilds the container so that participants and rights do not leak into the next row.
        // The SetUp that follows also pairs with the TearDown the test framework runs at the end.
        TearDown();
        SetUp();
    }
}

TEST_F(AreaPlacementTest, APlacedVideoIsPublishedAsThePositionListByAPresenter)
{
    SetLocalRight(2, 2);
    SetRoom(16);
    AddRemote(602);
    MakeArea(300, 300, 4);
    Place({kRemote, 602});
    // One state is sent for each placed video.
    ASSERT_EQ(window.sent.size(), 2u);
    const DataBlockObjList& list = window.sent.back()->splitArea->dataBlockList;
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->dataID, static_cast<quint64>(kRemote));
    EXPECT_EQ(list[0]->pos, 0);
    EXPECT_EQ(list[1]->dataID, 602u);
    EXPECT_EQ(list[1]->pos, 1);
    EXPECT_EQ(list[1]->dataType, 6);
    // The positions of a given list are kept.
    const DataBlockObjList kept = area->resetVideoListByList(DataBlockObjList{Block(7, 602)});
    // The given list lacks 601, which still gets a block. 602 keeps the given position 7 although
    // its tile is at 1.
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0]->dataID, static_cast<quint64>(kRemote));
    EXPECT_EQ(kept[1]->pos, 7);
}

TEST_F(AreaPlacementTest, AListBeyondThePoolStopsAtThatBlock)
{
    SetRoom(4);
    AddRemote(602);
    MakeArea(300, 300, 4);
    Place({kRemote, 602});
    // Position 9 is outside the pool, and the list is abandoned there: the valid block after it is
    // not applied, so 602 stays on tile 1.
    area->setVideoPositionList({Block(9, kRemote), Block(3, 602)});
    EXPECT_EQ(Users(4), (std::vector<qint64>{kRemote, 602, 0, 0}));
    // An unknown user, by contrast, is just skipped, and the next block still moves 602 to tile 2.
    area->setVideoPositionList({Block(3, 777), Block(2, 602)});
    EXPECT_EQ(Users(4), (std::vector<qint64>{kRemote, 0, 602, 0})) << "a block no tile shows is ignored";
}

TEST_F(AreaPlacementTest, RoomModeOnePlacesOnlyTheOwnVideo)
{
    SetRoom(16);
    container.m_curRoomInfo.bRoomMode = 1;
    MakeArea(300, 300, 4);
    // The remote video is offered first; had it been accepted, the own video would land on tile 1.
    area->addUserVideo(kRemote, 0);
    area->addUserVideo(kLocal, 0);
    EXPECT_EQ(Users(2), (std::vector<qint64>{kLocal, 0}));
}

TEST_F(AreaPlacementTest, OnlyTheSingleVideoTileShowingAVideo)
{
    SetRoom(16);
    MakeArea(300, 300, 4);
    Place({kRemote});
    area->onDoubleClicked(&Tile(0));
    ASSERT_TRUE(area->isSingleVideoFullScreen());
    // The grid tile gives the video up without the single-video tile noticing.
    Tile(0).removeVideoWithOutStopRecvMedia();
    // Three outcomes to tell apart: a tile position, the tile count when only the single-video
    // tile shows the video, and kNotShown when nothing does.
    EXPECT_EQ(area->searchItem(kRemote, 0), 16) << "the tile count: no tile position";
    // Clears the flag in the record, so that a reception started by the next call would show in
    // the later check of the flag.
    SetReceived(kRemote, 0, false);
    area->addUserVideo(kRemote, 0);
    EXPECT_EQ(Users(1), std::vector<qint64>{0}) << "nothing placed";
    // No grid tile holds the video any more, so the removal has to reach the single-video tile as
    // well.
    area->removeUserVideo(kRemote, 0);
    EXPECT_EQ(area->view_SinglVideoWidget()->userID(), 0) << "the single-video tile is cleared";
    EXPECT_FALSE(Received(kRemote, 0));
    EXPECT_EQ(area->searchItem(kRemote, 0), TQViewVideoAreaCtrl::kNotShown);
}

TEST_F(AreaPlacementTest, ThePresenterClearsVideosThatAreNoLongerBroadcast)
{
    SetRoom(16);
    AddRemote(602);
    MakeArea(300, 300, 4);
    Place({kLocal, kRemote, 602});
    // Both cameras go off, but only the remote one loses its tile: the own video stays even when
    // it is not broadcast.
    SetChannelState(602, 0, 0);
    SetChannelState(kLocal, 0, 0);
    area->removeRecvVideoWhenHaveMain();
    EXPECT_EQ(Users(3), (std::vector<qint64>{kLocal, kRemote, 0}));
    EXPECT_EQ(area->getLocalVideoItem(), &Tile(0));
    EXPECT_EQ(area->getLocalVideos(), QList<TQViewVideoItem*>{&Tile(0)});
    // Switches the local user's tile to camera 1 in place.
    area->updateVideoItem(kLocal, 1);
    EXPECT_EQ(Tile(0).mediaID(), 1);
}

} // namespace
} // namespace areatest

namespace areatest {
namespace {

TEST_F(AreaPlacementTest, APresentersOwnVideoMovesToTheFrontWhenTheLayoutModeChanges)
{
    struct Row
    {
        const char* who;
        uint8_t dataState;
        std::vector<qint64> users;
    };
    // The two rows differ only in the local data state, which makes the first one the presenter.
    for (const Row& row : {Row{"presenter", 2, {kLocal, 602, kRemote}}, Row{"attendee", 0, {kRemote, 602, kLocal}}})
    {
        SCOPED_TRACE(row.who);
        SetLocalRight(2, row.dataState);
        SetRoom(16);
        AddRemote(602);
        MakeArea(300, 300, 4);
        Place({kRemote, 602, kLocal});
        // The change is made on a copy, so the window's state keeps the old mode until the new
        // state has been applied to the area.
        auto state = std::make_shared<RoomWndStateObj>();
        state->copy(window.state);
        state->layoutMode = 1;
        state->splitArea->userData = 0;
        window.meetingRoomWndStateChanged(state);
        // For the presenter this is a swap, unlike makeUserVideoToFirst: 601 goes to the tile the
        // own video left, and 602 does not shift. An attendee's order stays as it was.
        EXPECT_EQ(Users(3), row.users);
        area.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(AreaPlacementTest, TheLocalVideoRestartsWithItsInformationFlagAndNamesFollowTheRecord)
{
    SetRoom(16);
    MakeArea(300, 300, 4);
    Place({kLocal, kRemote});
    // The figures are hidden by default, so showing them first makes it visible whether the
    // restart keeps the flag.
    Tile(0).setHiddenVideoInfo(false);
    const quint32 render = Tile(0).userRenderID();
    area->resetLocalVideoItem();
    // State 1 is loading: nothing here completes the restarted video as Place does.
    EXPECT_EQ(Tile(0).state(), 1) << "restarted";
    EXPECT_NE(Tile(0).userRenderID(), render);
    EXPECT_FALSE(Tile(0).isHideVideoInfo());
    EXPECT_EQ(Tile(1).state(), 2) << "remote videos untouched";

    // Starts from the stored record, so the name is the only thing that differs in the update.
    auto record = std::make_shared<RoomUserInfoObj>();
    ASSERT_TRUE(meeting::MeetingUserMgr()->getUser(kRemote, record));
    record->strNickName = QStringLiteral("Renamed");
    area->OnUserUpdateInfo(record);
    EXPECT_EQ(Tile(1).lab_UserName()->text(), QStringLiteral("Renamed [1]")) << "two cameras: numbered from 1";

    // A camera switched on again restarts the tile that still shows it.
    Tile(1).stopVideo();
    // Clears the received flag so that the check after the callback proves reception was started
    // again.
    SetReceived(kRemote, 0, false);
    EXPECT_TRUE(area->onUserVideoState(kRemote, 2, 0));
    EXPECT_EQ(Tile(1).state(), 1);
    EXPECT_TRUE(Received(kRemote, 0));
    EXPECT_FALSE(area->onUserVideoState(777, 2, 0)) << "not in the user list";
    EXPECT_FALSE(area->onUserVideoState(kRemote, 2, 5)) << "no such camera";
}

} // namespace
} // namespace areatest
