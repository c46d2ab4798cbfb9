/*
 * Lets the user pick a room and leads on to the start-up window or back to login. LoadRoomList
 * collects the core's rooms in m_dataRoomList, which the table model reads directly, while
 * m_rowViews holds, index for index, how each row is drawn. The list and the message area share
 * one place, and showCustomView shows one of them at a time. The enter button, a double click and
 * a lone top-node room all pass through enterRow. The adaptor made by initAction drives the core,
 * so initAction has to come before StartSelectRoom.
 */
#include "shell/rooms/TQWndSelectRoomCtrl.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "platform/ui/PictureStore.h"
#include "shell/EntryWindowKit.h"
#include "shell/TQCommonString.h"
#include "shell/login/TQWndLoginCtrl.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"
#include "shell/start/TQMainMenuController.h"
#include "uikit/buttons/DefaultButton.h"
#include "uikit/lists/TQTableView.h"
#include "uikit/windows/TQLoading.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int kSelectRoomWidth = 480;
constexpr int kSelectRoomHeight = 420;
constexpr int kSelectRoomBannerHeight = 60;
const QRect kListFrame(20, 100, 440, 250);

using shell::Place;

// Runs the handler on the desktop's close of the window (the close is allowed) and on a double
// click in the table's rows area.
class EventHook final : public QObject
{
public:
    EventHook(QObject* parent, QEvent::Type type, std::function<void(QEvent*)> handler)
        : QObject(parent), m_type(type), m_handler(std::move(handler))
    {
    }

protected:
    // A close made by code is not spontaneous and skips the handler, so the close() calls in this
    // class do not run onCancel again. The double click is swallowed and the table never handles
    // it; the close event goes on to the window.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == m_type && (m_type != QEvent::Close || event->spontaneous()))
        {
            m_handler(event);
            return m_type == QEvent::MouseButtonDblClick;
        }
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void(QEvent*)> m_handler;
};

} // namespace

// The table's data source: the window's rooms, two columns.
class TQWndSelectRoomCtrl::RoomModel final : public QAbstractTableModel
{
public:
    explicit RoomModel(TQWndSelectRoomCtrl& owner) : QAbstractTableModel(&owner), m_owner(owner) {}

    // The rows live in the owner, so an empty reset is enough to make the view read everything
    // again. It also drops the table's selection, without a selectionChanged signal.
    void Reload()
    {
        beginResetModel();
        endResetModel();
    }
    // Not a plain getter: numberOfRows may bring the list into view during a reload.
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : m_owner.numberOfRows();
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The owner changes its list before it resets the model, so the view can still ask for a
        // row that is already gone.
        if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= m_owner.m_dataRoomList.size())
            return {};
        const RoomInfoObj& room = *m_owner.m_dataRoomList[index.row()];
        if (index.column() == 0)
            return room.strRoomName;
        // A room with 3 of 20 users reads "3/20".
        return QStringLiteral("%1/%2").arg(room.dwCurUserCount).arg(room.dwMaxUserCount);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::UserRole)
            return {};
        return section == 0 ? QStringLiteral("RoomName") : QStringLiteral("UserCountInfo");
    }

private:
    TQWndSelectRoomCtrl& m_owner;
};

TQWndSelectRoomCtrl& TQWndSelectRoomCtrl::instance()
{
    return ProcessWindow<TQWndSelectRoomCtrl>::instance();
}

TQWndSelectRoomCtrl* TQWndSelectRoomCtrl::existing()
{
    return ProcessWindow<TQWndSelectRoomCtrl>::existing();
}

TQWndSelectRoomCtrl::TQWndSelectRoomCtrl() = default;
TQWndSelectRoomCtrl::~TQWndSelectRoomCtrl() = default;

QWidget* TQWndSelectRoomCtrl::loadWindow()
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("TQWndSelectRoom"));
    window->setFixedSize(kSelectRoomWidth, kSelectRoomHeight);
    if (TQMainMenuController* menu = TQMainMenuController::instance())
        menu->AttachMenuBar(window, TQMainMenuController::MenuBarKind::BeforeMeeting);
    m_imgTitlebar = Place<QLabel>(window, "img_Titlebar", {0, 0, kSelectRoomWidth, kSelectRoomBannerHeight});
    m_imgTitlebar->setScaledContents(true);
    m_labSelectRoom = Place<QLabel>(window, "lab_SelectRoom", {20, 70, kSelectRoomWidth - 40, 24});

    m_viewRoomList = new QWidget(window);
    m_viewRoomList->setObjectName(QStringLiteral("view_RoomList"));
    m_tableView = Place<TQTableView>(m_viewRoomList, "tableView_RoomList", {0, 0, kListFrame.width(), kListFrame.height()});
    m_model = new RoomModel(*this);
    // Has to precede the header and selection calls below: the sections come from the model's
    // columns, and setModel gives the view a new selection model, which the connection further
    // down must use.
    m_tableView->setModel(m_model);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setShowGrid(false);
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->hide();
    // The name column takes what the user count leaves, about 350 of the 440 pixels.
    m_tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tableView->horizontalHeader()->resizeSection(1, 90);
    m_tableView->setItemDelegate(new TQRoomListCellDrawer([this](int row) { return rowView(row); }, m_tableView));

    m_btnCancel = Place<QPushButton>(window, "btn_Cancel", {kSelectRoomWidth - 240, kSelectRoomHeight - 50, 100, 30});
    m_btnCancel->setAutoDefault(false);
    m_btnEnter = Place<QPushButton>(window, "btn_Enter", {kSelectRoomWidth - 120, kSelectRoomHeight - 50, 100, 30});
    // The layout binds the close button to nothing; it stays out of sight.
    m_btnClosed = Place<QPushButton>(window, "btn_Closed", {20, kSelectRoomHeight - 50, 100, 30});
    m_btnClosed->hide();

    m_viewMsg = new QWidget(window);
    m_viewMsg->setObjectName(QStringLiteral("view_Msg"));
    m_viewMsg->resize(kListFrame.size());
    m_viewMsgArea = Place<QWidget>(m_viewMsg, "view_MsgArea", {0, kListFrame.height() / 2 - 24, 48, 48});
    m_imgMsg = Place<QLabel>(m_viewMsgArea, "img_Msg", {0, 0, 48, 48});
    m_imgMsg->setScaledContents(true);
    m_loadMsg = Place<TQLoading>(m_viewMsgArea, "load_Msg", {0, 0, 48, 48});
    m_labMsg = Place<QLabel>(m_viewMsgArea, "lab_Msg", {56, 0, 10, 48});
    m_labMsg->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);

    QObject::connect(m_btnEnter, &QPushButton::clicked, this, [this] { onEnterRoom(); });
    QObject::connect(m_btnCancel, &QPushButton::clicked, this, [this] { onCancel(); });
    QObject::connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] { syncRowViewsWithSelection(); });
    // The filter sits on the viewport because indexAt expects viewport coordinates. A double click
    // below the last row gives row -1, which enterRow answers with a message.
    m_tableView->viewport()->installEventFilter(new EventHook(this, QEvent::MouseButtonDblClick, [this](QEvent* event) {
        onDoubleClickRow(m_tableView->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row());
    }));
    window->installEventFilter(new EventHook(this, QEvent::Close, [this](QEvent*) { onCancel(); }));
    return window;
}

void TQWndSelectRoomCtrl::windowDidLoad()
{
    m_imgTitlebar->setPixmap(platform::ui::PictureStore::Default().Picture(QStringLiteral("img-selectroom-titlebar")));
    m_dataRoomList.clear();
    m_viewRoomList->setGeometry(kListFrame);
    // The message area covers the same rectangle as the list, so switching between them moves
    // nothing else.
    m_viewMsg->move(kListFrame.topLeft());
    uikit::SetDefaultButton(*window(), *m_btnEnter);
}

void TQWndSelectRoomCtrl::languageChanged()
{
    window()->setWindowTitle(CommonText("selectRoomWnd_Title"));
    m_labSelectRoom->setText(CommonText("selectRoomWnd_lab_SelectRoom"));
    m_btnCancel->setText(CommonText("selectRoomWnd_btn_Cancel"));
    m_btnEnter->setText(CommonText("selectRoomWnd_btn_Enter"));
    m_btnClosed->setText(CommonText("selectRoomWnd_btn_Closed"));
    m_labMsg->setText(CommonText("selectRoomWnd_lab_Msg"));
    // The label's width depends on its text, so the area is fitted again after each change of
    // language.
    layoutMsgArea();
}

// Centres picture and text as one block. With a label 120 wide the block is 48 + 120 + 8 = 176,
// and in the 440 wide message view it starts at (440 - 176) / 2 = 132. The 8 is the gap between
// the picture's right edge and the label at 56.
void TQWndSelectRoomCtrl::layoutMsgArea()
{
    m_labMsg->resize(m_labMsg->sizeHint().width(), m_labMsg->height());
    const int width = m_imgMsg->width() + m_labMsg->width() + 8;
    QRect area = m_viewMsgArea->geometry();
    // setX moves just the left edge and so changes the width; the width must be set after it.
    area.setX((m_viewMsg->width() - width) / 2);
    area.setWidth(width);
    m_viewMsgArea->setGeometry(area);
}

// Each showing starts from an empty list and the requesting message. The reload passes false,
// because with true the empty table would switch to the message that there is no room.
void TQWndSelectRoomCtrl::onAfterShowWindow()
{
    m_dataRoomList.clear();
    showCustomView(true, true);
    reloadTable(false);
}

void TQWndSelectRoomCtrl::initAction()
{
    // An adaptor from an earlier visit is kept and pointed at this window again.
    if (m_selectRoomActionAdaptor)
        m_selectRoomActionAdaptor->setUICallback(this);
    else
        m_selectRoomActionAdaptor = std::make_unique<SelectRoomStateAdaptor>(this);
}

void TQWndSelectRoomCtrl::StartSelectRoom()
{
    if (m_selectRoomActionAdaptor)
        m_selectRoomActionAdaptor->StartSelectRoom();
}

// Ends the selection without opening another window, unlike backToLogin.
void TQWndSelectRoomCtrl::quitSelectRoom()
{
    if (m_selectRoomActionAdaptor)
        m_selectRoomActionAdaptor->CancelSelectRoom();
    close();
}

// The common way back for Cancel, the desktop's close and a confirmed error. The login window gets
// its adaptors before it is shown, since they may have been released in the meantime.
void TQWndSelectRoomCtrl::backToLogin()
{
    close();
    if (m_selectRoomActionAdaptor)
        m_selectRoomActionAdaptor->CancelSelectRoom();
    TQWndLoginCtrl& login = TQWndLoginCtrl::instance();
    login.initAction();
    login.showTQWindow();
}

void TQWndSelectRoomCtrl::onCancel()
{
    backToLogin();
}

// bReqRoomList counts only while the message is shown: true gives the running loader, false the
// picture and the text that no room exists.
void TQWndSelectRoomCtrl::showCustomView(bool showMsg, bool bReqRoomList)
{
    // Called for its effect, not its result: the widgets below exist only once loadWindow has run.
    window();
    m_viewRoomList->setVisible(!showMsg);
    m_viewMsg->setVisible(showMsg);
    if (!showMsg)
        return;
    if (bReqRoomList)
    {
        m_loadMsg->show();
        m_loadMsg->startLoading();
        m_imgMsg->hide();
        m_labMsg->setText(CommonText("selectRoomWnd_msg_requestRoomList"));
    }
    else
    {
        m_loadMsg->stopLoading();
        m_loadMsg->hide();
        m_imgMsg->show();
        m_labMsg->setText(CommonText("selectRoomWnd_msg_notHaveRoom"));
    }
    // The message is longer than the caption the area was fitted to.
    layoutMsgArea();
}

// Adds to the rooms already held, skipping null entries, and sorts the whole list with the fullest
// rooms first. The sort is stable: counts of 2, 7 and 2 become 7, 2, 2 with the two equal rooms in
// their order of arrival. An empty delivery shows the no-room message only if nothing was held
// before.
void TQWndSelectRoomCtrl::LoadRoomList(const QList<std::shared_ptr<RoomInfoObj>>& rooms)
{
    if (!rooms.isEmpty())
    {
        for (const std::shared_ptr<RoomInfoObj>& room : rooms)
        {
            if (room)
                m_dataRoomList.push_back(room);
        }
        std::stable_sort(m_dataRoomList.begin(), m_dataRoomList.end(),
                         [](const auto& a, const auto& b) { return a->dwCurUserCount > b->dwCurUserCount; });
    }
    if (m_dataRoomList.isEmpty())
    {
        showCustomView(true, false);
        return;
    }
    reloadTable(true);
    // Nothing is selected right after the reload, so onEnterRoom takes row 0, the only room.
    if (m_dataRoomList.size() == 1 && m_dataRoomList.front()->bIsTopNode)
        onEnterRoom();
}

void TQWndSelectRoomCtrl::reloadTable(bool showList)
{
    window();
    // Rebuilt before the model reset, so that a repaint finds one view per room. This invalidates
    // the pointers rowView gave out earlier.
    m_rowViews.assign(static_cast<size_t>(m_dataRoomList.size()), TQRoomListRowView());
    for (size_t row = 0; row < m_rowViews.size(); ++row)
        m_rowViews[row].setRowIndex(static_cast<qint64>(row));
    // Set around the reset alone; numberOfRows clears it on first use, and the line after the
    // reset clears it if no count was taken.
    m_showListOnRowCount = showList;
    m_model->Reload();
    m_showListOnRowCount = false;
    // The first room is drawn selected; the table's selection stays as it is.
    if (!m_rowViews.empty())
        m_rowViews.front().setSelected(true);
    m_tableView->viewport()->update();
}

int TQWndSelectRoomCtrl::numberOfRows()
{
    // Qt asks for the row count whenever it lays out or paints; only the count a reload asks
    // for brings the list out, or the empty table would replace the requesting message.
    if (m_showListOnRowCount && m_viewRoomList->isHidden())
    {
        // Cleared before the views are switched, since showing the list can make Qt ask for the
        // count again and re-enter this branch.
        m_showListOnRowCount = false;
        showCustomView(m_dataRoomList.isEmpty(), false);
    }
    return static_cast<int>(m_dataRoomList.size());
}

// The pointer is into m_rowViews and holds until the next reloadTable. Null makes the drawer paint
// the row as not selected.
const TQRoomListRowView* TQWndSelectRoomCtrl::rowView(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rowViews.size())
        return nullptr;
    return &m_rowViews[static_cast<size_t>(row)];
}

// From the first change of selection on, the table's own selection decides, and the mark
// reloadTable put on the first row goes. With row 2 of three chosen, the flags become false,
// false, true.
void TQWndSelectRoomCtrl::syncRowViewsWithSelection()
{
    for (TQRoomListRowView& row : m_rowViews)
        row.setSelected(m_tableView->selectionModel()->isRowSelected(static_cast<int>(row.rowIndex()), {}));
    m_tableView->viewport()->update();
}

// Without a selection the first room is entered, the one reloadTable marks. With an empty list row
// 0 is out of range and enterRow shows its message.
void TQWndSelectRoomCtrl::onEnterRoom()
{
    const QModelIndexList selected = m_tableView ? m_tableView->selectionModel()->selectedRows() : QModelIndexList();
    enterRow(selected.isEmpty() ? 0 : selected.front().row());
}

void TQWndSelectRoomCtrl::onDoubleClickRow(int row)
{
    enterRow(row);
}

void TQWndSelectRoomCtrl::enterRow(int row)
{
    if (row < 0 || row >= m_dataRoomList.size())
    {
        showMsg(CommonText("selectRoomWnd_msg_SelectOneRoom"));
        return;
    }
    const RoomInfoObj& room = *m_dataRoomList[row];
    // Recorded before the start-up window is opened, because the calls made there carry no room of
    // their own.
    if (ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance())
        container->setCurrentRoomInfo(room.dwRoomID, room.strRoomNodeID);
    onEnterStartupRoom();
}

// Closes this window and reports the choice to the core before the start-up window takes over.
// That window needs initAction first, or it may have no adaptor to start the meeting room with.
void TQWndSelectRoomCtrl::onEnterStartupRoom()
{
    close();
    if (m_selectRoomActionAdaptor)
        m_selectRoomActionAdaptor->SelectedRoom();
    TQWndStartupRoomCtrl& startup = TQWndStartupRoomCtrl::instance();
    startup.initAction();
    // The start-up window is a single instance, so a reconnect mode left from an earlier use is
    // switched off here.
    startup.setIsReconnectModel(false);
    startup.showTQWindow();
    if (StartUpRoomStateAdaptor* adaptor = startup.startupRoomActionAdaptor())
        adaptor->StartupMeetingRoomWhenUserSelectedRoom();
}

void TQWndSelectRoomCtrl::OnActionResult(qint64 result)
{
    showErrorByErrorCode(false, result);
}

void TQWndSelectRoomCtrl::OnSessionClosed()
{
    // Uses a custom code, whereas OnActionResult passes on the core's own result.
    showErrorByErrorCode(true, 1);
}

void TQWndSelectRoomCtrl::showMsg(const QString& text)
{
    shell::ShowOkSheet(text, window());
}

void TQWndSelectRoomCtrl::showErrorByErrorCode(bool custom, qint64 errorCode)
{
    // The sheet is answered later, when this window may already be destroyed; the guarded pointer
    // then turns null and the answer is dropped.
    QPointer<TQWndSelectRoomCtrl> self(this);
    shell::ShowOkSheet(TQCommonString::getErrorMsgStringByErrorCode(custom, errorCode), window(), [self](int code) {
        if (self && code == platform::ui::Alert::kFirstButtonReturn)
            self->backToLogin();
    });
}
