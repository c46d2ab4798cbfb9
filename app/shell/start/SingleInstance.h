// One client per user: the first process listens on a local socket that only its user can reach;
// a later one hands it its launch link, or asks it to re-open, and ends. Messages are a 4-byte
// big-endian length and that many bytes, one kind byte ('U' a link, 'R' re-open) and, for a
// link, its UTF-8 text; a message longer than kMaxInstanceMessage ends its connection unread.
// Link texts are never logged (a link may hold a password). Main thread only.
//
// The sockets are the system's own, watched by the event loop: Qt's local sockets would load Qt
// Network, with Kerberos, libproxy and Brotli, at every start for this one exchange.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

class QSocketNotifier;

namespace shell {

inline constexpr qint32 kMaxInstanceMessage = 64 * 1024;

// The socket's path for that application id: in $XDG_RUNTIME_DIR when that is the user's own and
// private (mode 0700), or else in a folder of the user's own (mode 0700) under the temporary
// folder. None when no such private folder can be had (the folder exists but is not the user's
// own and private).
std::optional<QString> InstanceSocketPath(const QString& appId);

// A link message (null link: re-open), framed.
QByteArray InstanceMessage(const std::optional<QString>& url);

// Sends the message to the running process at that path; false when none answers, the process
// that answers is not of the user listenerUid (this process's user unless a test says otherwise),
// or the message did not leave within the time-out.
bool SendToRunningInstance(const QString& socketPath, const std::optional<QString>& url, int timeoutMs = 3000,
                           uid_t listenerUid = ::getuid());

class SingleInstance final : public QObject
{
public:
    using UrlHandler = std::function<void(const QString& url)>;
    using ReopenHandler = std::function<void()>;

    SingleInstance();
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Listens at that path, user access only; a socket file that no process answers on is
    // replaced. False when another process answers there or the socket cannot be made (two
    // processes that start in the same instant may both listen; the later one then owns the
    // path).
    bool listen(const QString& socketPath);
    bool isListening() const;
    // Who receives what later processes send; messages that arrive without one are dropped.
    void setHandlers(UrlHandler onUrl, ReopenHandler onReopen);

private:
    class Connection;

    void onConnection();
    void onReadable(Connection* connection);
    void End(Connection* connection);
    // Stops listening and removes the socket file while it is still this listener's.
    void Close();

    UrlHandler m_onUrl;
    ReopenHandler m_onReopen;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_listening;
    QByteArray m_socketFile;
    ino_t m_socketInode = 0;
    dev_t m_socketDevice = 0;
    int m_connections = 0;
};

// The advice's sound-server part, "PULSE_SERVER='<server>' " as one shell word and a space: the
// server this process's sound library reaches, PULSE_SERVER as given (pulseServer), else the
// socket PulseAudio keeps in the runtime folder the environment names (runtimeDir); empty when
// neither is set.
QByteArray SoundServerAssignment(const QByteArray& pulseServer, const QByteArray& runtimeDir);

// The start of a process: listens as the first client of this user, or hands the link (none: a
// re-open) to the running one. True when the running client took it, and this process is to end
// with 0, having said so in one line on standard error (with how to run a second client beside
// the first); false when this process is the first, or when no socket can be had and it runs
// alone.
bool HandedToRunningInstance(SingleInstance& instance, const QString& appId, const std::optional<QString>& url);

} // namespace shell
