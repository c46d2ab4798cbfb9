#include "shell/start/SingleInstance.h"

#include "shell/TQLogAdaptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {
namespace {

constexpr char kUrlKind = 'U';
constexpr char kReopenKind = 'R';
// A peer of the same user that opens connections and sends nothing cannot make us hold more.
constexpr int kMaxConnections = 16;

// The folder exists (made here when missing), is a folder and not a link, belongs to this user
// and no one else may enter it.
bool PrivateFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace

std::optional<QString> InstanceSocketPath(const QString& appId)
{
    const QString name = appId + QStringLiteral(".instance");
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(name);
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

bool SendToRunningInstance(const QString& socketPath, const std::optional<QString>& url, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(InstanceMessage(url));
    while (socket.bytesToWrite() > 0)
    {
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

SingleInstance::SingleInstance() = default;

void SingleInstance::setHandlers(UrlHandler onUrl, ReopenHandler onReopen)
{
    m_onUrl = std::move(onUrl);
    m_onReopen = std::move(onReopen);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen(const QString& socketPath)
{
    // Listening with user access moves a new socket file over the path, so a running client is
    // found by asking it first; a file that no process answers on was left by one that ended.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(1000))
        return false;
    QLocalServer::removeServer(socketPath);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath))
    {
        TQLogAdaptor::Log(QStringLiteral("instance socket: %1").arg(server->errorString()));
        return false;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, this, [this] { onConnection(); });
    m_server = std::move(server);
    return true;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection())
    {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (m_server->findChildren<QLocalSocket*>().size() > kMaxConnections)
        {
            socket->abort();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        onReadable(socket);
    }
}

void SingleInstance::onReadable(QLocalSocket* socket)
{
    // A handler may run events (a sheet) in which the connection ends and goes.
    const QPointer<QLocalSocket> alive(socket);
    while (alive && socket->bytesAvailable() >= 4)
    {
        char head[4];
        if (socket->peek(head, 4) != 4)
            return;
        const quint32 length = qFromBigEndian<quint32>(head);
        if (length < 1 || length > static_cast<quint32>(kMaxInstanceMessage))
        {
            // The length alone is logged: the text may hold a password.
            TQLogAdaptor::Log(QStringLiteral("instance message of %1 bytes dropped").arg(length));
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < 4 + static_cast<qint64>(length))
            return;
        socket->read(4);
        const QByteArray body = socket->read(length);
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
    std::fprintf(stderr,
                 "A client is running already with the runtime folder %s: it takes over this start, which ends "
                 "here. To run a second client beside it, give that one a runtime folder of its own, keeping the "
                 "sound server: PULSE_SERVER=unix:%s/pulse/native XDG_RUNTIME_DIR=\"$(mktemp -d)\"\n",
                 shown.constData(), shown.constData());
    return true;
}

} // namespace shell
