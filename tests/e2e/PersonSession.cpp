#include "PersonSession.h"

#include "E2eSupport.h"
#include "PollUntil.h"
#include "log/LogTypes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace e2etest
{

using kes_test::PollUntil;

namespace
{

// The meeting window's tool-bar item that opens a board (its fourth), from the window's top-left
// corner, and the title of the annotation palette that comes with an open board.
const QPoint kOpenBoardItem(245, 29);
const QString kPaletteTitle = QStringLiteral("Annotation Tools");

} // namespace

bool PersonSite::Start(const QStringList& extra)
{
    if (!m_server.Start(Env("KES_CONFSERVER"), QStringList{"room", "--puppet-control"} + extra))
        return false;
    const std::optional<QString> line =
        m_server.NextLine([](const QString& text) { return text.startsWith("login site: "); });
    if (!line)
        return false;
    const QRegularExpressionMatch port = QRegularExpression(R"(:(\d+);)").match(*line);
    m_loginPort = port.hasMatch() ? static_cast<quint16>(port.captured(1).toUInt()) : 0;
    // The file-list server's line comes last in the block the server prints at start.
    return m_loginPort != 0 &&
           m_server
               .NextLine([](const QString& text) { return text.startsWith("file-list server: "); })
               .has_value();
}

std::optional<QString> PersonSite::Puppet(const QString& line)
{
    m_server.Send(line);
    return m_server.NextLine([](const QString& text) { return text.startsWith("puppet: "); });
}

bool PersonSite::WaitForEntered(int count)
{
    const QRegularExpression heard(QStringLiteral(R"(^puppet: heard 6517 (\d+)$)"));
    return PollUntil(
        [&]
        {
            const std::optional<QString> answer = Puppet(QStringLiteral("heard 6517"));
            const QRegularExpressionMatch match = heard.match(answer.value_or(QString()));
            return match.hasMatch() && match.captured(1).toInt() >= count;
        },
        std::chrono::minutes(1));
}

PersonClient::PersonClient(const PersonSite& site, const QString& name)
    : m_site(site), m_name(name), m_home(("kes-person-" + name).toStdString())
{
}

PersonClient::~PersonClient()
{
    m_watch.EndingByTest();
    if (m_watch.Ended())
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(15000))
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString PersonClient::HomeFile(const QString& relative) const
{
    return QDir(QString::fromStdString(m_home.Path().string())).filePath(relative);
}

// The site as the user's own server: the login form opens on it, with nothing else to type
// but the account.
bool PersonClient::WriteConfiguration()
{
    if (!QDir().mkpath(HomeFile("Documents")))
        return false;
    QFile file(HomeFile("Documents/configData.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString port = QString::number(m_site.LoginPort());
    file.write(
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n"
            "<Login><ServerAddr0>127.0.0.1</ServerAddr0><LastServerAddr>127.0.0.1</LastServerAddr>"
            "<SetServerAddr>1</SetServerAddr></Login>\n"
            "<Network><SetServerPort>1</SetServerPort><ServerPort>%1</ServerPort></Network>\n"
            "</Root>\n")
            .arg(port)
            .toUtf8());
    return file.flush();
}

// A quit asked for by a signal ends the process after the deployment's time limit, whatever it
// is doing then. The product's few seconds are for an idle desktop; the tests beside this one
// load the machine enough to slow an orderly quit past them, so the program here gets longer.
// A quit that really hangs still ends within the limit, with the status that says so.
bool PersonClient::WriteDeployment(const QString& folder)
{
    if (!QDir().mkpath(folder + "/" KES_APP_ID))
        return false;
    QFile file(folder + "/" KES_APP_ID "/deployment.conf");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QStringLiteral("[Quit]\nTimeLimitSeconds=%1\n").arg(kQuitTimeLimitSeconds).toUtf8());
    return file.flush();
}

bool PersonClient::Start(const QStringList& arguments, const QMap<QString, QString>& environment)
{
    m_input = XInput::Open();
    const std::optional<QProcessEnvironment> env = ClientEnvironment(m_home);
    if (!m_input || !env || !WriteConfiguration())
        return false;
    m_env = *env;
    const QString deployment = HomeFile("xdg");
    if (!WriteDeployment(deployment))
        return false;
    // First, before the desktop's folders, whose other settings stay as they are.
    m_env.insert("XDG_CONFIG_DIRS", deployment + ":" + m_env.value("XDG_CONFIG_DIRS", "/etc/xdg"));
    for (auto it = environment.begin(); it != environment.end(); ++it)
        m_env.insert(it.key(), it.value());
    m_process.setProcessEnvironment(m_env);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_watch.Prepare();
    // What the program's crash handler leaves for its next start.
    m_watch.AlsoShow(QStringLiteral("crash report"),
                     HomeFile("Documents/.CrashReporterPending/pending.report"));
    // Its own logs: the meeting's requests and pushes, and the session layer's connections,
    // time-outs and reconnects (a client that leaves the room on its own tells why there).
    m_watch.AlsoShowFiles(QStringLiteral("meeting log"), HomeFile("Documents/log"), QStringLiteral("TQDeskTop-*.log"));
    m_watch.AlsoShowFiles(QStringLiteral("session log"), HomeFile("Documents/log"), QStringLiteral("TQNet-*.log"),
                          Kestrune::kDefaultLogScrambleMask);
    m_process.start(Env("KES_BUILD_TREE") + "/app/kestrune", arguments);
    if (!m_process.waitForStarted())
        return false;
    m_watch.Started();
    return true;
}

QString PersonClient::ErrorOutput()
{
    return m_watch.ErrorOutput();
}

QList<XInput::Window> PersonClient::OwnWindows()
{
    const qint64 pid = m_process.processId();
    QList<XInput::Window> own = m_input->Windows();
    // Qt names the process on every window it makes; the window manager's own windows name none.
    own.removeIf([pid](const XInput::Window& window) { return window.pid != pid; });
    return own;
}

std::optional<XInput::Window>
PersonClient::WaitForWindow(const QString& title,
                            const std::function<bool(const XInput::Window&)>& accept,
                            std::chrono::milliseconds bound)
{
    std::optional<XInput::Window> found;
    PollUntil(
        [&]
        {
            for (const XInput::Window& window : OwnWindows())
                if (window.title.contains(title) && (!accept || accept(window)))
                    found = window;
            return found.has_value() || m_watch.Ended();
        },
        bound);
    return found;
}

bool PersonClient::WaitForNoWindow(const QString& title)
{
    return PollUntil(
        [&]
        {
            const QList<XInput::Window> own = OwnWindows();
            return std::none_of(own.begin(), own.end(), [&](const XInput::Window& window)
                                { return window.title.contains(title); });
        },
        std::chrono::minutes(1));
}

bool PersonClient::WaitForNoSheet()
{
    return PollUntil(
        [&]
        {
            const QList<XInput::Window> own = OwnWindows();
            return std::none_of(own.begin(), own.end(),
                                [](const XInput::Window& window) { return window.title == kSheetTitle; });
        },
        std::chrono::minutes(1));
}

std::optional<XInput::Window> PersonClient::LoginWindow()
{
    // 420 x 560 below the window's menu bar.
    return WaitForWindow(kLoginWindowTitle, [](const XInput::Window& window)
                         { return window.frame.width() == 420 && window.frame.height() >= 560 &&
                                  window.frame.height() < 600; });
}

std::optional<XInput::Window> PersonClient::MeetingWindow()
{
    return WaitForWindow(kClientWindowTitle, [](const XInput::Window& window)
                         { return window.frame.width() >= 800 && window.frame.height() >= 600; });
}

bool PersonClient::LogIn(const QString& user, const QString& password)
{
    // A person whose typing went astray (a busy machine may still be laying the window out when
    // the first click comes) reads the message, closes it and types again.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        bool entered = false;
        const std::optional<XInput::Window> message = TryLogIn(user, password, &entered);
        if (!message)
            return entered;
        m_input->Activate(message->id);
        m_input->Key("Return");
    }
    return false;
}

std::optional<XInput::Window> PersonClient::OpenBoard()
{
    // The presenter's right may still be on its way to a busy program when the click comes: it
    // then asks whether to request the right, and the person says no and clicks again. A click
    // that nothing answers is made again too.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const std::optional<XInput::Window> meeting = MeetingWindow();
        if (!meeting)
            return std::nullopt;
        m_input->Activate(meeting->id);
        m_input->Click(meeting->frame.topLeft() + kOpenBoardItem);
        std::optional<XInput::Window> palette;
        std::optional<XInput::Window> question;
        PollUntil(
            [&]
            {
                for (const XInput::Window& window : OwnWindows())
                {
                    if (window.title == kPaletteTitle)
                        palette = window;
                    if (window.title == kSheetTitle)
                        question = window;
                }
                return palette || question || m_watch.Ended();
            },
            std::chrono::seconds(15));
        if (palette || m_watch.Ended())
            return palette;
        if (!question)
            continue;
        m_input->Activate(question->id);
        m_input->Key("Escape");
        if (!WaitForNoSheet())
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<XInput::Window> PersonClient::TryLogIn(const QString& user, const QString& password, bool* entered,
                                                     const Submit& submit)
{
    if (entered)
        *entered = false;
    const std::optional<XInput::Window> login = LoginWindow();
    if (!login)
        return std::nullopt;
    m_input->Activate(login->id);
    // The account page's fields and button, where the login window's 420 x 560 below its menu
    // bar shows them.
    const QPoint topLeft = login->frame.topLeft() + QPoint(0, login->frame.height() - 560);
    m_input->Click(topLeft + QPoint(190, 241));
    m_input->Key("Ctrl+a");
    m_input->Type(user);
    m_input->Click(topLeft + QPoint(190, 296));
    m_input->Key("Ctrl+a");
    m_input->Type(password);
    if (submit.key.isEmpty())
        m_input->Click(topLeft + QPoint(209, 393));
    else
        m_input->Key(submit.key);
    std::optional<XInput::Window> message;
    bool inMeeting = false;
    PollUntil(
        [&]
        {
            for (const XInput::Window& window : OwnWindows())
            {
                if (window.title == kSheetTitle)
                    message = window;
                if (window.title.contains(kClientWindowTitle) && window.frame.width() >= 800 &&
                    window.frame.height() >= 600)
                    inMeeting = true;
            }
            return inMeeting || message.has_value() || m_watch.Ended();
        },
        std::chrono::minutes(2));
    if (entered)
        *entered = inMeeting;
    return inMeeting ? std::nullopt : message;
}

std::optional<int> PersonClient::WaitForExit(int milliseconds)
{
    if (!PollUntil(
            [&]
            { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(50); },
            std::chrono::milliseconds(milliseconds)))
        return std::nullopt;
    if (m_process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process.exitCode();
}

namespace
{

// A menu of the window's menu bar on screen: a pop-up of the client's own that hangs from the
// bar (a tool tip is a pop-up too, but a line high).
std::optional<XInput::Window> BarMenu(PersonClient& client, const XInput::Window& window,
                                      unsigned long other = 0)
{
    for (const XInput::Window& shown : client.OwnWindows())
        if (shown.popup && shown.id != other && shown.frame.height() >= 40 &&
            std::abs(shown.frame.top() - window.frame.top()) <= 60)
            return shown;
    return std::nullopt;
}

// The menu's picture once it holds still: two looks a tenth of a second apart agree.
QImage SettledMenu(XInput& input, const QRect& frame)
{
    QImage last;
    QImage now;
    PollUntil(
        [&]
        {
            last = now;
            now = input.Grab(frame);
            return !now.isNull() && now == last;
        },
        std::chrono::minutes(1));
    return now;
}

} // namespace

// A menu opened by the click has no item selected, one reached with Right its first. Each key
// goes once the menu shows what the one before did, as a person's eyes follow the menu: keys that
// come before the menu is up go to the window instead.
bool ChooseMenuItem(PersonClient& client, const XInput::Window& window, int menu, int item)
{
    XInput& input = client.Input();
    std::optional<XInput::Window> open;
    // A click that a busy program did not take is made again, as a person clicks again.
    for (int attempt = 0; attempt < 3 && !open; ++attempt)
    {
        if (!BarMenu(client, window))
            input.Click(window.frame.topLeft() + QPoint(20, 10));
        PollUntil([&] { return (open = BarMenu(client, window)).has_value(); }, std::chrono::seconds(20));
    }
    if (!open)
        return false;
    QImage shown = SettledMenu(input, open->frame);
    for (int i = 0; i < menu; ++i)
    {
        // The next title's menu replaces this one.
        const unsigned long before = open->id;
        input.Key(QStringLiteral("Right"));
        if (!PollUntil([&] { return (open = BarMenu(client, window, before)).has_value(); }, std::chrono::minutes(1)))
            return false;
        shown = SettledMenu(input, open->frame);
    }
    for (int i = menu == 0 ? -1 : 0; i < item; ++i)
    {
        // The highlight moves down.
        input.Key(QStringLiteral("Down"));
        if (!PollUntil([&] { return input.Grab(open->frame) != shown; }, std::chrono::minutes(1)))
            return false;
        shown = SettledMenu(input, open->frame);
    }
    input.Key(QStringLiteral("Return"));
    return PollUntil([&] { return !BarMenu(client, window); }, std::chrono::minutes(1));
}

bool EnterAs(PersonClient& client, const QString& user)
{
    return client.Start() && client.LogIn(user, user);
}

std::optional<QRect> MoveMeetingWindow(PersonClient& client, QPoint to)
{
    const std::optional<XInput::Window> meeting = client.MeetingWindow();
    if (!meeting)
        return std::nullopt;
    client.Input().Move(meeting->id, to);
    std::optional<QRect> frame;
    PollUntil(
        [&]
        {
            for (const XInput::Window& window : client.OwnWindows())
                if (window.id == meeting->id && (window.frame.topLeft() - to).manhattanLength() <= 64)
                    frame = window.frame;
            return frame.has_value();
        },
        std::chrono::seconds(30));
    return frame;
}

} // namespace e2etest
