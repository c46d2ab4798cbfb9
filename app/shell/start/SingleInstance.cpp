#include "shell/start/SingleInstance.h"

#include "shell/TQLogAdaptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <utility>

namespace shell {
namespace {

constexpr char kUrlKind = 'U';
constexpr char kReopenKind = 'R';
// A peer of the same user that opens connections and sends nothing cannot make us hold more.
constexpr int kMaxConnections = 16;

// The folder is a folder and not a link, belongs to this user and no one else may enter it.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// As IsPrivateFolder, the folder made here when missing.
bool PrivateFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsPrivateFolder(path);
}

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The socket address of a path; false when the path does not fit in one.
bool SocketAddress(const QByteArray& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

// A descriptor closed when it goes, unless taken.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int take() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// A blocking socket connected to the one at the path; invalid when none answers in time. The
// time-out also bounds each later send on it.
Descriptor ConnectTo(const QString& socketPath, int timeoutMs)
{
    sockaddr_un address;
    if (!SocketAddress(QFile::encodeName(socketPath), address))
        return Descriptor();
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return Descriptor();
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    // A listener whose backlog is full keeps a connect waiting: as long as the time-out, no more.
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)
        return Descriptor();
    while (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        if (errno != EINTR)
            return Descriptor();
    }
    return Descriptor(socket.take());
}

} // namespace

// One connection of a later process: its socket, watched for reading, and the bytes of its
// unfinished message (at most the header and the cap).
class SingleInstance::Connection final : public QObject
{
public:
    Connection(int fd, QObject* parent) : QObject(parent), fd(fd), notifier(fd, QSocketNotifier::Read) {}
    ~Connection() override
    {
        if (fd >= 0)
            ::close(fd);
    }

    int fd;
    QSocketNotifier notifier;
    QByteArray pending;
    bool ended = false;
};

std::optional<QString> InstanceSocketPath(const QString& appId)
{
    const QString name = appId + QStringLiteral(".instance");
    // The runtime folder only when it is what it ought to be: another user's folder, or one that
    // others may write to, could hold a listener of theirs that is handed our links, passwords
    // and all.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && IsPrivateFolder(runtime))
        return QDir(QFile::decodeName(runtime)).filePath(name);
    if (!runtime.isEmpty())
        TQLogAdaptor::Log(QStringLiteral("instance socket: the runtime folder is not this user's own and private"));
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2").arg(appId).arg(::getuid()));
    if (!PrivateFolder(QFile::encodeName(folder)))
        return std::nullopt;
    return QDir(folder).filePath(name);
}

QByteArray InstanceMessage(const std::optional<QString>& url)
{
    QByteArray body(1, url ? kUrlKind : kReopenKind);
    if (url)
        body += url->toUtf8();
    QByteArray framed(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), framed.data());
    return framed + body;
}

bool SendToRunningInstance(const QString& socketPath, const std::optional<QString>& url, int timeoutMs,
                           uid_t listenerUid)
{
    const Descriptor socket = ConnectTo(socketPath, timeoutMs);
    if (socket.get() < 0)
        return false;
    // The folder is private, but the link may hold a password: it goes to no process of another
    // user, whatever put its socket there.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer ||
        peer.uid != listenerUid)
    {
        TQLogAdaptor::Log(QStringLiteral("instance socket: the process listening there is not this user's"));
        return false;
    }
    const QByteArray message = InstanceMessage(url);
    qsizetype sent = 0;
    while (sent < message.size())
    {
        // No SIGPIPE from a client that went in between: a failed send is enough.
        const ssize_t written = ::send(socket.get(), message.constData() + sent,
                                       static_cast<size_t>(message.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        sent += written;
    }
    return true;
}

SingleInstance::SingleInstance() = default;

void SingleInstance::setHandlers(UrlHandler onUrl, ReopenHandler onReopen)
{
    m_onUrl = std::move(onUrl);
    m_onReopen = std::move(onReopen);
}

SingleInstance::~SingleInstance()
{
    Close();
}

void SingleInstance::Close()
{
    m_listening.reset();
    if (m_listener < 0)
        return;
    ::close(m_listener);
    m_listener = -1;
    // The file goes with the listener, unless a later process has moved its own over it since.
    struct stat info{};
    if (::lstat(m_socketFile.constData(), &info) == 0 && info.st_ino == m_socketInode && info.st_dev == m_socketDevice)
        ::unlink(m_socketFile.constData());
}

bool SingleInstance::listen(const QString& socketPath)
{
    // A running client is found by asking it first; a file that no process answers on was left
    // by one that ended, and is replaced.
    if (ConnectTo(socketPath, 1000).get() >= 0)
        return false;
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address;
    if (!SocketAddress(path, address))
    {
        TQLogAdaptor::Log(QStringLiteral("instance socket: the path is too long"));
        return false;
    }
    // The socket is made in a folder of its own that only this user can enter, given the user's
    // access alone, and then moved over the path: no one else can connect in between, and a
    // stale file is replaced in one step.
    QByteArray folder = QFile::encodeName(QFileInfo(socketPath).absolutePath()) + "/.instance-XXXXXX";
    if (!::mkdtemp(folder.data()))
    {
        TQLogAdaptor::Log(QStringLiteral("instance socket: %1").arg(SystemError()));
        return false;
    }
    const QByteArray staged = folder + "/s";
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un stagedAddress;
    QString error;
    if (!SocketAddress(staged, stagedAddress))
        error = QStringLiteral("the path is too long");
    else if (listener.get() < 0 ||
             ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&stagedAddress), sizeof stagedAddress) != 0 ||
             ::chmod(staged.constData(), 0600) != 0 || ::listen(listener.get(), SOMAXCONN) != 0 ||
             ::rename(staged.constData(), path.constData()) != 0)
        error = SystemError();
    ::unlink(staged.constData());
    ::rmdir(folder.constData());
    struct stat info{};
    if (error.isEmpty() && ::lstat(path.constData(), &info) != 0)
        error = SystemError();
    if (!error.isEmpty())
    {
        TQLogAdaptor::Log(QStringLiteral("instance socket: %1").arg(error));
        return false;
    }
    Close();
    m_socketFile = path;
    m_socketInode = info.st_ino;
    m_socketDevice = info.st_dev;
    m_listener = listener.take();
    m_listening = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
    QObject::connect(m_listening.get(), &QSocketNotifier::activated, this, [this] { onConnection(); });
    return true;
}

bool SingleInstance::isListening() const
{
    return m_listener >= 0;
}

void SingleInstance::onConnection()
{
    for (;;)
    {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (m_connections >= kMaxConnections)
        {
            ::close(fd);
            continue;
        }
        auto* connection = new Connection(fd, this);
        ++m_connections;
        QObject::connect(&connection->notifier, &QSocketNotifier::activated, this,
                         [this, connection] { onReadable(connection); });
        onReadable(connection);
    }
}

void SingleInstance::End(Connection* connection)
{
    if (connection->ended)
        return;
    connection->ended = true;
    connection->notifier.setEnabled(false);
    ::close(connection->fd);
    connection->fd = -1;
    --m_connections;
    connection->deleteLater();
}

void SingleInstance::onReadable(Connection* connection)
{
    // A handler may run events (a sheet) in which this connection is read, ends and goes.
    const QPointer<Connection> alive(connection);
    while (alive && !connection->ended)
    {
        // No more than the message in hand lacks: a peer cannot make us hold more than one.
        qsizetype wanted = 4;
        if (connection->pending.size() >= 4)
        {
            const quint32 length = qFromBigEndian<quint32>(connection->pending.constData());
            if (length < 1 || length > static_cast<quint32>(kMaxInstanceMessage))
            {
                // The length alone is logged: the text may hold a password.
                TQLogAdaptor::Log(QStringLiteral("instance message of %1 bytes dropped").arg(length));
                End(connection);
                return;
            }
            wanted = 4 + static_cast<qsizetype>(length);
        }
        if (connection->pending.size() < wanted)
        {
            const qsizetype had = connection->pending.size();
            connection->pending.resize(wanted);
            const ssize_t got = ::read(connection->fd, connection->pending.data() + had, static_cast<size_t>(wanted - had));
            connection->pending.resize(had + std::max<ssize_t>(got, 0));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (got <= 0)
            {
                End(connection);
                return;
            }
            continue;
        }
        const QByteArray body = connection->pending.mid(4);
        connection->pending.clear();
        if (body[0] == kUrlKind)
        {
            if (m_onUrl)
                m_onUrl(QString::fromUtf8(body.mid(1)));
        }
        else if (body[0] == kReopenKind && body.size() == 1)
        {
            if (m_onReopen)
                m_onReopen();
        }
    }
}

QByteArray SoundServerAssignment(const QByteArray& pulseServer, const QByteArray& runtimeDir)
{
    // The socket folder is no guide: when the runtime folder was refused it is our own fallback
    // under the temporary folder, where no sound server listens.
    QByteArray server = pulseServer;
    if (server.isEmpty() && !runtimeDir.isEmpty())
        server = "unix:" + runtimeDir + "/pulse/native";
    if (server.isEmpty())
        return {};
    // One shell word, whatever the path holds.
    server.replace("'", "'\\''");
    return "PULSE_SERVER='" + server + "' ";
}

bool HandedToRunningInstance(SingleInstance& instance, const QString& appId, const std::optional<QString>& url)
{
    const std::optional<QString> path = InstanceSocketPath(appId);
    if (!path)
    {
        TQLogAdaptor::Log(QStringLiteral("instance socket: no private folder"));
        return false;
    }
    if (instance.listen(*path))
        return false;
    if (!SendToRunningInstance(*path, url))
        return false;
    // A person who started a second client would otherwise see nothing happen at all.
    const QString folder = QFileInfo(*path).absolutePath();
    const QByteArray shown = QFile::encodeName(folder);
    const QByteArray sound = SoundServerAssignment(qgetenv("PULSE_SERVER"), qgetenv("XDG_RUNTIME_DIR"));
    std::fprintf(stderr,
                 "A client is running already with the runtime folder %s: it takes over this start, which ends "
                 "here. To run a second client beside it, give that one a runtime folder of its own, keeping the "
                 "sound server: %sXDG_RUNTIME_DIR=\"$(mktemp -d)\"\n",
                 shown.constData(), sound.constData());
    return true;
}

} // namespace shell
