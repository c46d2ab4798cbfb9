// The service agent against the testbed's back end over TLS with an authority made by the test:
// the address query's answers and its signed body, both forms of the update information, the
// certificate checks and the time-out.
#include "ServiceBackEnd.h"
#include "ServiceTestEnv.h"
#include "shell/services/ServiceAgent.h"
#include "shell/services/ServiceSign.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace servicetest;

const QString kAppKey = QStringLiteral("0123456789abcdef0123456789ABCDEF");
const QString kVersion = QStringLiteral("2.3.1.0");
const QString kPath = QStringLiteral("/conf/v2/servers/addresses");

class ServiceAgentTest : public TlsBackEndTest
{
protected:
    // The type decides which alternative of the answer comes back: an empty one gives the list of
    // records (index 0), a named one the list of that type's addresses (index 1).
    std::optional<ServerAddressAnswer> Query(const QString& type, const QString& productId = QStringLiteral("P1"))
    {
        return ServiceAgent::obtainServerAddressWithServerUrl(backEnd.Base() + kPath, kAppKey, kVersion, productId, type);
    }
};

const char kOneType[] =
    R"({"result": [{"type": "ANALYSIS_POST_DEVICES", "addresses": [{"url": "https://a.example/x", "attrs": null}]}]})";
const char kTwoTypes[] = R"({"result": [{"type": "A", "addresses": [{"url": "u1"}]},
    {"type": "B", "addresses": [{"url": "u2", "attrs": {"username": "n", "pwd": "p"}}, {"url": "u3"}]}]})";

TEST_F(ServiceAgentTest, TheAddressAnswersAsRecords)
{
    backEnd.Script(kPath, kOneType);
    std::optional<ServerAddressAnswer> all = Query(QString());
    ASSERT_TRUE(all && std::holds_alternative<QList<std::shared_ptr<ServerResult>>>(*all));
    // The assertion above has confirmed the alternative; std::get would throw on the wrong one.
    const auto& records = std::get<0>(*all);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0]->type, "ANALYSIS_POST_DEVICES");
    ASSERT_EQ(records[0]->addresses.size(), 1);
    EXPECT_EQ(records[0]->addresses[0]->url, "https://a.example/x");
    // A JSON null in attrs leaves the optional unset, just as a value would set it.
    EXPECT_FALSE(records[0]->addresses[0]->attrs);

    // Asked for a type, the service answers that type alone: the last record's addresses.
    backEnd.Script(kPath, kTwoTypes);
    std::optional<ServerAddressAnswer> typed = Query(QStringLiteral("B"));
    ASSERT_TRUE(typed && std::holds_alternative<QList<std::shared_ptr<ServerAddresses>>>(*typed));
    const auto& addresses = std::get<1>(*typed);
    ASSERT_EQ(addresses.size(), 2);
    EXPECT_EQ(addresses[0]->url, "u2");
    ASSERT_TRUE(addresses[0]->attrs);
    // The raw JSON is turned into a record only here; its key username fills the member userName.
    AddressesAttrs attrs(*addresses[0]->attrs);
    EXPECT_EQ(attrs.userName, "n");
    EXPECT_EQ(attrs.pwd, "p");
    AddressesAttrs none{QJsonValue(QJsonValue::Null)};
    // Built from a JSON null, the record holds empty strings that are not null, so code testing
    // isNull sees a value.
    EXPECT_TRUE(none.userName.isEmpty() && !none.userName.isNull() && none.pwd.isEmpty());
}

TEST_F(ServiceAgentTest, ANullResultIsNothingAndNoResultAnEmptyList)
{
    struct Case
    {
        const char* answer;
        bool nothing;
    };
    // Only an explicit null result means nothing, and it is logged. A missing result, text that is
    // not JSON and an array at the top all give an empty list instead.
    const Case cases[] = {{R"({"result": null})", true}, {"{}", false}, {"not json", false}, {"[1]", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        backEnd.Script(kPath, c.answer);
        LogCapture log;
        std::optional<ServerAddressAnswer> answer = Query(QString());
        EXPECT_EQ(log.Has(QStringLiteral("server addresses is null")), c.nothing);
        ASSERT_EQ(answer.has_value(), !c.nothing);
        if (answer)
        {
            EXPECT_TRUE(std::get<0>(*answer).isEmpty());
        }
    }
}

TEST_F(ServiceAgentTest, TheBodyIsSignedOverTheTimestampItCarries)
{
    // Both product id and type are empty here, to show that the fields are still sent.
    Query(QString(), QString());
    const QJsonArray requests = backEnd.Requests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject headers = requests[0][QLatin1String("headers")].toObject();
    EXPECT_EQ(headers[QLatin1String("Accept")].toString(), "application/json");
    EXPECT_EQ(headers[QLatin1String("Content-Type")].toString(), "application/json");
    const QString text = requests[0][QLatin1String("body")].toString();
    EXPECT_TRUE(text.contains('\n')) << "written indented";
    const QJsonObject body = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(body.keys(), (QStringList{"appkey", "productId", "sign", "timestamp", "type", "version"}));
    EXPECT_EQ(body["appkey"].toString(), kAppKey);
    EXPECT_EQ(body["version"].toString(), kVersion);
    // Compared as a JSON value: a missing field would be Undefined and a null one Null, and
    // neither equals an empty string.
    EXPECT_EQ(body["productId"], QJsonValue(QString()));
    EXPECT_EQ(body["type"], QJsonValue(QString()));
    const qint64 timestamp = body["timestamp"].toInteger();
    // The agent takes the time stamp itself, so the test can only ask for one near its own. The
    // signature is then checked over the exact number found in the body.
    EXPECT_LE(qAbs(shell::ServiceTimestamp() - timestamp), 60000);
    EXPECT_EQ(body["sign"].toString(), shell::ServiceSign(kAppKey, kVersion, timestamp));
    // The rule itself, against an independent digest: md5("kkv1") in upper case.
    EXPECT_EQ(shell::ServiceSign("k", "v", 1),
              QString::fromLatin1(QCryptographicHash::hash("kkv1", QCryptographicHash::Md5).toHex().toUpper()));
}

TEST_F(ServiceAgentTest, TheUpdateInformationInBothForms)
{
    const QString path = QStringLiteral("/update");
    backEnd.Script(path, R"({"result": {"version": "9"}})");
    for (const bool pureJson : {true, false})
    {
        SCOPED_TRACE(pureJson);
        // Clears the recorded requests only: the answer scripted before the loop serves both
        // rounds.
        backEnd.Clear();
        // The partner id is above the signed 32-bit range, and the product id holds a space and an
        // ampersand, which form encoding would change. Both must arrive intact in either form.
        const std::optional<QJsonObject> answer = ServiceAgent::updateInformationWithServerUrl(
            backEnd.Base() + path, kAppKey, kVersion, 4000000000u, QStringLiteral("zh-Hans"), QStringLiteral("P 1&x"),
            pureJson);
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["result"].toObject()["version"].toString(), "9");
        const QJsonArray requests = backEnd.Requests();
        ASSERT_EQ(requests.size(), 1);
        const QJsonObject headers = requests[0][QLatin1String("headers")].toObject();
        EXPECT_EQ(headers[QLatin1String("Accept")].toString(), "application/json");
        // Only the pure JSON form declares a content type.
        EXPECT_EQ(headers.contains(QLatin1String("Content-Type")), pureJson);
        QString text = requests[0][QLatin1String("body")].toString();
        if (!pureJson)
        {
            // Not percent-encoded: the JSON follows the prefix as it stands.
            ASSERT_TRUE(text.startsWith("content={")) << text.toStdString();
            // Cuts off the 8 characters of "content=", leaving the JSON.
            text = text.mid(8);
        }
        const QJsonObject body = QJsonDocument::fromJson(text.toUtf8()).object();
        EXPECT_EQ(body.keys(), (QStringList{"appkey", "bpartnerId", "curversion", "lang", "productid"}));
        EXPECT_EQ(body["bpartnerId"].toInteger(), 4000000000);
        EXPECT_EQ(body["productid"].toString(), "P 1&x");
        EXPECT_EQ(body["lang"].toString(), "zh-Hans");
    }
}

// A server the deployment's authority did not certify, or certified for another name, never
// sees the body: the exchange ends in the handshake.
TEST_F(ServiceAgentTest, OnlyACertifiedServerOfTheRightNameReceivesTheBody)
{
    for (const char* cert : {"foreign", "wrongname"})
    {
        SCOPED_TRACE(cert);
        // A second back end with its own certificate, made with the fixture's authority object;
        // the certificate is what varies between the rounds.
        ServiceBackEnd other(s_authority, cert);
        ASSERT_TRUE(other.Started());
        const std::optional<ServerAddressAnswer> answer =
            ServiceAgent::obtainServerAddressWithServerUrl(other.Base() + kPath, kAppKey, kVersion, "P1", QString());
        // A failed handshake looks like an answer without a result: an empty list, not an unset
        // optional. The missing request is what proves that the body was not sent.
        ASSERT_TRUE(answer);
        EXPECT_TRUE(std::get<0>(*answer).isEmpty());
        EXPECT_TRUE(other.Requests().isEmpty());
    }
    // Without the deployment's authority the trusted server is a stranger too.
    {
        // The block limits the override, so the fixture's deployment is back before the plain
        // server is tried.
        ScopedDeployment none{QString()};
        ASSERT_TRUE(std::get<0>(*Query(QString())).isEmpty());
        EXPECT_TRUE(backEnd.Requests().isEmpty());
    }
    // Plain HTTP is still spoken.
    ServiceBackEnd plain;
    // Made without an authority or a certificate, this back end is reached over plain HTTP.
    ASSERT_TRUE(plain.Started());
    plain.Script(kPath, kOneType);
    const std::optional<ServerAddressAnswer> answer =
        ServiceAgent::obtainServerAddressWithServerUrl(plain.Base() + kPath, kAppKey, kVersion, "P1", QString());
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<0>(*answer).size(), 1);
}

TEST_F(ServiceAgentTest, ASlowServerGivesTheEmptyAnswers)
{
    ScopedServiceTimeout timeout;
    backEnd.Script(kPath, kOneType, 1.5);
    // Both scripted answers have content, so the empty results come from the 1.5 s delay exceeding
    // the shortened time-out.
    backEnd.Script(QStringLiteral("/update"), "{\"a\": 1}", 1.5);
    const std::optional<ServerAddressAnswer> answer = Query(QString());
    ASSERT_TRUE(answer);
    EXPECT_TRUE(std::get<0>(*answer).isEmpty());
    const std::optional<QJsonObject> update = ServiceAgent::updateInformationWithServerUrl(
        backEnd.Base() + "/update", kAppKey, kVersion, 1, "en", "P1", true);
    // A time-out gives the update query an empty object and the address query an empty list; in
    // neither case is the optional unset.
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->isEmpty());
}

} // namespace
