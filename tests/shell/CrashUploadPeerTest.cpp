// The crash upload against an independent FTP server (pyftpdlib) on loopback, plain and over
// TLS with a test authority, and the question before sending, answered through the alert's
// real buttons.
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"
#include "shell/UsageStatistics.h"
#include "shell/crash/CrashReportSender.h"
#include "shell/crash/CrashFiles.h"
#include "shell/crash/CrashUpload.h"
#include "shell/crash/DqnFtpUpload.h"
#include "shell/crash/NetworkManager.h"

#include "platform/ISecretStore.h"
#include "platform/defaults/MemoryUserDefaults.h"

#include "Command.h"
#include "CrashTestSupport.h"
#include "ShellTestEnv.h"
#include "TempDir.h"
#include "UiTestImages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

using shelltest::ReadAll;
using shelltest::RunUntil;
using shelltest::WriteFile;

// A test authority and a server certificate for 127.0.0.1 that it signed, made once.
struct TestAuthority
{
    // Holds the keys and certificates for as long as the authority lives; the paths below are
    // derived from it, so it must be declared first.
    kes_test::TempDir dir{"crash-ftp-ca"};
    QString caCert = QString::fromStdString(dir.File("ca.pem"));
    QString serverCert = QString::fromStdString(dir.File("server.pem"));
    QString serverKey = QString::fromStdString(dir.File("server.key"));

    TestAuthority()
    {
        const std::string d = kes_test::ShellQuote(dir.Path().string());
        // The steps are joined with &&, so the first failure ends the chain and gives the exit
        // status. First comes the self-signed authority, then the server's key and request, then
        // the certificate signed by that authority. -nodes leaves the keys without a passphrase,
        // so the server can load them unattended. The subjectAltName entry is needed because
        // clients connect by IP address, and a certificate check compares that with the entry of
        // type IP.
        const kes_test::CommandResult made = kes_test::Run(
            "cd " + d +
            " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=KesTestCA -keyout ca.key -out ca.pem"
            " && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr"
            " && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext"
            " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
            " -extfile san.ext -out server.pem 2>&1");
        EXPECT_EQ(made.exitCode, 0) << made.output;
    }
};

TestAuthority& Authority()
{
    // Made at the first call and kept to the end of the process, so runs without a TLS test never
    // generate keys, and the TLS tests share one set.
    static TestAuthority authority;
    return authority;
}

// pyftpdlib serving `root`, stopped with the fixture.
class FtpPeer
{
public:
    FtpPeer(const QString& root, const QStringList& options)
    {
        const QString script = qEnvironmentVariable("KES_FTP_PEER");
        // Keeps warnings on the error channel, so the first line of standard output is the port
        // alone; the error text is still there for the message below.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{script, root} + options);
        EXPECT_TRUE(m_process.waitForStarted(10000)) << "python3 did not start";
        // Importing pyOpenSSL can take seconds on a busy machine.
        RunUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; });
        // The script prints the port it listens on as its first line. If it ended without one,
        // toInt() gives 0 and the next check fails with the script's error output.
        m_port = m_process.readLine().trimmed().toInt();
        EXPECT_GT(m_port, 0) << "pyftpdlib (python3-pyftpdlib) did not start: "
                             << m_process.readAllStandardError().toStdString();
    }
    ~FtpPeer()
    {
        // The server would run on by itself, so it is ended outright; the wait lets the process be
        // collected before its QProcess goes away.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Host and port without a scheme; the uploader takes such an address as FTP.
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_process;
    int m_port = 0;
};

struct UploadFixture : ::testing::Test
{
    kes_test::TempDir dir{"crash-upload"};
    QString root = QString::fromStdString(dir.File("server"));
    QString documents = QString::fromStdString(dir.File("Documents"));
    QDir d{documents};
    platform::MemoryUserDefaults defaults;

    void SetUp() override
    {
        // The server has the fixed part of the path from the start; the upload itself makes only
        // the day's folder below it.
        QDir().mkpath(root + "/mac/crash");
        QDir().mkpath(documents);
        shell::SetAppUserDefaults(&defaults);
        UsageStatistics::instance().ResetForTesting();
        // The uploader is one object for the whole process. The block, user name and TLS settings
        // of an earlier test would otherwise carry over into this one.
        DqnFtpUpload::sharedInstance().setFinishBlock(nullptr);
        DqnFtpUpload::sharedInstance().setUserName(QString());
        DqnFtpUpload::sharedInstance().setTls(QString(), false);
    }
    void TearDown() override
    {
        // A transfer still running would report to a block that belongs to the test, so it must
        // end before the block is dropped and the fixture's members are destroyed.
        RunUntil([] { return !DqnFtpUpload::sharedInstance().isSending(); });
        DqnFtpUpload::sharedInstance().setFinishBlock(nullptr);
        // The application holds a plain pointer to `defaults`, which is about to be destroyed with
        // the fixture.
        shell::SetAppUserDefaults(nullptr);
        UsageStatistics::instance().ResetForTesting();
    }

    // Must be the same account as in Server(), or every upload would end as a refused login.
    static QStringList Account() { return {"--user", "errorreport", "--password", "plornbuvick"}; }
    static QStringList Tls() { return {"--cert", Authority().serverCert, "--key", Authority().serverKey}; }

    CrashServer Server(const QString& host) const
    {
        // The last two values are the authority file, left empty, and whether TLS is required.
        // Tests that need other values change the returned copy.
        return CrashServer{host, "errorreport", "plornbuvick", QString(), false};
    }
    // An archive and its logDoc folder as the packing leaves them.
    CrashArchive MakeArchive(const QString& name = "2026-12-14-23-05-09-{01234567}.zip")
    {
        // The day is fixed here apart from the name, and it decides the folder on the server; all
        // the names used in this file carry the same day.
        CrashArchive archive{"2026-12-14", d.filePath(name), d.filePath("logDoc"), name};
        WriteFile(archive.archivePath, "PK archive bytes");
        // The folder gets a file, so its removal after sending has to cope with content.
        WriteFile(archive.logDocPath + "/Report.xml", "<root/>");
        return archive;
    }
    // Runs the chain to its end; answers whether the archive was sent.
    std::optional<bool> Upload(const CrashServer& server, const CrashArchive& archive)
    {
        // Empty until the chain reports, so "not finished yet" stays distinct from a failed
        // upload.
        std::optional<bool> sent;
        // The callback writes to a local variable by reference, so this function waits for the
        // chain before it returns.
        StartCrashUploadChain(server, archive, d.filePath("CrashReporter/unsent"), [&sent](bool ok) { sent = ok; });
        EXPECT_TRUE(RunUntil([&sent] { return sent.has_value(); }));
        return sent;
    }
    QString Arrived(const CrashArchive& archive) const
    {
        // The place under the server's root where a sent archive must appear: mac/crash, then the
        // day, then the archive's name.
        return QDir(root).filePath("mac/crash/" + archive.day + "/" + archive.archiveName);
    }
};

TEST_F(UploadFixture, PlainFtpStoresTheArchiveInTheDayFolder)
{
    FtpPeer peer(root, Account());
    const CrashArchive archive = MakeArchive();
    EXPECT_EQ(Upload(Server(peer.Host()), archive), true);
    EXPECT_EQ(ReadAll(Arrived(archive)), "PK archive bytes");
    // After a successful upload both the archive and its logDoc folder are removed, so nothing is
    // offered again.
    EXPECT_FALSE(QFileInfo::exists(archive.archivePath));
    EXPECT_FALSE(QFileInfo::exists(archive.logDocPath));
    // The link is the path on the server, without scheme, host or port.
    EXPECT_EQ(UsageStatistics::instance().crashDownloadLink(), "mac/crash/2026-12-14/" + archive.archiveName);
    // Each operation that was counted in must be counted out again by the end of the chain.
    EXPECT_EQ(NetworkManager::sharedInstance().networkOperationCount(), 0u);

    // The day folder exists now: its step fails, the file still goes.
    const CrashArchive second = MakeArchive("2026-12-14-23-59-00-{76543210}.zip");
    // This time the address carries its scheme, which must lead to the same server as the bare one
    // above.
    EXPECT_EQ(Upload(Server("ftp://" + peer.Host()), second), true);
    EXPECT_TRUE(QFileInfo::exists(Arrived(second)));
}

// Over TLS verified with the deployment's authority, both where the server merely offers it and
// where the setting requires it: the day folder and the archive arrive over protected control
// and data connections.
TEST_F(UploadFixture, TlsWithTheDeploymentAuthority)
{
    // The same account as for plain FTP, plus the certificate and key, so TLS is the only thing
    // that differs.
    FtpPeer peer(root, Account() + Tls());
    const struct
    {
        const char* name;
        bool required;
        const char* archiveName;
    } cases[] = {
        {"offered", false, "2026-12-14-23-05-09-{01234567}.zip"},
        {"required", true, "2026-12-14-23-59-00-{76543210}.zip"},
    };
    for (const auto& c : cases)
    {
        CrashServer server = Server(peer.Host());
        // Set in both cases: the certificate is checked against this file even where TLS is merely
        // offered.
        server.caFile = Authority().caCert;
        server.requireTls = c.required;
        // Each case has its own name, so the file stored by the first cannot satisfy the check of
        // the second.
        const CrashArchive archive = MakeArchive(c.archiveName);
        EXPECT_EQ(Upload(server, archive), true) << c.name;
        EXPECT_EQ(DqnFtpUpload::sharedInstance().lastStatus(), "upload success") << c.name;
        EXPECT_EQ(ReadAll(Arrived(archive)), "PK archive bytes") << c.name;
        EXPECT_FALSE(QFileInfo::exists(archive.archivePath)) << c.name;
    }
}

TEST_F(UploadFixture, RequiredTlsRefusesAPlainServer)
{
    FtpPeer peer(root, Account());
    CrashServer server = Server(peer.Host());
    server.requireTls = true;
    const CrashArchive archive = MakeArchive();
    EXPECT_EQ(Upload(server, archive), false);
    // The transfer fails while the connection is being opened, before any of the archive is sent.
    EXPECT_EQ(DqnFtpUpload::sharedInstance().lastStatus(), "Stream open error");
    EXPECT_FALSE(QFileInfo::exists(Arrived(archive)));
}

// The process's log lines while it lives.
class LogCapture
{
public:
    // Clears the lines before the handler goes in, so those of an earlier capture are not counted.
    LogCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&LogCapture::Handle); }
    // Puts back the handler that was active before, so captures must end in the reverse order of
    // their start; keeping them as local variables ensures that.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    // A copy would put the old handler back a second time, while the other capture still counts on
    // its own being active.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    qsizetype Count(const QString& part) const
    {
        // Counts lines, not occurrences: a line that holds the text twice counts once.
        return std::count_if(s_lines.begin(), s_lines.end(), [&part](const QString& line) { return line.contains(part); });
    }

private:
    // Qt takes a plain function pointer, so this is static and the lines are shared by the class.
    // Nothing is passed on to the previous handler: captured messages are not printed.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) { s_lines.append(text); }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// What the deployment file says decides: without a word on TLS a report goes only over TLS, so
// a plain server gets nothing; "RequireTls=false" lets it go in the clear, and both of its
// transfers (the day folder, the archive) say so in the log.
TEST_F(UploadFixture, PlainFtpOnlyWhereTheDeploymentAllowsIt)
{
    FtpPeer peer(root, Account());
    const struct
    {
        const char* name;
        const char* crashKeys;
        // The one case that is sent stands last on purpose or not, but it has to stay there: all
        // cases use the same archive name, so once it is on the server, a later check that nothing
        // arrived would fail.
        bool sent;
    } cases[] = {
        {"no deployment word on TLS", "", false},
        {"TLS required", "RequireTls=true\n", false},
        {"plain FTP allowed", "RequireTls=false\n", true},
    };
    for (const auto& c : cases)
    {
        // Each case has its own configuration folder, so no setting of the case before can be
        // read.
        kes_test::TempDir config("crash-deployment");
        const QString folder = QString::fromStdString(config.Path().string()) + "/" + platform::GetAppId();
        QDir().mkpath(folder);
        // The case's keys follow the others inside the [Crash] group. In the first case nothing is
        // added, which tests the default.
        WriteFile(folder + "/deployment.conf",
                  "[Crash]\nHost=" + peer.Host().toUtf8() + "\nUserName=errorreport\nPassword=plornbuvick\n" +
                      QByteArray(c.crashKeys));
        // Must be set before FromDeployment() looks for the file, and holds until the end of this
        // pass of the loop.
        shelltest::ScopedEnv dirs("XDG_CONFIG_DIRS", config.Path().c_str());
        LogCapture log;
        const CrashArchive archive = MakeArchive();
        EXPECT_EQ(Upload(CrashServer::FromDeployment(), archive), c.sent) << c.name;
        EXPECT_EQ(QFileInfo::exists(Arrived(archive)), c.sent) << c.name;
        // One line for the step that makes the day folder and one for the archive, so 2 when sent
        // and 0 when refused.
        EXPECT_EQ(log.Count("plain FTP allowed by the deployment"), c.sent ? 2 : 0) << c.name;
        // A refused archive ends up here; it is taken away, so the next case, with the same name,
        // starts with an empty folder.
        QFile::remove(d.filePath("CrashReporter/unsent/" + archive.archiveName));
    }
}

TEST_F(UploadFixture, FailuresKeepTheArchiveForTheNextLaunch)
{
    // Both servers share one root, so a single look at the archive's place shows whether it
    // reached either of them.
    FtpPeer plain(root, Account());
    FtpPeer tls(root, Account() + Tls());
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString unreachable = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    // Listening for a moment yields a port number that was free; once closed, nothing answers
    // there.
    closed.close();

    const struct
    {
        const char* name;
        // The four cases fail at login, at login inside TLS, at connecting and at the certificate.
        // The last has no authority file and does not require TLS, yet it must fail too: a
        // certificate that does not verify is no reason to go on in the clear.
        CrashServer server;
    } cases[] = {
        {"refused login", CrashServer{plain.Host(), "errorreport", "wrong", QString(), false}},
        {"refused login over TLS", CrashServer{tls.Host(), "errorreport", "wrong", Authority().caCert, true}},
        {"unreachable host", Server(unreachable)},
        {"untrusted certificate", Server(tls.Host())},
    };
    for (const auto& c : cases)
    {
        // Emptied for each case, so the check below shows that this failure set no link.
        UsageStatistics::instance().setCrashDownloadLink(QString());
        const CrashArchive archive = MakeArchive();
        EXPECT_EQ(Upload(c.server, archive), false) << c.name;
        EXPECT_EQ(DqnFtpUpload::sharedInstance().lastStatus(), "Stream open error") << c.name;
        EXPECT_FALSE(QFileInfo::exists(archive.archivePath)) << c.name;
        // The archive has been moved, not lost: gone from the documents folder and whole in the
        // unsent one.
        EXPECT_EQ(ReadAll(d.filePath("CrashReporter/unsent/" + archive.archiveName)), "PK archive bytes") << c.name;
        EXPECT_TRUE(UsageStatistics::instance().crashDownloadLink().isEmpty()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(Arrived(archive))) << c.name;
    }

    // The next launch offers it again, and it goes.
    CrashReportSender sender(documents, Server(plain.Host()));
    int asked = 0;
    // Takes the place of the alert, counts the questions and answers yes each time.
    sender.SetConsent([&asked](const QString&) { return ++asked > 0; });
    sender.Start();
    ASSERT_TRUE(RunUntil([&sender] { return !sender.busy(); }));
    // All four failures used one name, so a single archive is waiting and a single question is
    // asked.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath("mac/crash/2026-12-14/2026-12-14-23-05-09-{01234567}.zip")));
    // Sending it again has to empty the unsent folder, or each launch would ask anew.
    EXPECT_TRUE(RegularFilesIn(d.filePath("CrashReporter/unsent")).isEmpty());
}

TEST_F(UploadFixture, FileTransfersReadInBufferSizedSteps)
{
    FtpPeer peer(root, Account() + QStringList{"--anonymous"});
    DqnFtpUpload& uploader = DqnFtpUpload::sharedInstance();
    std::vector<bool> results;
    // The uploader outlives this test, and the block refers to a local list; TearDown drops the
    // block.
    uploader.setFinishBlock([&results](bool ok) { results.push_back(ok); });
    const struct
    {
        const char* name;
        qsizetype size;
        // Reading goes on until a read returns nothing, and that last read counts too. One full
        // buffer takes 1 + 1 = 2 reads and an empty file just 1. For 3 * 4088 + 5 bytes there are
        // three full reads, one of 5 bytes and the empty one: 5.
        int reads;
    } cases[] = {{"one full buffer", qsizetype(DqnFtpUpload::kBufferSize), 2}, {"empty", 0, 1}, {"three buffers and a bit", 3 * 4088 + 5, 5}};
    for (const auto& c : cases)
    {
        // Anonymous: no user name, no credentials sent.
        const QString path = d.filePath(QString::fromLatin1(c.name).replace(' ', '_'));
        WriteFile(path, QByteArray(c.size, 'x'));
        // Without this the result of the case before would end the wait below at once.
        results.clear();
        // The address names only the folder; the name on the server is taken from the local file.
        uploader.startSendFile("ftp://" + peer.Host() + "/mac/crash/", path);
        // The uploader counts as sending as soon as the call returns, before the event loop has
        // run.
        ASSERT_TRUE(uploader.isSending()) << c.name;
        ASSERT_TRUE(RunUntil([&results] { return !results.empty(); })) << c.name;
        EXPECT_EQ(results, std::vector<bool>{true}) << c.name;
        EXPECT_EQ(uploader.lastStatus(), "upload success") << c.name;
        EXPECT_EQ(uploader.fileReadsForTesting(), c.reads) << c.name;
        EXPECT_EQ(QFileInfo(QDir(root).filePath("mac/crash/" + QFileInfo(path).fileName())).size(), c.size) << c.name;
    }
}

TEST_F(UploadFixture, OneTransferAtATimeAndOnlyFtpAddresses)
{
    DqnFtpUpload& uploader = DqnFtpUpload::sharedInstance();
    int finished = 0;
    uploader.setFinishBlock([&finished](bool) { ++finished; });
    // A wrong scheme or a blank address is turned down within the call. The final count of 1 also
    // shows that none of these refusals calls the finish block.
    for (const QString& address : {QString("http://127.0.0.1/"), QString(" \t "), QString("sftp://host/")})
    {
        uploader.startCreateDir(address, "day");
        EXPECT_FALSE(uploader.isSending()) << address.toStdString();
    }

    FtpPeer peer(root, Account());
    uploader.setUserName("errorreport");
    uploader.setUserPwd("plornbuvick");
    const QString file = d.filePath("second.zip");
    WriteFile(file, "second");
    // The blanks and tabs around the address are removed before use.
    uploader.startCreateDir(" \t" + peer.Host() + "/mac/crash/\t", "2026-12-14");
    ASSERT_TRUE(uploader.isSending());
    // Started while the folder is still being made, so it is ignored: it neither queues nor
    // disturbs the running transfer.
    uploader.startSendFile(peer.Host() + "/mac/crash/", file);
    ASSERT_TRUE(RunUntil([&finished] { return finished > 0; }));
    // Gives a second finish call, if one were queued, the chance to arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(uploader.lastStatus(), "create success");
    EXPECT_TRUE(QFileInfo(root + "/mac/crash/2026-12-14").isDir());
    EXPECT_FALSE(QFileInfo::exists(root + "/mac/crash/second.zip"));
}

TEST(NetworkManagerTest, FtpAddresses)
{
    const NetworkManager& manager = NetworkManager::sharedInstance();
    const struct
    {
        QString text;
        // Empty where the text must give no URL at all.
        QString url;
    } cases[] = {
        {"ftp://crash.example/mac/", "ftp://crash.example/mac/"},
        {"FTP://crash.example", "ftp://crash.example"},
        {"crash.example:2121/x", "ftp://crash.example:2121/x"},
        {" \tcrash.example\t ", "ftp://crash.example"},
        {"http://crash.example", ""},
        {"", ""},
        {" \t", ""},
        {"ftp://", ""},
    };
    for (const auto& c : cases)
    {
        const auto url = manager.smartFtpURLForString(c.text);
        EXPECT_EQ(url ? url->toString() : QString(), c.url) << c.text.toStdString();
    }
}

struct ConsentFixture : UploadFixture
{
    void SetUp() override
    {
        // The override replaces the base version, so it has to be called here for the folders,
        // defaults and uploader to be set up.
        UploadFixture::SetUp();
        ConfDataContainerAdaptor::getInstance()->setStr_appLanCodeString("en");
        // Has the shared strings follow the language just set; the tests find buttons by their
        // text, and the stored picture shows that text.
        TQCommonString::instance().languageChanged();
    }
    // Presses the alert's button titled `button` once it shows, after comparing it with the
    // stored picture. Called after the sender has queued its question, so the alert's own loop
    // runs this.
    void AnswerAlert(const QString& button, bool compare)
    {
        QTimer::singleShot(0, [this, button, compare] {
            QWidget* modal = nullptr;
            RunUntil([&modal] { return (modal = QApplication::activeModalWidget()) != nullptr; });
            // Inside the lambda a failed ASSERT leaves only the lambda; the test itself goes on
            // and fails at its own wait.
            ASSERT_TRUE(modal);
            // A window that is not yet exposed may not have its final look, so the picture is
            // taken only after this.
            RunUntil([modal] { return modal->windowHandle() && modal->windowHandle()->isExposed(); });
            QCoreApplication::processEvents();
            // The texts are gathered before the click, because the click closes the alert.
            for (QLabel* label : modal->findChildren<QLabel*>())
                informative += label->text() + "\n";
            if (compare)
            {
                EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*modal),
                                                       qEnvironmentVariable("KES_SHELL_IMAGES"),
                                                       "CrashConsentAlert"));
            }
            for (QAbstractButton* candidate : modal->findChildren<QAbstractButton*>())
            {
                // Buttons are matched by the text they show, so the caller passes the string for
                // the current language and not its key.
                if (candidate->text() == button)
                    candidate->click();
            }
        });
    }
    // The text of all the alert's labels, kept so that a test can look for the host after the
    // alert has gone.
    QString informative;
};

TEST_F(ConsentFixture, SendUploadsAfterAskingNamingTheHost)
{
    FtpPeer peer(root, Account());
    const CrashArchive archive = MakeArchive();
    QDir().mkpath(d.filePath("CrashReporter/unsent"));
    // Puts the archive where a failed upload would have left it, so the sender has something to
    // ask about without any new crash.
    ASSERT_TRUE(QFile::rename(archive.archivePath, d.filePath("CrashReporter/unsent/" + archive.archiveName)));
    CrashReportSender sender(documents, Server(peer.Host()));
    sender.Start();
    AnswerAlert(TQCommonString::getCommonStringByKey("CrashReport_Send"), false);
    ASSERT_TRUE(RunUntil([&sender] { return !sender.busy(); }));
    // The user must see where the report would go, so the alert has to show the host together with
    // its port.
    EXPECT_TRUE(informative.contains(peer.Host())) << informative.toStdString();
    EXPECT_EQ(ReadAll(Arrived(archive)), "PK archive bytes");
}

TEST_F(ConsentFixture, DontSendDeletesTheArchive)
{
    // A host that never answers: declining must not even try it.
    const QString host = "crash.invalid";
    const CrashArchive archive = MakeArchive();
    QDir().mkpath(d.filePath("CrashReporter/unsent"));
    ASSERT_TRUE(QFile::rename(archive.archivePath, d.filePath("CrashReporter/unsent/" + archive.archiveName)));
    CrashReportSender sender(documents, Server(host));
    sender.Start();
    // The picture is compared in this test because its host is fixed; a server's port changes from
    // run to run and would change the text.
    AnswerAlert(TQCommonString::getCommonStringByKey("CrashReport_DontSend"), true);
    ASSERT_TRUE(RunUntil([&sender] { return !sender.busy(); }));
    EXPECT_TRUE(informative.contains(host)) << informative.toStdString();
    // Declining removes the archive for good, so the next launch does not ask about it again.
    EXPECT_TRUE(RegularFilesIn(d.filePath("CrashReporter/unsent")).isEmpty());
    EXPECT_EQ(NetworkManager::sharedInstance().networkOperationCount(), 0u);
}

TEST_F(ConsentFixture, NoHostPacksAndSendsNothing)
{
    // A crash is waiting, so it is only the missing host that keeps the sender from packing.
    WriteFile(d.filePath("CrashReporter/a.crash"), "crash a");
    CrashReportSender sender(documents, Server(QString()));
    // Fails the test if the question is put at all, since without a host there is nowhere to send
    // a report.
    sender.SetConsent([](const QString&) -> bool { ADD_FAILURE() << "asked without a host"; return true; });
    sender.Start();
    // Checked without running the event loop: with no host, Start() must leave no work pending.
    EXPECT_FALSE(sender.busy());
    EXPECT_FALSE(QFileInfo::exists(d.filePath("logDoc")));
    EXPECT_FALSE(QFileInfo::exists(d.filePath("Report.xml")));
}

} // namespace
