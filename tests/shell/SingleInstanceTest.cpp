// One client per user: a later process hands its link, or a re-open, to the first one over a
// local socket private to the user, and ends with 0; a message over the cap is dropped; a socket
// file left by an ended process is taken over.
#include "shell/start/SingleInstance.h"

#include "ShellTestEnv.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using shelltest::RunUntil;
using shelltest::ScopedEnv;

constexpr char kAppId[] = "org.kestrune.InstanceTest";

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(runtime);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        instance.emplace();
        instance->setHandlers([this](const QString& url) { urls.push_back(url); }, [this] { ++reopens; });
    }

    // A later start with these arguments; its exit code (its standard error in childErrors).
    int StartChild(const QStringList& arguments)
    {
        QProcess child;
        child.start(QString::fromLocal8Bit(qgetenv("KES_INSTANCE_CHILD")), QStringList{kAppId} + arguments);
        EXPECT_TRUE(RunUntil([&] { return child.state() == QProcess::NotRunning; }));
        childErrors = QString::fromLocal8Bit(child.readAllStandardError());
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }
    // The later start said, in one line, that the running client took over and how to run a
    // second one beside it.
    void ExpectHandOverLine()
    {
        const QStringList lines = childErrors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << childErrors.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("A client is running already with the runtime folder ") +
                                        runtime + QStringLiteral(":")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("XDG_RUNTIME_DIR="))) << lines[0].toStdString();
    }

    // Sends raw bytes; true when the running client ended the connection.
    static bool SendRaw(const QString& path, const QByteArray& bytes)
    {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(3000))
            return false;
        socket.write(bytes);
        socket.waitForBytesWritten(3000);
        return RunUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; });
    }

    kes_test::TempDir dir{"kes-shell-instance"};
    QString runtime = QString::fromStdString(dir.File("runtime"));
    ScopedEnv xdg{"XDG_RUNTIME_DIR", dir.File("runtime").c_str()};
    std::optional<shell::SingleInstance> instance;
    std::vector<QString> urls;
    int reopens = 0;
    QString childErrors;
};

TEST_F(SingleInstanceTest, ALaterStartHandsOverItsLinkOrAReopenAndEndsWithZero)
{
    ASSERT_FALSE(shell::HandedToRunningInstance(*instance, kAppId, std::nullopt));
    ASSERT_TRUE(instance->isListening());

    // A link with escapes, parentheses and text that is not ASCII arrives as it was given.
    const QString link = QStringLiteral("launcher.tqent://userName(b%C3%A9a)userPwd(s3cr%29t)roomID(1008)userType(1)");
    EXPECT_EQ(StartChild({link}), 0);
    ExpectHandOverLine();
    // The link itself is never shown: it may hold a password.
    EXPECT_FALSE(childErrors.contains(QStringLiteral("s3cr"))) << childErrors.toStdString();
    EXPECT_EQ(StartChild({"-psn_0", QStringLiteral("launcher.tqent://nickName(%1)").arg(QString(3000, QChar(0x263A)))}), 0);
    EXPECT_EQ(StartChild({}), 0);
    ExpectHandOverLine();
    ASSERT_TRUE(RunUntil([&] { return urls.size() == 2 && reopens == 1; }));
    EXPECT_EQ(urls[0], link);
    EXPECT_EQ(urls[1].size(), QStringLiteral("launcher.tqent://nickName()").size() + 3000);

    // With no client running the later start is the first one itself.
    instance.reset();
    EXPECT_EQ(StartChild({link}), 3);
    EXPECT_TRUE(childErrors.isEmpty()) << childErrors.toStdString();
}

TEST_F(SingleInstanceTest, AMessageOverTheCapOrOfNoKnownKindIsDropped)
{
    ASSERT_FALSE(shell::HandedToRunningInstance(*instance, kAppId, std::nullopt));
    const QString path = QDir(runtime).filePath(QStringLiteral("%1.instance").arg(kAppId));
    auto header = [](quint32 length) {
        QByteArray bytes(4, '\0');
        qToBigEndian<quint32>(length, bytes.data());
        return bytes;
    };
    // Only the length is read before the connection ends: the body is never held.
    EXPECT_TRUE(SendRaw(path, header(shell::kMaxInstanceMessage + 1) + QByteArray(4096, 'U')));
    EXPECT_TRUE(SendRaw(path, header(0xFFFFFFFFu)));
    EXPECT_TRUE(SendRaw(path, header(0)));
    // A message of an unknown kind, or a re-open with a body, does nothing.
    QLocalSocket odd;
    odd.connectToServer(path);
    ASSERT_TRUE(odd.waitForConnected(3000));
    odd.write(header(3) + "Xab" + header(2) + "Rx");
    // A message of exactly the cap is taken, after them on the same connection.
    const QByteArray largest = "U" + QByteArray(shell::kMaxInstanceMessage - 1, 'a');
    odd.write(header(largest.size()) + largest);
    ASSERT_TRUE(RunUntil([&] { return !urls.empty(); }));
    EXPECT_EQ(urls.front().size(), shell::kMaxInstanceMessage - 1);
    EXPECT_EQ(urls.size(), 1u);
    EXPECT_EQ(reopens, 0);
    // A message sent in pieces is taken once whole.
    const QByteArray framed = shell::InstanceMessage(QStringLiteral("launcher.tqent://roomID(1)"));
    odd.write(framed.left(2));
    odd.waitForBytesWritten(3000);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    odd.write(framed.mid(2));
    ASSERT_TRUE(RunUntil([&] { return urls.size() == 2; }));
    EXPECT_EQ(urls.back(), QStringLiteral("launcher.tqent://roomID(1)"));
}

TEST_F(SingleInstanceTest, TheSocketIsPrivateToTheUserAndAStaleOneIsTakenOver)
{
    struct Case
    {
        const char* name;
        bool withRuntimeDir;
    };
    for (const Case c : {Case{"in the runtime folder", true}, Case{"in a private folder of the user's", false}})
    {
        SCOPED_TRACE(c.name);
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.withRuntimeDir ? dir.File("runtime").c_str() : nullptr);
        ScopedEnv tmp("TMPDIR", dir.File("tmp").c_str());
        QDir().mkpath(QString::fromStdString(dir.File("tmp")));
        const std::optional<QString> path = shell::InstanceSocketPath(kAppId);
        ASSERT_TRUE(path);

        // A socket file that no process answers on, as a crashed client leaves it.
        const QByteArray name = QFile::encodeName(*path);
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(stale);

        shell::SingleInstance first;
        ASSERT_TRUE(first.listen(*path));
        struct stat info{};
        ASSERT_EQ(::lstat(name.constData(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << info.st_mode;
        const QByteArray folder = QFile::encodeName(QFileInfo(*path).absolutePath());
        ASSERT_EQ(::lstat(folder.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << info.st_mode;
        // A second listener is refused while the first answers.
        shell::SingleInstance second;
        EXPECT_FALSE(second.listen(*path));
    }

    // A folder of that name that others may enter is not used.
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv tmp("TMPDIR", dir.File("open").c_str());
    const QString open = QString::fromStdString(dir.File("open"));
    const QString folder = QDir(open).filePath(QStringLiteral("%1-%2").arg(kAppId).arg(::getuid()));
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    EXPECT_FALSE(shell::InstanceSocketPath(kAppId));
}

// A runtime folder that is not the user's own and private could hold another user's listener:
// the socket goes to the user's own private folder instead.
TEST_F(SingleInstanceTest, ARuntimeFolderThatIsNotTheUsersOwnAndPrivateIsNotUsed)
{
    struct Case
    {
        const char* name;
        mode_t mode;
        bool otherOwner;
    };
    const Case cases[] = {
        {"open to all, as /tmp", 01777, false},
        {"readable by others", 0755, false},
        {"writable by the group", 0770, false},
        {"of another user", 0700, true},
    };
    ScopedEnv tmp("TMPDIR", dir.File("tmp").c_str());
    const QString tmpFolder = QString::fromStdString(dir.File("tmp"));
    QDir().mkpath(tmpFolder);
    const QString own = QDir(tmpFolder).filePath(QStringLiteral("%1-%2").arg(kAppId).arg(::getuid()));
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.File("runtime-" + std::to_string(++index));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        // Only root can give a folder away; anyone else has none of another user's to try.
        if (c.otherOwner && (::getuid() != 0 || ::chown(folder.c_str(), 65534, 65534) != 0))
            continue;
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", folder.c_str());
        const std::optional<QString> path = shell::InstanceSocketPath(kAppId);
        ASSERT_TRUE(path);
        EXPECT_EQ(QFileInfo(*path).absolutePath(), own);
    }
    // The test's own runtime folder, private, is used; a relative one is not.
    EXPECT_EQ(QFileInfo(*shell::InstanceSocketPath(kAppId)).absolutePath(), runtime);
    ScopedEnv relative("XDG_RUNTIME_DIR", "runtime");
    EXPECT_EQ(QFileInfo(*shell::InstanceSocketPath(kAppId)).absolutePath(), own);
}

// The advice names the sound server this process reaches: PULSE_SERVER as set, else the socket
// PulseAudio keeps in the runtime folder of the environment, never the folder of our own socket
// (which, for a refused runtime folder, is our fallback under the temporary folder).
TEST(SoundServerAssignment, NamesTheServerAsOneShellWord)
{
    struct Case
    {
        const char* pulseServer;
        const char* runtimeDir;
        const char* expect;
    };
    const Case cases[] = {
        {"", "/run/user/1000", "PULSE_SERVER='unix:/run/user/1000/pulse/native' "},
        {"unix:/tmp/private pulse/native", "/run/user/1000", "PULSE_SERVER='unix:/tmp/private pulse/native' "},
        {"tcp:host'name", "", "PULSE_SERVER='tcp:host'\\''name' "},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::SoundServerAssignment(c.pulseServer, c.runtimeDir), QByteArray(c.expect)) << c.pulseServer;
}

TEST_F(SingleInstanceTest, WithTheRuntimeFolderRefusedTheAdviceNamesItsSoundServerNotTheFallbackFolder)
{
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0755), 0);
    ScopedEnv tmp("TMPDIR", dir.File("tmp").c_str());
    QDir().mkpath(QString::fromStdString(dir.File("tmp")));
    ScopedEnv pulse("PULSE_SERVER", nullptr);
    const QString socketFolder = QFileInfo(*shell::InstanceSocketPath(kAppId)).absolutePath();
    ASSERT_NE(socketFolder, runtime);
    ASSERT_FALSE(shell::HandedToRunningInstance(*instance, kAppId, std::nullopt));
    ASSERT_TRUE(instance->isListening());
    EXPECT_EQ(StartChild({}), 0);
    EXPECT_TRUE(childErrors.contains(QStringLiteral("PULSE_SERVER='unix:%1/pulse/native' ").arg(runtime)))
        << childErrors.toStdString();
    EXPECT_FALSE(childErrors.contains(socketFolder + QStringLiteral("/pulse")))
        << "the fallback folder is no sound server's: " << childErrors.toStdString();
    ASSERT_TRUE(RunUntil([&] { return reopens == 1; }));
}

// A link may hold a password: it is sent only to a listener of the same user, whose credentials
// the socket itself reports. (A test runs as one user: here the user expected of the listener is
// another.)
TEST_F(SingleInstanceTest, AListenerOfAnotherUserIsNotHandedTheLink)
{
    ASSERT_FALSE(shell::HandedToRunningInstance(*instance, kAppId, std::nullopt));
    const QString path = QDir(runtime).filePath(QStringLiteral("%1.instance").arg(kAppId));
    EXPECT_FALSE(shell::SendToRunningInstance(path, QStringLiteral("launcher.tqent://userPwd(my-secret)"), 3000,
                                              ::getuid() + 1));
    EXPECT_TRUE(shell::SendToRunningInstance(path, QStringLiteral("launcher.tqent://roomID(2)")));
    ASSERT_TRUE(RunUntil([&] { return !urls.empty(); }));
    EXPECT_EQ(urls, std::vector<QString>{QStringLiteral("launcher.tqent://roomID(2)")});
}

} // namespace
