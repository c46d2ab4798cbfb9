// The testbed's Python service back end (testbed/servicebackend.py) for one test: started plain
// or over TLS on a free loopback port, scripted path by path and asked what it received. And
// the authorities a TLS test trusts or not, made with openssl in a private folder.
#pragma once

#include "ServiceTestEnv.h"
#include "TempDir.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace servicetest {

// Certificates for "localhost" and 127.0.0.1: one signed by the authority a test trusts, one by
// another authority and one by the trusted authority for another name.
class TestAuthority
{
public:
    TestAuthority();

    QString CaFile() const { return QString::fromStdString(m_dir.File("ca.pem")); }
    QString Cert(const char* which) const { return QString::fromStdString(m_dir.File(std::string(which) + ".pem")); }
    QString Key() const { return QString::fromStdString(m_dir.File("server.key")); }
    bool Ok() const { return m_ok; }

private:
    kes_test::TempDir m_dir{"kes-service-ca"};
    bool m_ok = false;
};

class ServiceBackEnd
{
public:
    // certName: "good", "foreign" or "wrongname" of the authority; empty: plain HTTP.
    explicit ServiceBackEnd(const TestAuthority* authority = nullptr, const char* certName = "good");
    ~ServiceBackEnd();

    bool Started() const { return !m_base.isEmpty(); }
    // "https://localhost:<port>" or "http://127.0.0.1:<port>".
    QString Base() const { return m_base; }
    // From now on answer path with the text as it stands, after delaySeconds.
    void Script(const QString& path, const QString& body, double delaySeconds = 0);
    // Every request so far: {"path", "headers", "body"}, oldest first.
    QJsonArray Requests();
    void Clear();

private:
    QString Command(const QJsonObject& command);
    QString ReadLine();

    QProcess m_process;
    QString m_base;
};

// A test against the back end over TLS: one authority for the suite (its keys take a while to
// make), named as the deployment's for each test, and a back end it certified.
class TlsBackEndTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_authority = new TestAuthority; }
    static void TearDownTestSuite()
    {
        delete s_authority;
        s_authority = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_authority->Ok());
        ASSERT_TRUE(backEnd.Started());
    }
    // The body of the last request, as JSON.
    QJsonObject LastBody();

    static TestAuthority* s_authority;
    ScopedDeployment deployment{s_authority->CaFile()};
    ServiceBackEnd backEnd{s_authority};
};

} // namespace servicetest
