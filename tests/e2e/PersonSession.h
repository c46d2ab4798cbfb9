// A person's session with the real program: the loopback site on free ports of its own and the
// program ("kestrune" of this tree) with a private home, driven only through the X server's
// pointer and keyboard (XInput), as a person drives it. Nothing here reaches into the client.
#pragma once

#include "E2eSupport.h"
#include "LineProcess.h"
#include "TempDir.h"
#include "XInput.h"

#include <QColor>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace e2etest
{

// "confserver room --puppet-control" with every port a free one, its login site's port read
// from what it prints.
class PersonSite
{
public:
    // `extra`: further confserver arguments ("--chair-password", "x", …).
    bool Start(const QStringList& extra = {});
    quint16 LoginPort() const { return m_loginPort; }
    // Puppet commands and what the server printed; `Heard(Server(), command)` counts requests.
    LineProcess& Server() { return m_server; }
    // Tells the site's puppets what to do ("join 7002 Chair chair", "datastate 7002 1001 2" …);
    // the server's answer line, or none when it does not answer.
    std::optional<QString> Puppet(const QString& line);
    // Waits until `count` participants, the puppets included, have entered the room (the server
    // heard that they are ready): a right given before a client has entered never reaches it,
    // as a chair grants it only to a participant on their list. False after a minute.
    bool WaitForEntered(int count);

private:
    LineProcess m_server;
    quint16 m_loginPort = 0;
};

// One client of the site, with a home of its own: its configuration names the site's port as
// the user's own server, so the login window needs only the account typed. Several clients may
// share the display: each looks only at the windows of its own process.
class PersonClient
{
public:
    PersonClient(const PersonSite& site, const QString& name);
    ~PersonClient(); // a client still running is ended (SIGKILL after a SIGTERM that it ignores)
    PersonClient(const PersonClient&) = delete;
    PersonClient& operator=(const PersonClient&) = delete;

    // Starts the program, with `environment` added to its own (KES_SYNTHETIC_CAMERA …); false
    // when it cannot start or the display has no XTest.
    bool Start(const QStringList& arguments = {}, const QMap<QString, QString>& environment = {});
    // The login window on screen (waits for it); none when it does not come.
    std::optional<XInput::Window> LoginWindow();
    // Types the account and password into the login window and presses Enter; true once a
    // meeting window is on screen. The start-up window enters the site's one room by itself.
    bool LogIn(const QString& user, const QString& password);
    // How the typed account is sent: with a click on Log In, or with a key in the password
    // field ("Return", "KP_Enter").
    struct Submit
    {
        QString key; // empty: the click
    };
    // Types the account and password into the login window once and sends them; the
    // program's message (the window titled "Kestrune") when one comes instead of the meeting
    // window, none otherwise. `entered`, when given, tells whether the meeting window came.
    std::optional<XInput::Window> TryLogIn(const QString& user, const QString& password, bool* entered = nullptr,
                                           const Submit& submit = {});
    // The meeting window when one is on screen (waits for it); none otherwise.
    std::optional<XInput::Window> MeetingWindow();
    // The windows on screen that this client's process made.
    QList<XInput::Window> OwnWindows();
    // A window of this display whose title contains `title` and that `accept`s (waits for it, at
    // most `bound`); none otherwise.
    std::optional<XInput::Window>
    WaitForWindow(const QString& title,
                  const std::function<bool(const XInput::Window&)>& accept = {},
                  std::chrono::milliseconds bound = std::chrono::minutes(2));
    // True once no window whose title contains `title` is on screen.
    bool WaitForNoWindow(const QString& title);
    // True once none of the program's sheets and messages (titled kSheetTitle alone) is on screen.
    bool WaitForNoSheet();
    // Opens a board with the meeting window's tool-bar item, as the room's presenter; the
    // annotation palette's window once it is on screen (the board is open), none otherwise. A
    // click that a busy program did not take is made again, as a person clicks again.
    std::optional<XInput::Window> OpenBoard();

    XInput& Input() { return *m_input; }
    QProcess& Process() { return m_process; }
    // How long the program's quit on a signal may take before it ends the process anyway (with
    // status 1); less than WaitForExit's default wait, so that a quit that hangs shows as that.
    static constexpr int kQuitTimeLimitSeconds = 20;

    // Waits for the program to end; its exit code, or none when it did not end, crashed or was
    // killed by a signal.
    std::optional<int> WaitForExit(int milliseconds = 30000);
    // The home's files: "Documents/configData.xml", the crash-report folder …
    QString HomeFile(const QString& relative) const;
    const QProcessEnvironment& Environment() const { return m_env; }
    // Everything the program wrote on its standard error so far (kept whole, and shown with how
    // the program ended and its crash report when the test fails: ProcessWatch).
    QString ErrorOutput();

private:
    bool WriteConfiguration();
    // The deployment settings of the program, in a folder for XDG_CONFIG_DIRS.
    bool WriteDeployment(const QString& folder);

    const PersonSite& m_site;
    QString m_name;
    kes_test::TempDir m_home;
    QProcessEnvironment m_env;
    QProcess m_process;
    std::unique_ptr<XInput> m_input;
    // After the process and the home: its record is taken before either goes.
    ProcessWatch m_watch{m_process, "kestrune of " + m_name};
};

// The program's meeting windows carry the product's title; the meeting window is the one of at
// least 800 x 600. The login window is titled for the login.
inline const QString kClientWindowTitle = QStringLiteral("Kestrune Meeting");
inline const QString kLoginWindowTitle = QStringLiteral("Log In to Kestrune");
// The sheets of the program carry the product's name, alone, as their title.
inline const QString kSheetTitle = QStringLiteral("Kestrune");

// Chooses an item of a menu of the window's menu bar (menu 0 the application menu, 1 the
// meeting menu, ...; item 0 its first) with a click on the first title and the arrow keys, each
// once the menu on screen has taken the one before; false when the menu does not come, does not
// answer a key or does not close.
bool ChooseMenuItem(PersonClient& client, const XInput::Window& window, int menu, int item);

// The pencil's green on a board's page (the palette's first colour), for counting a stroke's pixels.
inline bool PencilGreen(const QColor& colour)
{
    return colour.green() > 180 && colour.red() < 120 && colour.blue() < 120;
}

// Starts the program and logs in with the site's account of that name (its name is its password);
// false when the meeting window does not come.
bool EnterAs(PersonClient& client, const QString& user);

// Moves the client's meeting window (through the window manager) so that its top-left corner is at
// that point of the display; its place once there, none when it does not go.
std::optional<QRect> MoveMeetingWindow(PersonClient& client, QPoint to);

} // namespace e2etest
