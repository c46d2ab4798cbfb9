/*
 * Makes throwaway certificates with the openssl program and drives a Python child process that
 * plays a service. A command goes to the child's standard input as one line of JSON, and its
 * answer is read from standard output up to a line saying ok. The child's first line gives the
 * base address, which stays empty when a step of the start fails, so a test checks Started()
 * before it sends commands. Failures are recorded without throwing, hence the early returns.
 */
#include "ServiceBackEnd.h"

#include "Command.h"

#include <QJsonDocument>

#include <cstdlib>

namespace servicetest {

namespace {

constexpr int kWaitMs = 10000;

bool Openssl(const std::string& arguments)
{
    const kes_test::CommandResult result = kes_test::Run("openssl " + arguments + " 2>&1");
    if (result.exitCode != 0)
        ADD_FAILURE() << "openssl " << arguments << ": " << result.output;
    return result.exitCode == 0;
}

} // namespace

TestAuthority::TestAuthority()
{
    EXPECT_TRUE(kes_test::HaveProgram("openssl"));
    const auto f = [this](const char* name) { return kes_test::ShellQuote(m_dir.File(name)); };
    FILE* ext = std::fopen(m_dir.File("names.ext").c_str(), "w");
    FILE* other = std::fopen(m_dir.File("other.ext").c_str(), "w");
    if (!ext || !other)
        return;
    // All three certificates carry the CN localhost, so this name is what sets "wrongname" apart:
    // its chain leads to the trusted authority, but its host does not match.
    std::fputs("subjectAltName=DNS:localhost,IP:127.0.0.1\n", ext);
    std::fputs("subjectAltName=DNS:service.invalid\n", other);
    std::fclose(ext);
    std::fclose(other);
    // Two authorities, one server key, three certificates.
    auto authority = [&](const char* name) {
        return Openssl("req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + std::string(name) + " -keyout " +
                       f((std::string(name) + ".key").c_str()) + " -out " + f((std::string(name) + ".pem").c_str()));
    };
    auto sign = [&](const char* ca, const char* extFile, const char* out) {
        return Openssl("x509 -req -days 2 -in " + f("server.csr") + " -CA " + f((std::string(ca) + ".pem").c_str()) +
                       " -CAkey " + f((std::string(ca) + ".key").c_str()) + " -CAcreateserial -extfile " + f(extFile) +
                       " -out " + f((std::string(out) + ".pem").c_str()));
    };
    // Signing needs the authority's key and the server request on disk, so the order counts; the
    // first failure skips the rest and leaves m_ok false. One request serves all three
    // certificates, so Key() fits each of them.
    m_ok = authority("ca") && authority("otherca") &&
           Openssl("req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout " + f("server.key") + " -out " +
                   f("server.csr")) &&
           sign("ca", "names.ext", "good") && sign("otherca", "names.ext", "foreign") &&
           sign("ca", "other.ext", "wrongname");
}

ServiceBackEnd::ServiceBackEnd(const TestAuthority* authority, const char* certName)
{
    const char* script = std::getenv("KES_SERVICE_BACKEND");
    if (!script)
    {
        ADD_FAILURE() << "KES_SERVICE_BACKEND names no back end script";
        return;
    }
    QStringList arguments{QString::fromLocal8Bit(script), QStringLiteral("--port"), QStringLiteral("0")};
    if (authority)
        arguments << QStringLiteral("--cert") << authority->Cert(certName) << QStringLiteral("--key") << authority->Key()
                  << QStringLiteral("--host") << QStringLiteral("localhost");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const char* python = std::getenv("KES_PYTHON3");
    m_process.start(QString::fromLocal8Bit(python && *python ? python : "/usr/bin/python3"), arguments);
    if (!m_process.waitForStarted(kWaitMs))
    {
        ADD_FAILURE() << "Python 3 did not start (scripts/install-deps)";
        return;
    }
    const QString first = ReadLine();
    const QString prefix = QStringLiteral("service back end: ");
    if (!first.startsWith(prefix))
    {
        ADD_FAILURE() << "the back end said: " << first.toStdString();
        return;
    }
    m_base = first.mid(prefix.size());
}

ServiceBackEnd::~ServiceBackEnd()
{
    // End of input lets the child leave by itself. One still running after ten seconds is killed,
    // and the second wait collects it.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(kWaitMs))
        m_process.kill();
    m_process.waitForFinished(kWaitMs);
}

// Output may arrive in pieces, so this waits until a whole line is there. The limit applies to
// each wait, not to the sum; a time-out or an ended child gives an empty string.
QString ServiceBackEnd::ReadLine()
{
    while (!m_process.canReadLine())
        if (!m_process.waitForReadyRead(kWaitMs))
            return QString();
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

QString ServiceBackEnd::Command(const QJsonObject& command)
{
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
    QString answer;
    // Keeps just the last line before ok: "requests [...]" then "ok" returns the former, a bare
    // "ok" returns an empty string. A blank line ends the loop as a time-out does.
    for (QString line = ReadLine(); !line.isEmpty(); line = ReadLine())
    {
        if (line == QLatin1String("ok"))
            return answer;
        answer = line;
    }
    ADD_FAILURE() << "the back end did not answer a command";
    return answer;
}

void ServiceBackEnd::Script(const QString& path, const QString& body, double delaySeconds)
{
    Command({{QStringLiteral("path"), path}, {QStringLiteral("body"), body}, {QStringLiteral("delay"), delaySeconds}});
}

QJsonArray ServiceBackEnd::Requests()
{
    const QString line = Command({{QStringLiteral("requests"), true}});
    return QJsonDocument::fromJson(line.mid(QStringLiteral("requests ").size()).toUtf8()).array();
}

TestAuthority* TlsBackEndTest::s_authority = nullptr;

QJsonObject TlsBackEndTest::LastBody()
{
    const QJsonArray requests = backEnd.Requests();
    if (requests.isEmpty())
        return {};
    // The body is JSON text held in a JSON string, hence a second parse; text that is no object
    // gives an empty one.
    return QJsonDocument::fromJson(requests.last()[QLatin1String("body")].toString().toUtf8()).object();
}

void ServiceBackEnd::Clear()
{
    Command({{QStringLiteral("clear"), true}});
}

} // namespace servicetest
