/*
 * Builds fake meeting panels whose overrides pass the panel's name, the method's name and the
 * arguments to a journal, so a test can compare the order and content of the calls. Two templates,
 * one for embedded panels and one for sub-windows, combine an interface with a shared base that
 * holds the journal, the name and a lazily made view. Methods that answer a question, such as
 * heights, visibility or tabs, return a value without writing to the journal. The factory at the
 * end makes one placeholder per interface, hands each the same journal and passes the tab list to
 * the data area.
 */
#include "PlaceholderPanels.h"

#include "uikit/text/KitText.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace placeholder {

// The view is returned without a parent, so the caller must delete it or give it one. The layout
// and label belong to the view and go with it. The name serves both as visible text and as object
// name, which lets a test find the view with findChild.
QWidget* NamedView(const QString& name)
{
    auto* view = new QWidget;
    view->setObjectName(name);
    auto* layout = new QVBoxLayout(view);
    auto* label = uikit::MakeLabel(view);
    label->setText(name);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return view;
}

} // namespace placeholder

namespace {

using placeholder::Note;

// The journal and the name every placeholder notes under, and the view with that name on it.
class Noting
{
public:
    // Keeps the name pointer without copying the text, so it must outlive the object; the
    // placeholders here pass string literals.
    Noting(PanelJournal journal, const char* name) : m_journal(std::move(journal)), m_name(name) {}
    // The view may by now sit in a window's widget tree. If that tree was destroyed first, the
    // QPointer is already null and the delete does nothing; otherwise deleting the view also takes
    // it out of its parent.
    ~Noting() { delete m_view; }
    // A copy would hold the same view, and both destructors would be responsible for it.
    Noting(const Noting&) = delete;
    Noting& operator=(const Noting&) = delete;

protected:
    // Adds the panel's name in front of the method's, which keeps apart calls that several panels
    // share, such as setWndState or languageChanged. Callers widen quint8 states and ids to
    // quint64, so they are noted with the same argument type as user ids.
    template <class... Args>
    void Call(const char* method, const Args&... args)
    {
        Note(m_journal, m_name, method, args...);
    }
    // Makes the view on first use and returns the same one afterwards. If a parent has destroyed
    // it in between, the next call makes a fresh one.
    QWidget* NamedWidget()
    {
        if (!m_view)
            m_view = placeholder::NamedView(QLatin1String(m_name));
        return m_view;
    }
    // Null until NamedWidget has run, or after the view was destroyed elsewhere; lets a caller ask
    // about the view without creating it.
    QWidget* ExistingWidget() const { return m_view; }

private:
    PanelJournal m_journal;
    const char* m_name;
    QPointer<QWidget> m_view;
};

// Noting is a protected base, so code holding the panel through its interface sees none of the
// journal helpers, while the derived placeholders can use Call.
template <class Interface>
class PlaceholderPanel : public Interface, protected Noting
{
public:
    PlaceholderPanel(PanelJournal journal, const char* name) : Noting(std::move(journal), name) {}
    // The panel keeps responsibility for the widget even after the caller places it in a layout.
    QWidget* view() override { return NamedWidget(); }
    void languageChanged() override { Call("languageChanged"); }
    // Only noted: the view stays usable until the placeholder itself is destroyed.
    void destroy() override { Call("destroy"); }
};

class UserPlaceholder final : public PlaceholderPanel<MeetingUserPanel>
{
public:
    explicit UserPlaceholder(PanelJournal journal) : PlaceholderPanel(std::move(journal), "User") {}
    void OnUserEnter(const MeetingUser& user) override { Call("OnUserEnter", user); }
    void OnUserLeave(quint64 userID) override { Call("OnUserLeave", userID); }
    void OnUserUpdateByUserID(quint64 userID) override { Call("OnUserUpdateByUserID", userID); }
    void UpdateUserInfo(const MeetingUser& user) override { Call("UpdateUserInfo", user); }
    void updateUserState(const MeetingUser& user) override { Call("updateUserState", user); }
    void hideMenu(quint64 userID) override { Call("hideMenu", userID); }
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state) override { Call("setWndState", state); }
};

class ChatPlaceholder final : public PlaceholderPanel<MeetingChatPanel>
{
public:
    explicit ChatPlaceholder(PanelJournal journal) : PlaceholderPanel(std::move(journal), "Chat") {}
    void OnUserEnter(const MeetingUser& user) override { Call("OnUserEnter", user); }
    void OnUserOnline(const MeetingUser& user) override { Call("OnUserOnline", user); }
    void OnUserLeave(quint64 userID) override { Call("OnUserLeave", userID); }
    void OnUserUpdateInfo(const MeetingUser& user) override { Call("OnUserUpdateInfo", user); }
    void OnUserAudioState(quint64 userID, quint8 state) override { Call("OnUserAudioState", userID, quint64{state}); }
    void OnUserDataState(quint64 userID, quint8 state) override { Call("OnUserDataState", userID, quint64{state}); }
    void OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg) override
    {
        // A null message is noted as an empty text, so the journal does not tell it from a message
        // whose text is empty.
        Call("OnChatMsg", msg ? msg->msg : QString());
    }
    void OnSysMsg(const QString& text) override { Call("OnSysMsg", text); }
    void OnRoomEnableChat(bool enable) override { Call("OnRoomEnableChat", enable); }
    void OnRoomEnableP2PChat(bool enable) override { Call("OnRoomEnableP2PChat", enable); }
    void OnRoomEnablePubChat(bool enable) override { Call("OnRoomEnablePubChat", enable); }
    void OnUserEnableChat(quint64 userID, bool enable) override { Call("OnUserEnableChat", userID, enable); }
    void OnUserGroupStateMsg(quint64 userID, quint8 state) override
    {
        Call("OnUserGroupStateMsg", userID, quint64{state});
    }
    void chatWithUser(const MeetingUser& user) override { Call("chatWithUser", user); }
    // The chat view starts with its unread flag set, until the pointer passes over it.
    bool haveUnreadMessages() override { return true; }
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state) override { Call("setWndState", state); }
};

class DataPlaceholder final : public PlaceholderPanel<MeetingDataPanel>
{
public:
    // Null tabs are allowed and mean an empty tab area. The pointer is to const, so the
    // placeholder cannot change the test's list, which it reads anew on each question.
    DataPlaceholder(PanelJournal journal, std::shared_ptr<const PlaceholderTabs> tabs)
        : PlaceholderPanel(std::move(journal), "Data"), m_tabs(std::move(tabs))
    {
    }
    void OnUserDataState(quint64 userID, quint8 state) override { Call("OnUserDataState", userID, quint64{state}); }
    void OnUserVNCState(quint64 userID, quint8 state) override { Call("OnUserVNCState", userID, quint64{state}); }
    void OnUserVNCAudioState(quint64 userID, quint8 id) override { Call("OnUserVNCAudioState", userID, quint64{id}); }
    void OnUserMediaShare(quint64 userID, quint8 audio, quint8 video, quint8 state) override
    {
        Call("OnUserMediaShare", userID, quint64{audio}, quint64{video}, quint64{state});
    }
    void OnUserWBMarkState(quint64 userID, quint8 state) override { Call("OnUserWBMarkState", userID, quint64{state}); }
    void closeUserVNC(quint64 userID) override { Call("closeUserVNC", userID); }
    void closeUserMediaShare(quint64 userID) override { Call("closeUserMediaShare", userID); }
    void UserVNCState(quint64 userID, quint8 state) override { Call("UserVNCState", userID, quint64{state}); }
    void activeWB(quint64 id) override { Call("activeWB", id); }
    void UpdateWBBtnPage(bool presenter) override { Call("UpdateWBBtnPage", presenter); }
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state, bool isNewProtocol) override
    {
        Call("setWndState", state, isNewProtocol);
    }
    void viewDidResize() override { Call("viewDidResize"); }
    // No whiteboards here: the annotation palette sits on the status bar's top edge.
    qint64 getWBHeight() override { return 0; }
    void newWB() override { Call("newWB"); }
    void resetWBTopLeft() override { Call("resetWBTopLeft"); }
    qint64 getActiveDataType() override { return 0; }
    qint64 selectedItemType() override { return 0; }
    // Without tabs: an empty list, and position 0 as the bar answers without a selection.
    quint64 getTabAreaDataBlockListAndSelectItemPos(DataBlockObjList* list) override
    {
        if (!m_tabs)
            return 0;
        for (const std::shared_ptr<DataBlockObj>& given : m_tabs->blocks)
        {
            // The caller gets block objects of its own on every call, so it never holds the test's
            // own objects.
            auto block = std::make_shared<DataBlockObj>();
            block->copy(given);
            // Blocks are appended after whatever the list already holds. With a null list the
            // caller still gets the selected position.
            if (list)
                list->append(block);
        }
        return m_tabs->selectedPos;
    }

private:
    std::shared_ptr<const PlaceholderTabs> m_tabs;
};

class StatusPlaceholder final : public PlaceholderPanel<MeetingStatusPanel>
{
public:
    explicit StatusPlaceholder(PanelJournal journal) : PlaceholderPanel(std::move(journal), "Status") {}
    void updateInlineCount() override { Call("updateInlineCount"); }
    void OnUserUpdateInfo(const MeetingUser& user) override { Call("OnUserUpdateInfo", user); }
    void OnSetAudioParam(const std::shared_ptr<AudioParamObj>& param) override
    {
        // Notes just whether a parameter object came: true for one, false for null.
        Call("OnSetAudioParam", bool(param));
    }
    void initStatusBar() override { Call("initStatusBar"); }
    bool noNetTipVisible() override { return false; }
    void closeNoNetTip() override { Call("closeNoNetTip"); }
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state) override { Call("setWndState", state); }
};

// A small window of the sub-window's name.
template <class Interface>
class WindowPlaceholder : public Interface, protected Noting
{
public:
    WindowPlaceholder(PanelJournal journal, const char* name) : Noting(std::move(journal), name) {}
    void showTQWindow() override
    {
        // Noted before the widget is shown, so this entry precedes anything that showing it may
        // set off.
        Call("showTQWindow");
        NamedWidget()->show();
    }
    // A window that was never shown answers false, and no widget is made for the question.
    bool isVisible() override { return ExistingWidget() && ExistingWidget()->isVisible(); }
    void close() override
    {
        Call("close");
        // Closing before the first show leaves just the journal entry. A closed widget is hidden,
        // not deleted, so a later showTQWindow brings the same one back.
        if (ExistingWidget())
            ExistingWidget()->close();
    }
    void languageChanged() override { Call("languageChanged"); }
};

class LayoutSetPlaceholder final : public WindowPlaceholder<MeetingLayoutChooser>
{
public:
    explicit LayoutSetPlaceholder(PanelJournal journal) : WindowPlaceholder(std::move(journal), "LayoutSet") {}
    // The three layout choices share the journal name itemChange and differ by argument: the text
    // standard, the text train, or the split number, so itemChangeSplit(4) is noted with 4.
    void itemChangeStandard() override { Call("itemChange", QStringLiteral("standard")); }
    void itemChangeTrain() override { Call("itemChange", QStringLiteral("train")); }
    void itemChangeSplit(int split) override { Call("itemChange", quint64(split)); }
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state) override { Call("setWndState", state); }
};

class SystemSetPlaceholder final : public WindowPlaceholder<MeetingSettingsWindow>
{
public:
    explicit SystemSetPlaceholder(PanelJournal journal) : WindowPlaceholder(std::move(journal), "SystemSet") {}
    void initDefaultCarema() override { Call("initDefaultCarema"); }
    void initVideoDeviceParam() override { Call("initVideoDeviceParam"); }
    void initVideo() override { Call("initVideo"); }
    void remoteSystemSet(const std::shared_ptr<VideoParamObj>& param) override
    {
        // Width and height become one text argument: 640 and 480 are noted as 640x480.
        Call("remoteSystemSet", QStringLiteral("%1x%2").arg(param->nWidth).arg(param->nHeigth));
    }
};

} // namespace

MeetingPanelSet MakePlaceholderPanels(const PanelJournal& journal, std::shared_ptr<const PlaceholderTabs> tabs)
{
    MeetingPanelSet set;
    set.journal = journal;
    set.meetingUser = std::make_unique<UserPlaceholder>(journal);
    set.chat = std::make_unique<ChatPlaceholder>(journal);
    // The data area is the sole user of the tabs, so the pointer is moved; it is empty in this
    // function from here on.
    set.dataArea = std::make_unique<DataPlaceholder>(journal, std::move(tabs));
    set.statusBar = std::make_unique<StatusPlaceholder>(journal);
    set.layoutSet = std::make_unique<LayoutSetPlaceholder>(journal);
    set.systemSet = std::make_unique<SystemSetPlaceholder>(journal);
    return set;
}
