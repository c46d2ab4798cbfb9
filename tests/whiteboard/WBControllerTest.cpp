// The whiteboard controller between the data area and a core without a server: the five-board
// limit, the new boards' titles and selection, the access mode from the local user's rights,
// the palette when the last board goes, and a received document's page pictures.
#include "WBControllerFixture.h"

#include "confproto/FileMPDefs.h"
#include "platform/ui/NotificationCenter.h"

#include <QComboBox>
#include <QPushButton>

namespace {

using namespace wbtest;

TEST_F(ControllerTest, AtMostFiveBoardsAndARefusalReachesNoCore)
{
    // Four boards leave room for one more. newWB only asks the core for a board, and the board
    // itself comes with the init event, so Init(5) has to supply it here.
    for (uint32_t id = 1; id <= 4; ++id)
        Init(id);
    EXPECT_EQ(ctrl->newWB(), std::nullopt);
    EXPECT_EQ(core.Requests("Open1").size(), 1);
    Init(5);
    core.Forget();

    // Read before the refused call, to show that a refusal returns the tip's text and leaves
    // wbIndex as it was.
    const qint64 index = ctrl->wbIndex();
    EXPECT_EQ(ctrl->newWB(), std::optional<QString>(CommonText("Tips_whiteBoardCount")));
    EXPECT_EQ(ctrl->wbIndex(), index);
    EXPECT_TRUE(core.Requests().isEmpty());
    EXPECT_EQ(ctrl->boardIDs(), (QList<quint32>{1, 2, 3, 4, 5}));
}

TEST_F(ControllerTest, NewBoardsAreTitledOneThenTwoAndOnlyOnesOwnIsSelected)
{
    const QString title = CommonText("meetingDataArea_TabBarItem_WhiteBoard");
    // A board another participant opened gets a tab but is neither activated nor selected.
    Init(30, "Theirs", {{}});
    // The fixture records each added tab as id, name and document type, so board 30 reads "30
    // Theirs 1".
    EXPECT_EQ(added, QStringList{"30 Theirs 1"});
    EXPECT_TRUE(activated.isEmpty());
    EXPECT_TRUE(core.Requests("SetActive").isEmpty());

    EXPECT_EQ(ctrl->newWB(), std::nullopt);
    EXPECT_EQ(core.Requests("Open1"), QStringList{QStringLiteral("Open1 %1 0 0 0").arg(title + "1")});
    // The core hands back the very title that was asked for. This board is made active in the core
    // and in the data area, which board 30 above was not.
    Init(31, (title + "1").toUtf8().constData());
    EXPECT_EQ(core.Requests("SetActive"), QStringList{"SetActive 31 1"});
    EXPECT_EQ(activated, QList<quint32>{31});

    ctrl->closeWB(31);
    Pump();
    EXPECT_EQ(closed, QList<quint32>{31});
    EXPECT_EQ(core.Requests("Close"), QStringList{"Close 31"});
    core.Forget();
    // The number is not reused: board 1 of one's own has gone, yet the next title ends in 2.
    ctrl->newWB();
    EXPECT_EQ(core.Requests("Open1"), QStringList{QStringLiteral("Open1 %1 0 0 0").arg(title + "2")});
}

TEST_F(ControllerTest, AccessModeFollowsTheLocalUsersRights)
{
    Init(1);
    // A bDataState of 2 gives the full mode even with a bWBMarkState of 0. In the other rows a
    // bUserRight of 1 gives a mode 4 higher than a right of 3 does: 5 against 1 with mark state 2,
    // and 4 against 0 without it.
    const struct Row
    {
        quint8 dataState, markState, right;
        quint32 mode;
        bool mark, background;
    } rows[] = {
        {2, 0, 1, 65535, true, true},
        {0, 2, 3, 1, true, false},
        {0, 2, 1, 5, true, false},
        {0, 0, 1, 4, false, false},
        {0, 0, 3, 0, false, false},
    };
    for (const Row& row : rows)
    {
        localUser->bDataState = row.dataState;
        localUser->bWBMarkState = row.markState;
        localUser->bUserRight = row.right;
        // The tool is put back to 3 for each row, so a 0 found below comes from this row's update
        // and not from the row before. The core's record is cleared after it, so exactly one
        // SetAccessMode can be expected.
        palette->setObjectType(3);
        core.Forget();
        ctrl->updateWBAccessMode();
        Pump();
        const QString what = QStringLiteral("data %1 mark %2 right %3").arg(row.dataState).arg(row.markState).arg(row.right);
        EXPECT_EQ(core.Requests("SetAccessMode"), QStringList{QStringLiteral("SetAccessMode %1").arg(row.mode)})
            << what.toStdString();
        EXPECT_EQ(ctrl->item(1)->Btn_Mark()->isEnabled(), row.mark) << what.toStdString();
        EXPECT_EQ(ctrl->item(1)->popBtn_BackgroundColor()->isEnabled(), row.background) << what.toStdString();
        // Without the right to mark, the palette must drop its tool; the rows that may mark make
        // no claim about the tool.
        if (!row.mark)
        {
            EXPECT_EQ(palette->objectType(), 0) << what.toStdString();
        }
    }
}

TEST_F(ControllerTest, MarkStateOfTheLocalUserOnlyUpdatesTheModeAndAZeroIsAnnounced)
{
    // Declared before the observation whose handler counts in it, so it outlives that observation.
    int announced = 0;
    const platform::ui::Observation watch = platform::ui::NotificationCenter::Default().Observe(
        QStringLiteral("UserDataStateChange"), nullptr, [&](const platform::ui::Notification&) { ++announced; });
    // The fixture's local user is 7. User 8 is somebody else, so neither a mode request nor an
    // announcement may follow.
    ctrl->OnUserWBMarkState(8, 0);
    Pump();
    EXPECT_TRUE(core.Requests("SetAccessMode").isEmpty());
    EXPECT_EQ(announced, 0);

    ctrl->OnUserWBMarkState(7, 0);
    Pump();
    EXPECT_EQ(core.Requests("SetAccessMode").size(), 1);
    EXPECT_EQ(announced, 1);
}

TEST_F(ControllerTest, ThePaletteHidesWithNoToolWhenTheLastBoardCloses)
{
    // The controller reads the rights through getLocalUser, which copies this object, so the mark
    // state is set before the first board is made.
    localUser->bWBMarkState = 2;
    Init(1);
    Init(2);
    // The user may annotate and a board is shown: the palette is up, with the last tool.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette->window()));
    EXPECT_EQ(palette->objectType(), 3);
    // A tool other than the 3 found above, so that its return at the end proves it was remembered
    // and not merely the starting tool.
    palette->setObjectType(5);

    ctrl->closeWB(1);
    Pump();
    EXPECT_TRUE(palette->window()->isVisible());
    EXPECT_EQ(palette->objectType(), 5);

    // With the last board gone the palette's tool reads 0 and the height is 0, though the tool 5
    // is still kept for later.
    ctrl->closeWB(2);
    Pump();
    EXPECT_FALSE(palette->window()->isVisible());
    EXPECT_EQ(palette->objectType(), 0);
    EXPECT_EQ(closed, (QList<quint32>{1, 2}));
    EXPECT_EQ(ctrl->getWBHeight(), 0);

    // The user left it open: it comes back with the tool it had once a board is there again.
    Init(3);
    EXPECT_TRUE(palette->window()->isVisible());
    EXPECT_EQ(palette->objectType(), 5);
}

TEST_F(ControllerTest, AReceivedDocumentsPagesLieBeneathTheShapesOfPagesOneToThree)
{
    Init(4, "Doc", {{11}, {12, 13}, {14}});
    EXPECT_GT(ctrl->getWBHeight(), 0);
    const GUID doc{0xAA, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // The core counts the pictures from 0 and the board its pages from 1, so index 2 ends up on
    // page 3. Each picture dies at the end of its pass, before Pump runs, so nothing shown later
    // may depend on the record itself.
    for (uint32_t index = 0; index < 3; ++index)
    {
        mw::WBPictureGraphics picture;
        picture.m_file_name = "page.png";
        core.notify->OnRecvSubFileComplete(4, &doc, index, &picture);
    }
    core.notify->OnRecvFileComplete(4, &doc);
    Pump();
    const auto& model = *ctrl->item(4)->model();
    // Ids marks a picture with "pic" before its id, here 0. Being first in the list puts it
    // beneath the shapes.
    EXPECT_EQ(Ids(model.pageList(1)), (QStringList{"pic0", "11"}));
    EXPECT_EQ(Ids(model.pageList(2)), (QStringList{"pic0", "12", "13"}));
    EXPECT_EQ(Ids(model.pageList(3)), (QStringList{"pic0", "14"}));
    EXPECT_EQ(Ids(ctrl->item(4)->containerView()->view_Page()->pageObjs()), (QStringList{"pic0", "11"}));
}

// A picture the disk could not take whole is not shown: no page picture arrives, and the board
// says why above its pages; another board's failure says nothing here.
TEST_F(ControllerTest, ADownloadThatFailedIsNotShownAndTheBoardSaysWhy)
{
    Init(4, "Doc", {{11}});
    Init(5);
    const GUID doc{0xAA, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_TRUE(ctrl->item(4)->notice().isEmpty());
    core.notify->OnRecvFileFailed(4, &doc, FILEMP_ERROR_WRITE);
    core.notify->OnRecvFileFailed(9, &doc, FILEMP_ERROR_WRITE); // no such board
    Pump();
    EXPECT_EQ(ctrl->item(4)->notice(), CommonText("meetingDataArea_WB_FileNotSaved"));
    EXPECT_TRUE(ctrl->item(5)->notice().isEmpty());
    EXPECT_EQ(Ids(ctrl->item(4)->model()->pageList(1)), QStringList{"11"}) << "no picture of the file";

    // The text follows the error code: a write error said "not saved" on board 4, a closed session
    // says "not received" on board 5.
    core.notify->OnRecvFileFailed(5, &doc, FILEMP_ERROR_SESSION_CLOSED);
    Pump();
    EXPECT_EQ(ctrl->item(5)->notice(), CommonText("meetingDataArea_WB_FileNotReceived"));
}

TEST_F(ControllerTest, EventsRouteByBoardAndLocalEditsReachTheCore)
{
    Init(1);
    Init(2);
    mw::WBRectGraphics rect;
    rect.m_id = 500;
    core.notify->OnAddWBObject(2, 1, &rect);
    core.notify->OnAddWBObject(9, 1, &rect); // no such board
    core.notify->OnSetWBBkColor(2, 3, 0);
    Pump();
    EXPECT_TRUE(ctrl->item(1)->model()->pageList(1).isEmpty());
    EXPECT_EQ(Ids(ctrl->item(2)->containerView()->view_Page()->pageObjs()), QStringList{"500"});
    // The box's data is one above the index the core sent: 3 is shown as 4.
    EXPECT_EQ(ctrl->item(2)->popBtn_BackgroundColor()->currentData().toLongLong(), 4);

    const GUID doc{};
    // No Pump before the check: the upload is requested inside the call itself, on the calling
    // thread.
    core.notify->OnCanSendFile(2, &doc);
    EXPECT_EQ(core.Requests("UploadDocument"), QStringList{"UploadDocument 2 0"});

    core.Forget();
    ctrl->setWBScale(2, -2);
    ctrl->setWBColor(2, 5);
    ctrl->setWBCurPage(2, 3);
    EXPECT_EQ(core.Requests(), (QStringList{"SetCurZoom 2 -2", "SetBkColorIndex 2 5", "SetCurPage 2 3"}));

    // The second close finds no board, so the tab is closed once only.
    core.notify->OnCloseWB(2);
    core.notify->OnCloseWB(2);
    Pump();
    EXPECT_EQ(closed, QList<quint32>{2});
    EXPECT_EQ(ctrl->boardIDs(), QList<quint32>{1});
}

TEST_F(ControllerTest, EventsBeforeTheTabExistsWaitInTheBoardAndShowWhenItIsMade)
{
    // All of it arrives before the main thread has made the board's item.
    core.notify->OnInitWB(6, State("early", {{}, {}, {}}).get());
    mw::WBRectGraphics rect;
    rect.m_id = 61;
    core.notify->OnSetCurPage(6, 2);
    core.notify->OnAddWBObject(6, 2, &rect);
    core.notify->OnSetWBBkColor(6, 4, 0);
    const mw::WBPoint point{100, 50};
    core.notify->OnSetIndicator(6, &point);
    // The events have been taken in, but the item is made by the main thread's posted work, so
    // there is none until Pump.
    EXPECT_EQ(ctrl->item(6), nullptr);
    Pump();

    ASSERT_NE(ctrl->item(6), nullptr);
    TQViewWhiteBoardItemCtrl& item = *ctrl->item(6);
    EXPECT_EQ(item.nCurPage(), 2);
    EXPECT_EQ(item.popBtn_Page()->currentData().toLongLong(), 2);
    EXPECT_EQ(Ids(item.containerView()->view_Page()->pageObjs()), QStringList{"61"});
    EXPECT_EQ(item.popBtn_BackgroundColor()->currentData().toLongLong(), 5);
}

TEST_F(ControllerTest, ClosingAllBoardsRemovesEveryTabInOrder)
{
    Init(1);
    Init(2);
    core.notify->OnCloseAllWB();
    // Checked before Pump: the list of boards empties at once, while the tabs are removed later by
    // the main thread.
    EXPECT_TRUE(ctrl->boardIDs().isEmpty());
    Pump();
    EXPECT_EQ(closed, (QList<quint32>{1, 2}));
    EXPECT_EQ(ctrl->item(1), nullptr);
}

TEST_F(ControllerTest, DestroyEndsTheCoreBeforeItsReceiverGoes)
{
    Init(1);
    ctrl->destroy();
    EXPECT_EQ(core.Requests("Destroy").size(), 1);
    EXPECT_EQ(MultiWBOperateAdaptor::NotifyAdaptor(), nullptr);
    // After destroy, newWB still returns no text, yet no request goes out. An empty result
    // therefore means "not refused", not "a board was asked for".
    EXPECT_EQ(ctrl->newWB(), std::nullopt);
    EXPECT_TRUE(core.Requests("Open1").isEmpty());
}

} // namespace
