// The participant list's tabs, lists and rows.
#include "meeting/participants/TQViewMeetingUserCtrl.h"

#include "bridge/UserMgrAdaptor.h"
#include "bridge/media/SpeakerAudioDataCallBack.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/participants/ParticipantCodes.h"
#include "meeting/participants/TQUserTableViewItem.h"
#include "meeting/viewparts/PanelView.h"
#include "meeting/viewparts/StorePictures.h"
#include "shell/TQCommonString.h"
#include "shell/TQLogAdaptor.h"
#include "uikit/buttons/TQImageStateButton.h"
#include "uikit/buttons/TQSwitchButtonItem.h"

#include <QDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Three tabs make the switch 213 wide.
constexpr qint64 kTabWidth = 71;

struct TabStyle
{
    // The stem of the tab's picture names. viewDidLoad adds -normal, -hot and -active to it.
    const char* family;
    const char* toolTipKey;
};

// Keep the order all, active, request: viewDidLoad and languageChanged pick the styles by
// position, and onActive turns the same position into a Tab.
constexpr TabStyle kTabStyles[] = {
    {"img-meetinguser-switch-all", "meetingUserView_tab_meetingUser"},
    {"img-meetinguser-switch-speak", "meetingUserView_tab_activeUser"},
    {"img-meetinguser-switch-request", "meetingUserView_tab_requestUser"},
};

QString CountText(qint64 count)
{
    return QStringLiteral("(%1)").arg(count);
}

// True while a request to speak or for the data right waits. A user whose channel is already open
// still counts if the data request is waiting. The user must not be null; a missing audio channel
// is allowed.
bool AsksSomething(const MeetingUser& user)
{
    return (user->audioChannel && user->audioChannel->bState == kRequested) || user->bDataState == kRequested;
}

bool Speaks(const MeetingUser& user)
{
    return user->audioChannel && user->audioChannel->bState == kOpen;
}

} // namespace

// Gathers what belongs to one tab so that adding, removing and reloading are written once. It owns
// nothing, and Parts makes it afresh for each call.
struct TQViewMeetingUserCtrl::TabParts
{
    TQTableView* table;
    QStandardItemModel* model;
    // Points at the controller's own list, so a change made through it is a change to the tab.
    QList<quint64>* list;
    TQSwitchButtonItem* item;
};

TQViewMeetingUserCtrl::TQViewMeetingUserCtrl(std::unique_ptr<MeetingPanelHost> host, QObject* parent)
    : TQViewController(nullptr, parent), m_host(std::move(host))
{
}

// Deleting a null pointer does nothing, so menus and a window that languageChanged never had made
// need no test.
TQViewMeetingUserCtrl::~TQViewMeetingUserCtrl()
{
    delete m_menuMore;
    delete m_menuMultiVideo;
    delete m_wndUserInfo;
}

QWidget* TQViewMeetingUserCtrl::loadView()
{
    const PanelView made = MakePanelView("TQViewMeetingUser");
    QWidget* panel = made.view;
    QVBoxLayout* column = made.column;
    m_labTitle = made.title;
    m_switchUser = new TQSwitchCtrl(QRectF(0, 0, 3 * kTabWidth, 28), panel);
    m_switchUser->setFixedSize(3 * kTabWidth, 28);
    column->addWidget(m_switchUser);
    // The three tables differ only in their names. A model holds nothing but one column of empty
    // rows; what is seen in a row is a widget that reloadTable lays over the cell.
    for (auto [table, model, name] : {std::tuple{&m_tableAllUser, &m_modelAllUser, "table_AllUser"},
                                      std::tuple{&m_tableActiveUser, &m_modelActiveUser, "table_ActiveUser"},
                                      std::tuple{&m_tableReqUser, &m_modelReqUser, "table_ReqUser"}})
    {
        *table = new TQTableView(panel);
        (*table)->setObjectName(QLatin1String(name));
        *model = new QStandardItemModel(0, 1, *table);
        (*model)->setHorizontalHeaderLabels({QStringLiteral("UserItem")});
        (*table)->setModel(*model);
        (*table)->horizontalHeader()->hide();
        (*table)->verticalHeader()->hide();
        (*table)->verticalHeader()->setDefaultSectionSize(static_cast<int>(TQUserTableViewItem::kRowHeight));
        (*table)->horizontalHeader()->setDefaultSectionSize(static_cast<int>(TQUserTableViewItem::kRowWidth));
        (*table)->setShowGrid(false);
        (*table)->setEditTriggers(QAbstractItemView::NoEditTriggers);
        (*table)->setSelectionMode(QAbstractItemView::SingleSelection);
        TQTableView* shown = *table;
        // Connected after setModel, because that call gives the table a new selection model. The
        // names have to be recoloured by hand as the row widgets do not follow the table's
        // selection colours.
        QObject::connect(shown->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                         [this, shown] { PaintRowNames(shown); });
        // All three tables share the column, and initMeetingUserData and onActive keep one of them
        // showing, which then takes the space left over.
        column->addWidget(*table, 1);
    }
    return panel;
}

void TQViewMeetingUserCtrl::viewDidLoad()
{
    m_speakAudioDataSink = SpeakerAudioDataCallBack::init();
    // Gives the sink this controller. Until this has run, getMediaDataSink returns null.
    m_speakAudioDataSink->setObj_Ui(this);
    QPointer<TQSwitchButtonItem>* items[] = {&m_switchItemAllUser, &m_switchItemActiveUser, &m_switchItemRequestUser};
    for (int i = 0; i < 3; ++i)
    {
        TQSwitchButtonItem* item = m_switchUser->addItem(kTabWidth);
        *items[i] = item;
        // For the first tab this leads to img-meetinguser-switch-all-normal and its two
        // companions.
        const QString family = QLatin1String(kTabStyles[i].family);
        item->setImage(Picture(family + QLatin1String("-normal")), Picture(family + QLatin1String("-hot")),
                       Picture(family + QLatin1String("-active")));
        item->setBTextAbsolutePostion(true);
        item->setTextSize(11);
        item->setTextMarginLeftTop(QPointF(35, 4));
        item->setTextMarginRightBottom(QPointF(0, 3));
        item->setTextColor(QColor(113, 133, 157), QColor(Qt::white));
        item->setItemDelegate(m_switchUser);
    }
    // The items are stored before the delegate is set and a tab is made active, so that onActive
    // finds the parts of the tabs complete if it is called from here.
    m_switchUser->setCtrlDelegate(this);
    m_switchUser->setActive(0);
    initMeetingUserData();
}

// Empties the lists and sets the counts to (0), with the first table left showing. The models keep
// their rows until the next reloadTable.
void TQViewMeetingUserCtrl::initMeetingUserData()
{
    m_tableDataAllUser.clear();
    m_tableDataActiveUser.clear();
    m_tableDataReqUser.clear();
    // The tables show the panel's own menu on a right click; they have none of their own.
    for (TQTableView* table : {m_tableAllUser, m_tableActiveUser, m_tableReqUser})
        table->setTqTableViewDelegate(this);
    m_tableActiveUser->hide();
    m_tableReqUser->hide();
    for (TQSwitchButtonItem* item : {m_switchItemAllUser.data(), m_switchItemActiveUser.data(),
                                     m_switchItemRequestUser.data()})
        item->setText(CountText(0));
}

void TQViewMeetingUserCtrl::languageChanged()
{
    // Loads the panel first, because the title and the tab items written to below are made with
    // it.
    view();
    // The menus are made on the first call, and must be there before menuItem is asked for their
    // entries.
    if (!m_menuMore)
        initMenu();
    m_labTitle->setText(CommonText("meetingUserView_lab_Title"));
    for (auto [item, style] : {std::pair{m_switchItemAllUser.data(), kTabStyles[0]},
                               std::pair{m_switchItemActiveUser.data(), kTabStyles[1]},
                               std::pair{m_switchItemRequestUser.data(), kTabStyles[2]}})
        item->setToolTip(CommonText(style.toolTipKey));
    // Indexed directly by menu tag, so the order here must match the tags from kRecvVideo to
    // kKickUser, which have to run from 0 to 7. A tag added in between needs its key at the same
    // place.
    static constexpr const char* kMenuKeys[] = {
        "meetingUserView_menu_RecvVideo",   "meetingUserView_menu_BroadVideo",
        "meetingUserView_menu_BroadAudioAndVideo", "meetingUserView_menu_AwardSpeak",
        "meetingUserView_menu_AwardMain",   "meetingUserView_menu_SendChatMsg",
        "meetingUserView_menu_ShowUserInfo", "meetingUserView_menu_KickUser"};
    for (int tag = kRecvVideo; tag <= kKickUser; ++tag)
        menuItem(tag)->setText(CommonText(kMenuKeys[tag]));
    // Set by itself because its tag is not covered by the loop.
    menuItem(kDeclineRequest)->setText(CommonText("meetingUserView_menu_DeclineRequest"));
    // Has to come before the texts below, which go into the labels and buttons of that window.
    BuildUserInfoWindow();
    m_wndUserInfo->setWindowTitle(CommonText("meetingUserView_UserInfoWnd_Title"));
    m_labUserName->setText(CommonText("meetingUserView_lab_UserName"));
    m_labNickName->setText(CommonText("meetingUserView_lab_NickName"));
    m_labMobile->setText(CommonText("meetingUserView_lab_Mobile"));
    m_labEmail->setText(CommonText("meetingUserView_lab_Email"));
    m_btnCancel->setText(CommonText("meetingUserView_btn_Cancel"));
    m_btnSave->setText(CommonText("meetingUserView_btn_Save"));
}

// Lets go of the participants but keeps the widgets and menus, which the destructor deals with.
// The tables are not reloaded here.
void TQViewMeetingUserCtrl::destroy()
{
    m_tableDataAllUser.clear();
    m_tableDataActiveUser.clear();
    m_tableDataReqUser.clear();
    m_menuUserID = 0;
    if (m_wndUserInfo && m_wndUserInfo->isVisible())
        m_wndUserInfo->close();
}

// The panel gives way while the state has a full area and comes back when it has none. A null
// state changes nothing.
void TQViewMeetingUserCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& state)
{
    if (state)
        view()->setVisible(!state->IsHaveFullArea());
}

// --- Participants ----------------------------------------------------------------------------

MeetingUser TQViewMeetingUserCtrl::User(quint64 userID) const
{
    return meeting::MeetingUser(static_cast<qint64>(userID));
}

// Returns null when there is no user manager or it cannot fill in the local user, so a caller must
// test the result.
MeetingUser TQViewMeetingUserCtrl::LocalUser() const
{
    const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    auto local = std::make_shared<RoomUserInfoObj>();
    if (!users || !users->getLocalUser(local))
        return nullptr;
    return local;
}

// Entering and coming online take the same path. Hearing of one participant twice does no harm:
// the full list is rebuilt from the manager, and AddToTab refuses an id it already has.
void TQViewMeetingUserCtrl::OnUserEnter(const MeetingUser& user)
{
    addUserInfo(user);
}

void TQViewMeetingUserCtrl::OnUserOnline(const MeetingUser& user)
{
    addUserInfo(user);
}

void TQViewMeetingUserCtrl::OnUserLeave(quint64 userID)
{
    // Done before the lookup, so a menu for the leaver goes away even if the participant can no
    // longer be found.
    hideMenu(userID);
    // The leaver is still listed (offline) while the room tells of the leave.
    if (const MeetingUser user = User(userID))
        removeUserInfo(user);
}

void TQViewMeetingUserCtrl::OnUserUpdateByUserID(quint64 userID)
{
    if (const MeetingUser user = User(userID))
        UpdateUserInfo(user);
}

void TQViewMeetingUserCtrl::addUserInfo(const MeetingUser& user)
{
    view();
    // Runs even for a null user, so the full list is brought up to date in any case. The
    // participant is not appended there: the rebuild puts everyone in the manager's order.
    addColumnInAllUser();
    if (!user)
        return;
    if (Speaks(user))
        AddToTab(Tab::Active, user->dwUserID);
    if (AsksSomething(user))
        AddToTab(Tab::Request, user->dwUserID);
}

// Leaves the full and active tabs at once; the request tab is left only when nothing is being
// asked for. The user must not be null, which OnUserLeave checks.
void TQViewMeetingUserCtrl::removeUserInfo(const MeetingUser& user)
{
    RemoveFromTab(Tab::All, user->dwUserID);
    RemoveFromTab(Tab::Active, user->dwUserID);
    if (!m_tableDataReqUser.contains(user->dwUserID))
        return;
    if (AsksSomething(user))
        RefreshRow(Tab::Request, user);
    else
        RemoveFromTab(Tab::Request, user->dwUserID);
}

// Rebuilds the full tab from the manager instead of editing it, so order, filter and count are
// settled in one place. Without a manager the list ends up empty.
void TQViewMeetingUserCtrl::addColumnInAllUser()
{
    view();
    m_tableDataAllUser.clear();
    QList<MeetingUser> users;
    const std::shared_ptr<UserMgrAdaptor> manager = meeting::MeetingUserMgr();
    if (manager)
        manager->getUserList(&users);
    const quint64 localID = manager ? manager->getLocalUserID() : 0;
    // The main speaker comes second, right under the local user, whatever the order says.
    for (qsizetype i = 0; i < users.size(); ++i)
        if (users[i]->bDataState == kHolds && users[i]->dwUserID != localID)
        {
            // A speaker already first or second stays put. From the order L, A, B, S, with S
            // speaking at index 3, the move gives L, S, A, B. The local user is never moved by
            // this, even when holding the data right.
            if (i > 1)
                users.move(i, 1);
            break;
        }
    // The room's virtual terminal is no person.
    for (qsizetype i = 0; i < users.size(); ++i)
        if (users[i]->TerminalType == kVirtualTerminal)
        {
            // The removal shifts the later entries down, so the loop stops right after it. One
            // virtual terminal is taken out, the first found.
            users.removeAt(i);
            break;
        }
    // Only participants whose bUserState is 0 are listed.
    for (const MeetingUser& user : users)
        if (user->bUserState == 0)
            m_tableDataAllUser.append(user->dwUserID);
    reloadTable(Tab::All);
    // The kNoUser entry is a row without a person and is not counted: five ids with it among them
    // give 4.
    m_participantsCount = static_cast<qint32>(m_tableDataAllUser.size() - (m_tableDataAllUser.contains(kNoUser) ? 1 : 0));
    m_switchItemAllUser->setText(CountText(m_participantsCount));
}

// Redraws the existing row without changing the order. A participant who now speaks also moves
// from the request tab to the active one. The result is true in every case.
bool TQViewMeetingUserCtrl::updateColumnInAllUser(const MeetingUser& user)
{
    RefreshRow(Tab::All, user);
    if (Speaks(user))
    {
        AddToTab(Tab::Active, user->dwUserID);
        RemoveFromTab(Tab::Request, user->dwUserID);
    }
    return true;
}

bool TQViewMeetingUserCtrl::updateColumnInActiveUser(const MeetingUser& user)
{
    return UpdateTabMembership(Tab::Active, Speaks(user), user);
}

bool TQViewMeetingUserCtrl::updateColumnInRequestUser(const MeetingUser& user)
{
    return UpdateTabMembership(Tab::Request, AsksSomething(user), user);
}

bool TQViewMeetingUserCtrl::UpdateTabMembership(Tab tab, bool belongs, const MeetingUser& user)
{
    if (!belongs)
    {
        RemoveFromTab(tab, user->dwUserID);
        return true;
    }
    // The two calls complement each other. For a participant already in the tab the row is redrawn
    // and AddToTab does nothing; for a new one no row is found and AddToTab builds it.
    RefreshRow(tab, user);
    AddToTab(tab, user->dwUserID);
    return true;
}

// Ends with the rebuild of the full tab, so a change of data right also moves the row. Someone who
// speaks and asks for the data right ends up in both the active and the request tab: the first
// update takes the id out of the latter and the third puts it back.
void TQViewMeetingUserCtrl::UpdateUserInfo(const MeetingUser& user)
{
    if (!user)
        return;
    view();
    hideMenu(user->dwUserID);
    updateColumnInAllUser(user);
    updateColumnInActiveUser(user);
    updateColumnInRequestUser(user);
    addColumnInAllUser();
}

void TQViewMeetingUserCtrl::updateUserState(const MeetingUser& user)
{
    if (!user)
        return;
    view();
    hideMenu(user->dwUserID);
    updateColumnInAllUser(user);
    // A participant without an audio channel is treated like one whose channel is closed.
    const quint8 audio = user->audioChannel ? user->audioChannel->bState : 0;
    // Both tabs are cleared first, and the next step puts back whoever still waits for the data
    // right. With audio 0 and bDataState kRequested the participant thus ends in the request tab
    // only.
    if (audio == 0)
    {
        RemoveFromTab(Tab::Active, user->dwUserID);
        RemoveFromTab(Tab::Request, user->dwUserID);
    }
    if (audio == kRequested || user->bDataState == kRequested)
        updateColumnInRequestUser(user);
    if (audio == kOpen)
    {
        updateColumnInActiveUser(user);
        // Comes last on purpose: an open channel takes the participant off the request tab even if
        // the step above has just added the id for a data request. UpdateUserInfo differs in this.
        RemoveFromTab(Tab::Request, user->dwUserID);
    }
    addColumnInAllUser();
}

// --- Tabs and tables ---------------------------------------------------------------------------

TQViewMeetingUserCtrl::TabParts TQViewMeetingUserCtrl::Parts(Tab tab)
{
    // Expects the panel to be loaded, as the tables and items are made then. The request tab is
    // answered after the switch, so there is a return on every path.
    switch (tab)
    {
    case Tab::All: return {m_tableAllUser, m_modelAllUser, &m_tableDataAllUser, m_switchItemAllUser};
    case Tab::Active: return {m_tableActiveUser, m_modelActiveUser, &m_tableDataActiveUser, m_switchItemActiveUser};
    case Tab::Request: break;
    }
    return {m_tableReqUser, m_modelReqUser, &m_tableDataReqUser, m_switchItemRequestUser};
}

// Keeps an id from appearing twice in a tab, which RemoveFromTab relies on when it removes a
// single entry. New ids go to the end, so the active and request tabs are in order of arrival.
void TQViewMeetingUserCtrl::AddToTab(Tab tab, quint64 userID)
{
    const TabParts parts = Parts(tab);
    if (parts.list->contains(userID))
        return;
    parts.list->append(userID);
    reloadTable(tab);
    SetTabCount(tab);
}

void TQViewMeetingUserCtrl::RemoveFromTab(Tab tab, quint64 userID)
{
    const TabParts parts = Parts(tab);
    // An id that is not listed costs nothing: no reload and no new count text, so callers need not
    // check first.
    if (!parts.list->removeOne(userID))
        return;
    reloadTable(tab);
    // The stored count has to be renewed before SetTabCount, which shows it for the full tab in
    // place of the list's size.
    if (tab == Tab::All)
        m_participantsCount = static_cast<qint32>(parts.list->size() - (parts.list->contains(kNoUser) ? 1 : 0));
    SetTabCount(tab);
}

void TQViewMeetingUserCtrl::SetTabCount(Tab tab)
{
    const TabParts parts = Parts(tab);
    parts.item->setText(CountText(tab == Tab::All ? m_participantsCount : parts.list->size()));
}

// Does nothing when the participant has no row in the tab.
void TQViewMeetingUserCtrl::RefreshRow(Tab tab, const MeetingUser& user)
{
    if (TQUserTableViewItem* row = rowViewOfUser(Parts(tab).table, user->dwUserID))
        row->updateViewByUserInfo(user);
}

// Finds the row by the id stored in its view, not by list position. Rows without a view make the
// cast give null and are passed over. The table itself may be null.
TQUserTableViewItem* TQViewMeetingUserCtrl::rowViewOfUser(TQTableView* table, quint64 userID) const
{
    const QAbstractItemModel* model = table ? table->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row)
    {
        auto* item = dynamic_cast<TQUserTableViewItem*>(table->indexWidget(model->index(row, 0)));
        if (item && static_cast<quint64>(item->userID()) == userID)
            return item;
    }
    return nullptr;
}

void TQViewMeetingUserCtrl::reloadTable(Tab tab)
{
    const TabParts parts = Parts(tab);
    // Going to zero first drops the old row views together with the selection, so that no view of
    // an earlier participant stays on a row used again.
    parts.model->setRowCount(0);
    parts.model->setRowCount(static_cast<int>(parts.list->size()));
    for (int row = 0; row < parts.list->size(); ++row)
    {
        const quint64 id = parts.list->at(row);
        // An id without a participant record keeps its row but gets no view, so that row numbers
        // still match positions in the list.
        const MeetingUser user = id == kNoUser ? nullptr : User(id);
        if (!user)
            continue;
        const QRectF frame(0, 0, TQUserTableViewItem::kRowWidth, TQUserTableViewItem::kRowHeight);
        TQUserTableViewItem* view = nullptr;
        if (tab == Tab::Request)
        {
            auto* request = new TQViewReqUserItem(frame);
            // The handlers capture the id and not the row number, so a click reaches the right
            // participant wherever the row stands.
            QObject::connect(request->imgBtn_ReqOpera(), &QPushButton::clicked, this,
                             [this, id] { onUserRequestBtnAction(id); });
            view = request;
        }
        else
        {
            auto* speaker = new TQViewUserItem(frame);
            QObject::connect(speaker->imgBtn_AudioState(), &QPushButton::clicked, this,
                             [this, id] { onUserAudioBtnAction(id); });
            QObject::connect(speaker->imgBtn_VideoState(), &QPushButton::clicked, this,
                             [this, id] { onUserVideoBtnAction(id); });
            QObject::connect(speaker->imgBtn_More(), &QPushButton::clicked, this,
                             [this, id] { onUserMoreBtnAction(id); });
            view = speaker;
        }
        view->setObjectName(QStringLiteral("TableViewItem"));
        view->setUserID(static_cast<qint64>(id));
        view->updateViewByUserInfo(user);
        // The table takes ownership of the view here, which is why the views are made without a
        // parent and not deleted by this class.
        parts.table->setIndexWidget(parts.model->index(row, 0), view);
    }
    // The new views come with the unselected colour, so the names are painted once more to agree
    // with the selection.
    PaintRowNames(parts.table);
}

void TQViewMeetingUserCtrl::PaintRowNames(TQTableView* table)
{
    const QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (auto* item = dynamic_cast<TQUserTableViewItem*>(table->indexWidget(model->index(row, 0))))
            TQUserTableViewRowView::drawBackground(*item, table->selectionModel()->isRowSelected(row));
}

void TQViewMeetingUserCtrl::onActive(qint64 index)
{
    // Checked before the cast, which would otherwise make a Tab that has no parts of its own.
    if (index < 0 || index > 2)
        return;
    const Tab shown = static_cast<Tab>(index);
    for (Tab tab : {Tab::All, Tab::Active, Tab::Request})
        Parts(tab).table->setVisible(tab == shown);
    // Makes the rows anew on switching, so the tab opens with the participants' present records.
    reloadTable(shown);
}

// Falls back to the full list when there is no switch yet or its index is neither 1 nor 2.
TQTableView* TQViewMeetingUserCtrl::ActiveTable() const
{
    switch (m_switchUser ? m_switchUser->ActiveIndex() : 0)
    {
    case 1: return m_tableActiveUser;
    case 2: return m_tableReqUser;
    default: return m_tableAllUser;
    }
}

// Before the panel is loaded there is no table to take the focus, and the call does nothing.
void TQViewMeetingUserCtrl::MakeActiveTableFirstResponder()
{
    if (TQTableView* table = ActiveTable())
        table->setFocus(Qt::OtherFocusReason);
}

// --- Speaking data -----------------------------------------------------------------------------

IMediaDataSink* TQViewMeetingUserCtrl::getMediaDataSink()
{
    return m_speakAudioDataSink ? m_speakAudioDataSink->audioDataSink() : nullptr;
}

// Writes one log line with the sender's name, id and data length. The data itself is not read, and
// neither other media types nor unknown senders are logged.
void TQViewMeetingUserCtrl::OnMediaData(quint8 mediaType, quint8, const void*, quint32 dataLen, quint32 userID,
                                        quint64)
{
    if (mediaType != kAudioMedia)
        return;
    if (const MeetingUser user = User(userID))
        TQLogAdaptor::LogWithFormat(
            QStringLiteral("user:%1[%2] dataLen:%3.").arg(user->strNickName).arg(userID).arg(dataLen));
}
