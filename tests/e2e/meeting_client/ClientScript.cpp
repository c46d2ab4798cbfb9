/*
 * Runs a line script on standard input: a socket notifier feeds ReadInput, which cuts the bytes
 * into lines for Run, and Run matches the words of a line against its commands in order. A command
 * either acts on the meeting or login window at once, or sets up a 50 ms poll that answers later,
 * as Wait and Login do. The small helpers at the top look up the window anew on each call and give
 * null, zero or empty when it is not shown, so no window pointer is kept between polls. Answers
 * leave through Answer as one JSON line each. Start must be called before input is read, and the
 * application's event loop must run for the notifier and the polls to work.
 */
#include "ClientScript.h"

#include "../PictureContent.h"
#include "../PictureContent.h"
#include "LoginInput.h"
#include "MeetingLayoutInput.h"
#include "WhiteBoardInput.h"
#include "bridge/UserMgrAdaptor.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/desktopshare/VncHostAdaptor.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/states/MeetingRoomStateAdaptor.h"
#include "meeting/chat/TQViewChatCtrl.h"
#include "meeting/desktopshare/VncViewParent.h"
#include "meeting/statusbar/TQViewStatusBarCtrl.h"
#include "meeting/window/TQWndMainFrameCtrl.h"
#include "platform/ui/UiClock.h"
#include "shell/login/TQWndLoginCtrl.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"
#include "uikit/bars/TQWidgetToolBar.h"
#include "uikit/buttons/TQ4StateButton.h"
#include "uikit/buttons/TQImageStateButton.h"
#include "uikit/buttons/TQSwitchButtonItem.h"
#include "uikit/buttons/TQSwitchCtrl.h"
#include "uikit/lists/TQComboBox.h"
#include "uikit/text/BRNumberField.h"
#include "uikit/text/TQPsdTextEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPixmap>
#include <QSlider>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace e2e {

namespace {

// Only ends a run that hangs; every wait normally ends on its condition.
constexpr int kWaitLimitMs = 30000;
// A script line longer than this is no command of ours.
constexpr qsizetype kMaxLineLength = 4096;

// The base that answers are built from; callers add their own keys to it afterwards. A finished
// wait passes "wait" here and names the awaited state under "what".
QJsonObject Reply(const QString& command, bool ok)
{
    return QJsonObject{{"command", command}, {"ok", ok}};
}

// Null while the window does not exist or is hidden, so a caller needs only one null check.
// instance() is asked for only after bExistInstance() has confirmed that there is one.
TQWndMainFrameCtrl* ShownMeetingWindow()
{
    if (!TQWndMainFrameCtrl::bExistInstance())
        return nullptr;
    TQWndMainFrameCtrl* frame = TQWndMainFrameCtrl::instance();
    return frame->window() && frame->window()->isVisible() ? frame : nullptr;
}

// The chat panel of the shown meeting window, or null.
TQViewChatCtrl* ShownChat()
{
    TQWndMainFrameCtrl* frame = ShownMeetingWindow();
    return frame ? dynamic_cast<TQViewChatCtrl*>(frame->viewCtrl_Chat()) : nullptr;
}

// Empty both for an empty transcript and for no shown chat; the transcript command tells the two
// apart by asking ShownChat for its "ok".
QString TranscriptText()
{
    TQViewChatCtrl* chat = ShownChat();
    return chat ? chat->textView_Chat()->toPlainText() : QString();
}

// The object handed to getUser is thrown away, since only the return value matters here. Without a
// user manager the answer is false, so "nouser ID" also holds when there is no manager yet.
bool InRoom(quint64 userID)
{
    const std::shared_ptr<UserMgrAdaptor> users = ConfDataContainerAdaptor::getInstance()->userMgr();
    return users && users->getUser(userID, std::make_shared<RoomUserInfoObj>());
}

// The status bar of the shown meeting window, or null.
TQViewStatusBarCtrl* ShownStatusBar()
{
    TQWndMainFrameCtrl* frame = ShownMeetingWindow();
    return frame ? dynamic_cast<TQViewStatusBarCtrl*>(frame->viewCtrl_StatusBar()) : nullptr;
}

// False without a shown status bar too, so "wait nonotice" holds at once while no meeting window
// is shown. A script that means the bar itself should wait for "meeting" first.
bool NoticeShown()
{
    TQViewStatusBarCtrl* bar = ShownStatusBar();
    return bar && bar->noNetTipVisible();
}

// The level the room session's network has now: 0 while it is not connected.
qint64 NetLevel()
{
    TQWndMainFrameCtrl* frame = ShownMeetingWindow();
    // No shown window or no action adaptor also counts as level 0, which makes "wait offline" hold
    // in those cases.
    return frame && frame->meetingRoomActionAdaptor() ? frame->meetingRoomActionAdaptor()->checkNetState() : 0;
}

// The view a shared desktop is drawn into in the shown meeting window, or null.
VncViewParent* ShownDesktopView()
{
    TQWndMainFrameCtrl* frame = ShownMeetingWindow();
    return frame ? dynamic_cast<VncViewParent*>(frame->window()->findChild<QWidget*>(VncViewParent::kObjectName))
                 : nullptr;
}

// The shared desktop as drawn, or a null picture while nothing is drawn. Only the drawn
// picture counts: the drawing view keeps the picture's proportions, and the margins beside it
// show the panel's background, which would make even a blank desktop look drawn.
QImage DesktopPicture()
{
    // A missing, undrawn or zero-sized view ends in a null picture, which the callers test or
    // whose size they report as 0 by 0.
    VncViewParent* view = ShownDesktopView();
    QWidget* drawing = view ? view->drawingView() : nullptr;
    if (!drawing || drawing->size().isEmpty())
        return QImage();
    // Without the background, what the view leaves undrawn stays transparent.
    QImage drawn(drawing->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    drawing->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // The fully drawn rows and columns; a scaled picture's edges may be drawn only in part.
    int left = drawn.width(), top = drawn.height(), right = -1, bottom = -1;
    // Finds the smallest rectangle around all opaque pixels. In a 400 by 300 view whose picture
    // fills x 0 to 399 and y 37 to 262, the result is left 0, top 37, right 399, bottom 262. Both
    // corners belong to the QRect, so the copy is 400 by 226.
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qAlpha(drawn.pixel(x, y)) == 255)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // right is still -1 only when no opaque pixel was found, as every hit sets it to 0 or more.
    return right < 0 ? QImage()
                     : drawn.copy(QRect(QPoint(left, top), QPoint(right, bottom))).convertToFormat(QImage::Format_RGB32);
}

// Whether the user, the local one too, is the main speaker (data state 2).
bool IsPresenter(quint64 userID)
{
    const std::shared_ptr<UserMgrAdaptor> users = ConfDataContainerAdaptor::getInstance()->userMgr();
    // Filled in by the getter below; the local user has a getter of its own, so the id is compared
    // first. The data state is read only after a successful lookup.
    auto user = std::make_shared<RoomUserInfoObj>();
    const bool found =
        users && (userID == users->getLocalUserID() ? users->getLocalUser(user) : users->getUser(userID, user));
    return found && user->bDataState == 2;
}

} // namespace

// The clock is held by reference and must outlive this object; only the advance command touches
// it.
ClientScript::ClientScript(platform::ui::ManualUiClock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

// Needs to be called once. The notifier is a child of this object and goes with it, and ReadInput
// relies on m_input being set.
void ClientScript::Start()
{
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, [this] { ReadInput(); });
}

// Compact JSON holds no raw line break, since one inside a text is escaped, so an answer is
// exactly one line for the reader.
void ClientScript::Answer(const QJsonObject& answer)
{
    const QByteArray line = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    // Standard output is fully buffered when it is a pipe; without the flush the driver could wait
    // for an answer that still sits in the buffer.
    std::fflush(stdout);
}

// Takes one read of at most 1024 bytes per activation; if more is waiting, the notifier fires
// again. Bytes after the last line break stay in m_pending: "alert\nqu" runs alert and keeps "qu"
// until "it\n" arrives.
void ClientScript::ReadInput()
{
    char buffer[1024];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
    // Zero is the end of input and a negative value a failed read; both end the client. The
    // notifier is switched off because a closed input stays readable and would keep firing until
    // the loop ends.
    if (got <= 0)
    {
        // The driver went away: nobody reads the answers any more.
        m_input->setEnabled(false);
        QCoreApplication::exit(0);
        return;
    }
    m_pending.append(buffer, got);
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;)
    {
        // Decoded only once the line is whole, so a UTF-8 character split between two reads
        // survives. Trimming also drops a carriage return before the line break.
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        // The line is taken off before it runs, because a command may process events and enter
        // ReadInput again; the nested call must not find the same line.
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            Run(line);
    }
    // Looks only at the unfinished rest, after the complete lines have been run. The empty
    // "command" marks an answer that belongs to no known command.
    if (m_pending.size() > kMaxLineLength)
    {
        m_pending.clear();
        Answer(QJsonObject{{"command", ""}, {"ok", false}, {"error", "line too long"}});
    }
}

// Tries the commands from top to bottom; a line whose words or numbers do not fit falls through to
// the board commands and at last to the error answer. The line must hold at least one word, since
// the first is read unchecked; ReadInput ensures this by skipping blank lines.
void ClientScript::Run(const QString& line)
{
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    const QString& command = words.first();
    if (command == "login" && words.size() == 4)
        return Login(words);
    if (command == "wait" && words.size() >= 2)
    {
        const QString& what = words[1];
        bool isNumber = false;
        // Parsed once for the waits that take one number, whether it is a user id or a tile count.
        // "wait tiles 4" gives 4 with isNumber true; a missing or malformed number leaves isNumber
        // false, and those waits are passed over.
        const quint64 userID = words.size() == 3 ? words[2].toULongLong(&isNumber) : 0;
        if (what == "meeting" && words.size() == 2)
            return Wait(what, [] { return ShownMeetingWindow() != nullptr; });
        if (what == "reconnect" && words.size() == 2)
            return Wait(what, [] {
                // A reconnect to a room that is still there can be through before the first
                // look: the start-up window then showed in reconnect mode and made way for the
                // meeting window again, and stays in that mode until a fresh entry.
                // Looked at only in that mode: window() would build the window otherwise.
                TQWndStartupRoomCtrl& startup = TQWndStartupRoomCtrl::instance();
                if (!startup.isReconnectModel())
                    return false;
                const bool shown = startup.window() && startup.window()->isVisible();
                return shown || ShownMeetingWindow() != nullptr;
            });
        if (what == "alert" && words.size() == 2)
            return Wait(what, [] {
                TQWndMainFrameCtrl* frame = ShownMeetingWindow();
                return frame && frame->wnd_AlertMsg() && frame->wnd_AlertMsg()->isVisible();
            });
        if ((what == "notice" || what == "nonotice") && words.size() == 2)
        {
            const bool shown = what == "notice";
            return Wait(what, [shown] { return NoticeShown() == shown; });
        }
        if ((what == "online" || what == "offline") && words.size() == 2)
        {
            const bool online = what == "online";
            return Wait(what, [online] { return (NetLevel() > 0) == online; });
        }
        if (what == "text" && words.size() >= 3)
        {
            // Joined with single blanks, so several blanks in a row in the script line become one
            // before the search.
            const QString text = QStringList(words.mid(2)).join(' ');
            return Wait(what, [text] { return TranscriptText().contains(text); });
        }
        if (what == "tiles" && isNumber)
            return Wait(what, [userID] {
                // Without a meeting window this does not hold, not even for "tiles 0"; the same
                // goes for "single 0" below.
                TQWndMainFrameCtrl* frame = ShownMeetingWindow();
                return frame && OccupiedTiles(*frame) == static_cast<int>(userID);
            });
        if (what == "single" && isNumber)
            return Wait(what, [userID] {
                TQWndMainFrameCtrl* frame = ShownMeetingWindow();
                return frame && SingleVideoUser(*frame) == userID;
            });
        if (what == "layout" && words.size() == 4)
        {
            bool isSplit = false;
            const int mode = words[2].toInt(&isNumber);
            const int split = words[3].toInt(&isSplit);
            // Both numbers must parse, or the line goes on to the error answer. "wait layout 1 4"
            // waits for mode 1 with split 4.
            if (isNumber && isSplit)
                return Wait(what, [mode, split] {
                    TQWndMainFrameCtrl* frame = ShownMeetingWindow();
                    return frame && LayoutInForce(*frame, mode, split);
                });
        }
        if (what == "presenter" && isNumber)
            return Wait(what, [userID] { return IsPresenter(userID); });
        if ((what == "user" || what == "nouser") && isNumber)
        {
            const bool present = what == "user";
            return Wait(what, [userID, present] { return InRoom(userID) == present; });
        }
    }
    if (command == "wait" && words.size() == 2 && words[1] == "desktop")
        return Wait(words[1], [] {
            const QImage picture = DesktopPicture();
            // A null picture has an empty rectangle, so the whole picture is judged, whatever size
            // the desktop is drawn in.
            return e2etest::HasContent(picture, picture.rect());
        });
    if (command == "grab" && words.size() == 2)
        return Answer(Grab(words[1]));
    if (command == "bar" && words.size() == 2)
        return Answer(GrabBar(words[1]));
    if (command == "notice" && words.size() == 2)
    {
        TQViewStatusBarCtrl* bar = ShownStatusBar();
        const bool shown = bar && bar->noNetTipVisible();
        // The notice is grabbed only when it is up; "ok" needs both that and a successful save.
        return Answer(Reply(command, shown && bar->wnd_noNetTip()->grab().save(words[1], "PNG")));
    }
    if (command == "grabdesktop" && words.size() == 2)
    {
        const QImage picture = DesktopPicture();
        // On failure "ok" is false and the size is 0 by 0, unless a picture was drawn and only the
        // save failed; then the real size is still answered.
        QJsonObject answer = Reply(command, !picture.isNull() && picture.save(words[1], "PNG"));
        answer["width"] = picture.width();
        answer["height"] = picture.height();
        // Where a failure lies: no desktop-share view, or one the viewer drew nothing into.
        if (VncViewParent* view = ShownDesktopView())
        {
            answer["view"] = QJsonArray{view->width(), view->height(), view->isVisible()};
            answer["drawing"] = view->drawingView() != nullptr;
        }
        return Answer(answer);
    }
    if (command == "share" && words.size() == 1)
        return ShareDesktop();
    if (command == "hostconfig" && words.size() == 1)
    {
        auto config = std::make_shared<VncHostConfigObj>();
        // getConfig reports success with 1. The three flags are answered from the object either
        // way, so a driver should look at "ok" before it uses them.
        QJsonObject answer = Reply(command, VncHostAdaptor().getConfig(config) == 1);
        answer["acceptKeyboard"] = config->bAcceptKeyboardEvent;
        answer["acceptPointer"] = config->bAcceptPointerEvent;
        answer["acceptClipboard"] = config->bAcceptClipboard;
        return Answer(answer);
    }
    if (command == "layout" && (words.size() == 2 || (words.size() == 3 && words[1] == "split")))
    {
        TQWndMainFrameCtrl* frame = ShownMeetingWindow();
        // "ok" says that the item was clicked; the mode and split read below show what came of it.
        // "layout train" passes split 0, which ChooseLayout looks at only for "split".
        QJsonObject answer =
            Reply(command, frame && ChooseLayout(*frame, words[1], words.size() == 3 ? words[2].toInt() : 0));
        if (frame)
        {
            answer["layoutMode"] = frame->MainframeWndState()->layoutMode;
            answer["split"] = frame->MainframeWndState()->splitArea->userData;
        }
        return Answer(answer);
    }
    if (command == "full" && words.size() == 2)
    {
        TQWndMainFrameCtrl* frame = ShownMeetingWindow();
        bool isNumber = false;
        const quint64 userID = words[1].toULongLong(&isNumber);
        return Answer(Reply(command, frame && isNumber && DoubleClickTileOf(*frame, userID)));
    }
    if (command == "alert" && words.size() == 1)
        return PressAlert();
    if (command == "chat" && words.size() >= 3)
        return Chat(words);
    if (command == "transcript" && words.size() == 1)
    {
        // The text is answered even when it is empty; "ok" is what tells an empty chat from one
        // that is not shown.
        QJsonObject answer = Reply(command, ShownChat() != nullptr);
        answer["text"] = TranscriptText();
        return Answer(answer);
    }
    if (command == "advance" && words.size() == 2)
    {
        bool isNumber = false;
        const qint64 ms = words[1].toLongLong(&isNumber);
        // A negative or malformed number leaves the clock alone and is answered with "ok" false.
        // The clock has moved before the answer goes out.
        if (isNumber && ms >= 0)
            m_clock.Advance(ms);
        return Answer(Reply(command, isNumber && ms >= 0));
    }
    if (command == "quit" && words.size() == 1)
    {
        Answer(Reply(command, true));
        // Not quit(): that asks the windows, and the meeting window asks the user first.
        QCoreApplication::exit(0);
        return;
    }
    // Comes after the waits above, so their names win. An empty function means that BoardWait does
    // not know the words, and the line goes on. The window is handed over as a getter, so it can
    // be looked up afresh at each poll.
    if (command == "wait" && words.size() >= 2)
        if (const std::function<bool()> held = BoardWait(words.mid(1), [] { return ShownMeetingWindow(); }))
            return Wait(words[1], held);
    // The window may be null here. A true result means the line was taken and its answer goes
    // through the callback, so nothing more may be answered for it.
    if (RunBoardLine(ShownMeetingWindow(), words, [](const QJsonObject& answer) { Answer(answer); }))
        return;
    QJsonObject answer = Reply(command, false);
    answer["error"] = "unknown command or wrong arguments";
    Answer(answer);
}

// Looks once at once, then every 50 ms, and answers exactly once. It returns before a pending wait
// is over, so a following line can run and answer first; a driver that needs the order must read
// the answer before it sends more. Timer and deadline run in real time, not on the fake clock.
void ClientScript::Wait(const QString& command, const std::function<bool()>& done)
{
    if (done())
    {
        QJsonObject answer = Reply("wait", true);
        answer["what"] = command;
        return Answer(answer);
    }
    auto* poll = new QTimer(this);
    const QDeadlineTimer deadline(kWaitLimitMs);
    connect(poll, &QTimer::timeout, this, [poll, deadline, command, done] {
        // The state is looked at before the deadline, so one that holds at the very last poll
        // still counts.
        const bool held = done();
        if (!held && !deadline.hasExpired())
            return;
        poll->stop();
        // deleteLater, because the timer is still emitting the signal that runs this function.
        poll->deleteLater();
        QJsonObject answer = Reply("wait", held);
        answer["what"] = command;
        Answer(answer);
    });
    poll->start(50);
}

// Polls for the login window like Wait, then fills in the form. User and password are single
// words, as the line was split at blanks. "ok" means the form was filled in and the button
// clicked, not that the login succeeded; "wait meeting" can show that.
void ClientScript::Login(const QStringList& words)
{
    bool isNumber = false;
    // toUShort bounds the port: 65535 passes, 70000 fails to parse, and 0 is refused by the next
    // check.
    const quint64 port = words[3].toUShort(&isNumber);
    if (!isNumber || port == 0)
        return Answer(Reply("login", false));
    // The login window appears once the launch is done.
    auto* poll = new QTimer(this);
    const QDeadlineTimer deadline(kWaitLimitMs);
    const QString user = words[1];
    const QString password = words[2];
    connect(poll, &QTimer::timeout, this, [poll, deadline, user, password, port] {
        TQWndLoginCtrl& login = TQWndLoginCtrl::instance();
        const bool shown = login.window() && login.window()->isVisible() && login.btn_Login();
        if (!shown && !deadline.hasExpired())
            return;
        // Stopped before the clicks, so that events processed during them cannot fire the poll
        // again and fill in the form twice.
        poll->stop();
        poll->deleteLater();
        if (shown)
        {
            // The login site as the user's own server, set in the server sheet as a person does.
            logintest::ClickControl(login.btn_NetSet());
            // Clicked only when it is off, since a click on a checked box would clear it.
            if (!login.btn_CustomServer()->isChecked())
                logintest::ClickControl(login.btn_CustomServer());
            logintest::RetypeInto(login.cmb_SrvAddress(), QStringLiteral("127.0.0.1"));
            logintest::RetypeInto(login.edit_Port(), QString::number(port));
            logintest::ClickControl(login.btn_Save());
            logintest::ClickControl(login.switch_Btn()->items()[0]);
            logintest::RetypeInto(login.cmb_User(), user);
            logintest::RetypeInto(login.edit_Psd(), password);
            logintest::ClickControl(login.btn_Login());
        }
        Answer(Reply("login", shown));
    });
    poll->start(50);
}

// The rectangles are relative to the window's top-left corner, the same origin as the picture's.
// Without a shown window only "command" and "ok" are answered.
QJsonObject ClientScript::Grab(const QString& file)
{
    TQWndMainFrameCtrl* frame = ShownMeetingWindow();
    if (!frame)
        return Reply("grab", false);
    QWidget* window = frame->window();
    const QPixmap picture = window->grab();
    QJsonObject answer = Reply("grab", picture.save(file, "PNG"));
    answer["width"] = picture.width();
    answer["height"] = picture.height();
    answer["toolBar"] = RectIn(frame->toolBar_Main(), window);
    answer["meetingArea"] = RectIn(frame->view_MeetingArea(), window);
    answer["statusBar"] = RectIn(frame->view_StatusBar(), window);
    // With no chat panel the "transcript" key is left out, while a hidden transcript gives an
    // empty rectangle.
    if (TQViewChatCtrl* chat = ShownChat())
        answer["transcript"] = RectIn(chat->textView_Chat(), window);
    answer["tiles"] = ShownTiles(*frame);
    return answer;
}

// Rectangles here are relative to the status bar's view, not to the window as in Grab. "sliders"
// lists the microphone first and the speaker second.
QJsonObject ClientScript::GrabBar(const QString& file)
{
    TQViewStatusBarCtrl* bar = ShownStatusBar();
    if (!bar)
        return Reply("bar", false);
    QWidget* view = bar->view();
    const QPixmap picture = view->grab();
    QJsonObject answer = Reply("bar", picture.save(file, "PNG"));
    answer["netState"] = bar->int_NetState();
    answer["notice"] = bar->noNetTipVisible();
    answer["indicator"] = RectIn(bar->imgView_NetState(), view);
    answer["sliders"] = QJsonArray{RectIn(bar->slider_Micro(), view), RectIn(bar->slider_Volume(), view)};
    answer["micro"] = RectIn(bar->imgBtn_Micro(), view);
    answer["volume"] = RectIn(bar->imgBtn_Volume(), view);
    answer["microState"] = bar->imgBtn_Micro()->buttonState();
    answer["volumeState"] = bar->imgBtn_Volume()->buttonState();
    return answer;
}

void ClientScript::Chat(const QStringList& words)
{
    TQViewChatCtrl* chat = ShownChat();
    bool isNumber = false;
    const quint64 userID = words[1].toULongLong(&isNumber);
    // The target is looked up by the user id stored with the entry, not by its label. No chat, a
    // malformed id and an unknown user all end in -1 and in one failed answer, before anything is
    // typed.
    const int entry = chat && isNumber ? chat->popBtn_ChatUser()->findData(QVariant::fromValue<quint64>(userID)) : -1;
    if (entry < 0)
        return Answer(Reply("chat", false));
    chat->popBtn_ChatUser()->setCurrentIndex(entry);
    // Typed and sent as a person does: the keys go to the message field itself.
    QTest::keyClicks(chat->textView_Msg(), QStringList(words.mid(2)).join(' '));
    QTest::keyClick(chat->textView_Msg(), Qt::Key_Return);
    // The emptied message field is taken as the sign that Return sent the text; a text still
    // standing there gives "ok" false.
    Answer(Reply("chat", chat->textView_Msg()->toPlainText().isEmpty()));
}

void ClientScript::ShareDesktop()
{
    // The window's own share step, without the presenter check of the tool-bar command.
    TQWndMainFrameCtrl* frame = ShownMeetingWindow();
    if (!frame || !frame->meetingRoomActionAdaptor())
        return Answer(Reply("share", false));
    frame->startVncHost();
    // Says only that the share step was started; whether the desktop arrives is seen at a viewer
    // with "wait desktop".
    Answer(Reply("share", true));
}

void ClientScript::PressAlert()
{
    TQWndMainFrameCtrl* frame = ShownMeetingWindow();
    if (!frame || !frame->wnd_AlertMsg() || !frame->wnd_AlertMsg()->isVisible())
        return Answer(Reply("alert", false));
    QJsonObject answer = Reply("alert", true);
    // Text and room state are read before the press, while the alert is still up.
    answer["text"] = frame->lab_AlertMsg()->text();
    answer["roomClosed"] = frame->isRoomClosed();
    // The alert's own event loop runs until the press; the answer goes first.
    Answer(answer);
    // Runs on a later turn of the event loop, after this command has returned. The button is the
    // timer's context, so the click is dropped if the button is destroyed first.
    QTimer::singleShot(0, frame->btn_AlertOK(), &QPushButton::click);
}

} // namespace e2e
