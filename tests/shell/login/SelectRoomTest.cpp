// The room selection window after an account login at the login site: the room list the front
// server sends, sorted and appended, the message panel, entering a room (the front server sees
// the room login of the room chosen), the select-one-room hint, errors leading back to login and
// how the rows are drawn.
#include "LoginTestEnv.h"

#include "DesktopClose.h"
#include "UiTestImages.h"

#include "shell/TQCommonString.h"
#include "shell/rooms/TQWndSelectRoomCtrl.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"
#include "uikit/lists/TQTableView.h"
#include "uikit/windows/TQLoading.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <cstdlib>

namespace logintest {
namespace {

using testbed::conf::TestRoom;

// Makes a list entry to hand to LoadRoomList() directly, without the front server. The current
// user count decides its place in the list: Room(21, "Crowded", 15) has 15 of 20 users and sorts
// above a room with 9.
std::shared_ptr<RoomInfoObj> Room(quint64 id, const char* name, quint64 current, quint64 max = 20)
{
    auto room = std::make_shared<RoomInfoObj>();
    room->dwRoomID = id;
    room->strRoomName = QLatin1String(name);
    room->dwCurUserCount = current;
    room->dwMaxUserCount = max;
    room->strRoomNodeID = QStringLiteral("room-node-1");
    return room;
}

// Presses OK on the newest sheet of the room selection window.
bool PressSelectSheet()
{
    // PressSheetButton() searches below the login window only, so the boxes of this window need a
    // search of their own.
    std::vector<QMessageBox*> sheets = OpenSheets(TQWndSelectRoomCtrl::instance().window());
    if (sheets.empty())
        return false;
    for (QAbstractButton* button : sheets.back()->buttons())
    {
        // The button is matched by its return code, which does not depend on the language of its
        // text.
        if (button->property("kesAlertCode").toInt() == platform::ui::Alert::kFirstButtonReturn)
        {
            button->click();
            // Lets the reactions to the click run, so that a test can check the windows straight
            // after this call without waiting.
            QCoreApplication::processEvents();
            return true;
        }
    }
    return false;
}


// Reaches the room selection through a real account login and then checks two sides: what the
// window shows, through select, and what the front server was asked, through site.Log().
class SelectRoomTest : public LoginFlowTest
{
protected:
    // Boxes and a running start-up are dealt with before the base class stops the login site. The
    // adaptor is tested for null because a test need not have started a room.
    void TearDown() override
    {
        CloseSelectSheets();
        if (StartUpRoomStateAdaptor* startup = TQWndStartupRoomCtrl::instance().startupRoomActionAdaptor())
            startup->CancelStartup();
        QCoreApplication::processEvents();
        LoginFlowTest::TearDown();
    }

    // Logs in as "demo" with the front server listing these rooms (isTopNode as the front says)
    // and waits until the list has arrived.
    void LoginWithRooms(const std::vector<TestRoom>& rooms, int isTopNode = 0)
    {
        testbed::conf::FrontBehaviour front;
        // The behaviour is handed to the site as a whole, so the account given in
        // LoginFlowTest::SetUp() has to be named again.
        front.accounts["demo"] = {"demo", 7, "node-7"};
        front.rooms = rooms;
        front.isTopNode = isTopNode;
        site.SetFront(front);
        EntranceNamesBackEnd();
        AccountLogin("demo", "demo");
        // This shows only that the list was asked for; the wait after it is for the answer to
        // reach the window.
        ASSERT_TRUE(RunUntil([&] { return site.Log().roomListRequests > 0; }));
        // The list's answer is in once the list or the no-room picture shows, or a room was
        // entered without the user.
        ASSERT_TRUE(RunUntil([&] {
            // A single room of the top node is entered at once and the selection window goes, so
            // the two visibility checks might never be met. The logged room login ends the wait in
            // that case.
            return select.view_RoomList()->isVisible() || select.img_Msg()->isVisible() ||
                   !site.Log().roomLogins.empty();
        }));
    }
    // Reads the window's data, not the table, so tests can compare the two and notice when they
    // drift apart.
    QStringList Names() const
    {
        QStringList names;
        for (const auto& room : select.data_RoomList())
            names.push_back(room->strRoomName);
        return names;
    }
    // Column 0 holds the room name and column 1 the users as current/maximum, such as "9/30".
    QString CellText(int row, int column) const
    {
        QAbstractItemModel* model = select.tableView_RoomList()->model();
        return model->data(model->index(row, column)).toString();
    }
    // Empty while no box is open, which makes it the condition tests poll until a message appears.
    QString SelectSheetText() const
    {
        std::vector<QMessageBox*> sheets = OpenSheets(select.window());
        return sheets.empty() ? QString() : sheets.back()->informativeText();
    }
    // Hidden boxes go too; OpenSheets() would leave them behind for the next test, as the window
    // is a singleton.
    void CloseSelectSheets()
    {
        for (QMessageBox* box : select.window()->findChildren<QMessageBox*>())
            delete box;
    }
    // The room logins the front server was asked for, by room id.
    std::vector<uint32_t> RoomLoginIDs()
    {
        std::vector<uint32_t> ids;
        // A request without a room id is listed as 0, so it still counts and makes a comparison
        // with the expected ids fail.
        for (const auto& request : site.Log().roomLogins)
            ids.push_back(request.roomID.value_or(0));
        return ids;
    }

    TQWndSelectRoomCtrl& select = TQWndSelectRoomCtrl::instance();
};

TEST_F(SelectRoomTest, TheListIsSortedByCurrentUsersAndASecondListIsAppended)
{
    // In each entry the fourth value is the maximum and the fifth the current number of users. The
    // rooms are sent with 2, 9 and 5 users and must come out as 9, 5, 2: Busy, Middle, Small.
    LoginWithRooms({{11, 12, "Small", 10, 2, {}, {}}, {12, 12, "Busy", 30, 9, {}, {}}, {13, 12, "Middle", 20, 5, {}, {}}});
    ASSERT_EQ(Names(), (QStringList{"Busy", "Middle", "Small"}));
    EXPECT_TRUE(select.view_RoomList()->isVisible());
    EXPECT_FALSE(select.view_Msg()->isVisible());
    EXPECT_EQ(CellText(0, 0), "Busy");
    EXPECT_EQ(CellText(0, 1), "9/30");
    EXPECT_EQ(CellText(2, 1), "2/10");
    EXPECT_EQ(select.data_RoomList().front()->strRoomNodeID, "room-node-1");
    // A second list joins the first, sorted again; an empty one changes nothing.
    select.LoadRoomList({Room(21, "Crowded", 15), Room(22, "Quiet", 0)});
    select.LoadRoomList({});
    // The five rooms have 15, 9, 5, 2 and 0 users, so the two new ones land at either end and not
    // together after the first three.
    EXPECT_EQ(Names(), (QStringList{"Crowded", "Busy", "Middle", "Small", "Quiet"}));
    // The table's model must have followed the data list, which the check on the names alone would
    // not show.
    EXPECT_EQ(select.tableView_RoomList()->model()->rowCount(), 5);
    // Nothing was entered: several rooms wait for the user.
    EXPECT_TRUE(site.Log().roomLogins.empty());
    EXPECT_TRUE(select.window()->isVisible());
}

TEST_F(SelectRoomTest, AnEmptyListShowsTheNoRoomMessageAndEnterAsksForARoom)
{
    LoginWithRooms({});
    EXPECT_FALSE(select.view_RoomList()->isVisible());
    EXPECT_TRUE(select.view_Msg()->isVisible());
    EXPECT_TRUE(select.img_Msg()->isVisible());
    // The loading indicator shares the message area with the picture; it has to be hidden and also
    // stopped, not just covered.
    EXPECT_FALSE(select.load_Msg()->isVisible());
    EXPECT_FALSE(select.load_Msg()->bAnimating());
    EXPECT_EQ(select.lab_Msg()->text(), Text("selectRoomWnd_msg_notHaveRoom"));
    // The message group stays centred and wide enough for its text.
    const QRect area = select.view_MsgArea()->geometry();
    // One pixel is allowed because QRect::center() rounds down: an area 100 wide at x 150 in a
    // view 400 wide ends at 249, so its centre is 199 while half the width is 200.
    EXPECT_NEAR(area.center().x(), select.view_Msg()->width() / 2, 1);
    EXPECT_GE(select.lab_Msg()->width(), select.lab_Msg()->sizeHint().width());

    // With no row to fall back on, Enter can only show the hint; with rows and no selection it
    // would take the first.
    Click(select.btn_Enter());
    ASSERT_TRUE(RunUntil([&] { return !SelectSheetText().isEmpty(); }));
    EXPECT_EQ(SelectSheetText(), Text("selectRoomWnd_msg_SelectOneRoom"));
    // The hint leaves the window where it is.
    ASSERT_TRUE(PressSelectSheet());
    EXPECT_TRUE(select.window()->isVisible());
    EXPECT_FALSE(login.window()->isVisible());
}

// Two things together cause the immediate entry: a list of exactly one room, and the front server
// saying it is the top node. The next test changes only the second.
TEST_F(SelectRoomTest, ASingleTopNodeRoomIsEnteredAtOnce)
{
    LoginWithRooms({{101, 12, "Weekly", 20, 1, {}, {}}}, 1);
    ASSERT_TRUE(RunUntil([&] { return !site.Log().roomLogins.empty(); }));
    // Comparing the whole list also proves that the room was asked for once and not twice.
    EXPECT_EQ(RoomLoginIDs(), (std::vector<uint32_t>{101}));
    EXPECT_EQ(site.Log().roomLogins[0].roomNodeID, "room-node-1");
    EXPECT_FALSE(select.window()->isVisible());
    TQWndStartupRoomCtrl& startup = TQWndStartupRoomCtrl::instance();
    EXPECT_TRUE(startup.window()->isVisible());
    // The start-up window is also used to reconnect; an entry from the room selection has to show
    // it in its normal mode.
    EXPECT_FALSE(startup.isReconnectModel());
}

TEST_F(SelectRoomTest, ASingleRoomBelowTheTopNodeWaitsForTheUser)
{
    LoginWithRooms({{101, 12, "Weekly", 20, 1, {}, {}}}, 0);
    EXPECT_EQ(Names(), QStringList{"Weekly"});
    // An entry that was merely queued gets its chance to run here, so the checks that nothing was
    // entered mean something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(select.window()->isVisible());
    EXPECT_TRUE(site.Log().roomLogins.empty());
    EXPECT_FALSE(TQWndStartupRoomCtrl::instance().window()->isVisible());
}

TEST_F(SelectRoomTest, ADoubleClickBelowTheRowsAsksForARoomAndEnterTakesTheFirst)
{
    LoginWithRooms({{11, 12, "Small", 10, 2, {}, {}}, {12, 12, "Busy", 30, 9, {}, {}}});
    TQTableView* table = select.tableView_RoomList();
    // Ten pixels under the last of the two rows. With rows 30 high, the second starts at 30 and
    // ends at 60, which gives 70.
    const int below = table->rowViewportPosition(1) + table->rowHeight(1) + 10;
    // The point must still lie inside the viewport, or the double click would miss the table and
    // the test would prove nothing about empty space.
    ASSERT_LT(below, table->viewport()->height());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, below));
    ASSERT_TRUE(RunUntil([&] { return !SelectSheetText().isEmpty(); }));
    EXPECT_EQ(SelectSheetText(), Text("selectRoomWnd_msg_SelectOneRoom"));
    ASSERT_TRUE(PressSelectSheet());
    EXPECT_TRUE(site.Log().roomLogins.empty());

    // Nothing is selected: Enter takes the first row, the room with the most users.
    table->clearSelection();
    Click(select.btn_Enter());
    ASSERT_TRUE(RunUntil([&] { return !site.Log().roomLogins.empty(); }));
    // Busy, id 12, has 9 users against 2 and so is the first row, although it was sent second.
    EXPECT_EQ(RoomLoginIDs(), (std::vector<uint32_t>{12}));
    EXPECT_FALSE(select.window()->isVisible());
}

TEST_F(SelectRoomTest, ADoubleClickOnARowEntersThatRoom)
{
    LoginWithRooms({{11, 12, "Small", 10, 2, {}, {}}, {12, 12, "Busy", 30, 9, {}, {}}});
    TQTableView* table = select.tableView_RoomList();
    // Aims at the middle of the second row. Sorting has put Small there, so id 11 is expected even
    // though it came first in the server's list. Item views take mouse events on their viewport,
    // hence the target.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(20, table->rowViewportPosition(1) + table->rowHeight(1) / 2));
    ASSERT_TRUE(RunUntil([&] { return !site.Log().roomLogins.empty(); }));
    EXPECT_EQ(RoomLoginIDs(), (std::vector<uint32_t>{11}));
}

// Sets the front server up by itself, because LoginWithRooms() waits for a list, the no-room
// picture or a room login, and a refused list brings none of them.
TEST_F(SelectRoomTest, OkOnAnErrorGoesBackToLoginAndCancelsTheSelection)
{
    testbed::conf::FrontBehaviour front;
    front.accounts["demo"] = {"demo", 7, "node-7"};
    front.roomList = testbed::conf::Answer::Refuse;
    front.roomListRefuseResult = 30200;
    site.SetFront(front);
    EntranceNamesBackEnd();
    AccountLogin("demo", "demo");
    ASSERT_TRUE(RunUntil([&] { return !SelectSheetText().isEmpty(); }));
    // The expected text is looked up from the refusal's own result code, so the test also shows
    // that the code reached the window unchanged.
    EXPECT_EQ(SelectSheetText(), TQCommonString::getErrorMsgStringByErrorCode(false, 30200));
    ASSERT_TRUE(PressSelectSheet());
    EXPECT_FALSE(select.window()->isVisible());
    EXPECT_TRUE(login.window()->isVisible());
    EXPECT_TRUE(OpenSheets(select.window()).empty());
}

TEST_F(SelectRoomTest, CancelGoesBackToLoginAndLogsOutAtTheFrontServer)
{
    LoginWithRooms({{11, 12, "Small", 10, 2, {}, {}}});
    // Taken before the click, so that a logout logged earlier cannot be mistaken for the one
    // Cancel causes.
    const uint32_t logoutsBefore = site.Log().logouts;
    Click(select.btn_Cancel());
    EXPECT_FALSE(select.window()->isVisible());
    EXPECT_TRUE(login.window()->isVisible());
    // The windows change at once, but the logout has to travel to the server, so only this check
    // waits.
    EXPECT_TRUE(RunUntil([&] { return site.Log().logouts > logoutsBefore; }));
    EXPECT_TRUE(site.Log().roomLogins.empty());
}

TEST_F(SelectRoomTest, ClosingTheWindowFromTheDesktopGoesBackToLogin)
{
    LoginWithRooms({{11, 12, "Small", 10, 2, {}, {}}, {12, 12, "Busy", 30, 9, {}, {}}});
    const uint32_t logoutsBefore = site.Log().logouts;
    // The window must be on screen before the desktop can be asked to close it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(select.window()));
    ASSERT_TRUE(CloseFromDesktop(select.window()));
    // Unlike a click on Cancel, the close request comes from outside the program, so even the
    // change of windows is waited for.
    EXPECT_TRUE(RunUntil([&] { return login.window()->isVisible(); }));
    EXPECT_TRUE(RunUntil([&] { return site.Log().logouts > logoutsBefore; }));
    EXPECT_TRUE(site.Log().roomLogins.empty());
}

// The first row is drawn selected although the table selects nothing: filled edge to edge,
// white text; the other rows keep their two text colours on the table's background.
TEST_F(SelectRoomTest, RowsAreDrawnInTheirColours)
{
    LoginWithRooms({{11, 12, "Small", 10, 2, {}, {}}, {12, 12, "Busy", 30, 9, {}, {}}});
    TQTableView* table = select.tableView_RoomList();
    // With nothing selected, a filled first row can only come from the way the table draws it.
    ASSERT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    QCoreApplication::processEvents();
    const QImage image = table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The image is in device pixels and the table's geometry in logical ones. At a ratio of 2, a
    // cell at (0, 30) of size 200 by 30 covers (0, 60) and 400 by 60 in the image.
    const double ratio = image.devicePixelRatio();
    auto cellRect = [&](int row, int column) {
        const QRect cell(table->columnViewportPosition(column), table->rowViewportPosition(row),
                         table->columnWidth(column), table->rowHeight(row));
        return QRect(cell.topLeft() * ratio, cell.size() * ratio);
    };
    // Collects each colour in the cell. Smoothed letters add many mixed shades, so the tests ask
    // whether an exact colour occurs and not which colours do.
    auto colours = [&](const QRect& rect) {
        QSet<QRgb> seen;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                seen.insert(image.pixel(x, y) & 0xFFFFFF);
        return seen;
    };
    // The mask drops the alpha byte: rgb() gives 0xFF0951D0 here and 0x0951D0 is compared, as with
    // the image's pixels.
    const QRgb fill = QColor(9, 81, 208).rgb() & 0xFFFFFF;
    const QRgb white = 0xFFFFFF;
    const QRect first = cellRect(0, 0);
    // Filled to the very corners: no inset, no rounding.
    EXPECT_EQ(image.pixel(first.topLeft()) & 0xFFFFFF, fill);
    // bottomRight() of a QRect is the last pixel inside it, so this is the corner of the cell
    // itself.
    EXPECT_EQ(image.pixel(cellRect(0, 1).bottomRight()) & 0xFFFFFF, fill);
    EXPECT_TRUE(colours(first).contains(white));
    EXPECT_TRUE(colours(cellRect(0, 1)).contains(white));
    const QSet<QRgb> name = colours(cellRect(1, 0));
    const QSet<QRgb> count = colours(cellRect(1, 1));
    EXPECT_FALSE(name.contains(fill));
    EXPECT_TRUE(name.contains(QColor(58, 69, 84).rgb() & 0xFFFFFF));
    EXPECT_TRUE(count.contains(QColor(107, 126, 157).rgb() & 0xFFFFFF));
    // Selecting the second row moves the fill there.
    table->selectRow(1);
    QCoreApplication::processEvents();
    const QImage after = table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A corner pixel is free of text, so it shows the row's background alone. The fill must have
    // left the first row as well, or two rows would look selected.
    EXPECT_EQ(after.pixel(cellRect(1, 0).topLeft()) & 0xFFFFFF, fill);
    EXPECT_NE(after.pixel(cellRect(0, 0).topLeft()) & 0xFFFFFF, fill);
}

TEST_F(SelectRoomTest, TheRoomListLooksAsStored)
{
    LoginWithRooms({{11, 12, "Small", 10, 2, {}, {}}, {12, 12, "Busy", 30, 9, {}, {}}});
    QCoreApplication::processEvents();
    const QImage shot = uitest::Grab(*select.window());
    EXPECT_TRUE(uitest::MatchesStoredImage(shot, QString::fromLocal8Bit(std::getenv("KES_LOGIN_IMAGES")),
                                           "SelectRoomList"));
    // The picture comparison covers the window as a whole; this loop makes sure that the title
    // label and both buttons have something drawn on them. The pixel at (1, 1) stands for the
    // background, and anything differing from it counts as ink.
    for (QWidget* widget : std::initializer_list<QWidget*>{select.lab_SelectRoom(), select.btn_Enter(), select.btn_Cancel()})
    {
        const QImage part = shot.copy(QRect(widget->mapTo(select.window(), QPoint(0, 0)), widget->size()));
        EXPECT_FALSE(uitest::InkBounds(part, part.pixelColor(1, 1)).isEmpty()) << widget->objectName().toStdString();
    }
    EXPECT_EQ(select.window()->windowTitle(), Text("selectRoomWnd_Title"));
    // No text shown is a key of the table: the title, the labels, the buttons and the cells.
    const QStringList keys = ShippedKeys();
    // An empty key list would let the checks at the end pass without testing anything.
    ASSERT_FALSE(keys.isEmpty());
    QStringList texts{select.window()->windowTitle(), CellText(0, 0), CellText(0, 1)};
    // The search takes in hidden labels too, such as those of the message panel, so their texts
    // are checked although the list is showing.
    for (QLabel* label : select.window()->findChildren<QLabel*>())
        texts << label->text();
    for (QAbstractButton* button : select.window()->findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QString& text : texts)
        EXPECT_FALSE(keys.contains(text)) << text.toStdString();
}

} // namespace
} // namespace logintest
