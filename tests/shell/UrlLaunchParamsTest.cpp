// Launch links read into their pieces and the login record: the links a page may write
// (delimiters literal, escaped once or twice, and no deeper), what the record takes of each
// piece, and the links that are ignored.
#include "shell/links/UrlLaunchParams.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const QStringList kSchemes{QStringLiteral("launcher.tqent://"), QStringLiteral("kestrune://")};

void ExpectRecord(const UrlLoginParam& actual, const UrlLoginParam& expected)
{
    EXPECT_EQ(actual.loginType, expected.loginType);
    EXPECT_EQ(actual.userName, expected.userName);
    EXPECT_EQ(actual.userName.isNull(), expected.userName.isNull());
    EXPECT_EQ(actual.roomID, expected.roomID);
    EXPECT_EQ(actual.roomPassword, expected.roomPassword);
    EXPECT_EQ(actual.userPassword, expected.userPassword);
    EXPECT_EQ(actual.serverAddress, expected.serverAddress);
    EXPECT_EQ(actual.serverAddress.isNull(), expected.serverAddress.isNull());
    EXPECT_EQ(actual.nickName, expected.nickName);
    EXPECT_EQ(actual.port, expected.port);
    EXPECT_EQ(actual.autoLogin, expected.autoLogin);
    EXPECT_EQ(actual.customServer, expected.customServer);
}

TEST(UrlLaunchParamsTest, LinksGiveTheirPiecesAndLoginRecords)
{
    const QString none;
    const struct
    {
        const char* name;
        const char* url;
        UrlLoginParam record;
    } cases[] = {
        {"the example", "launcher.tqent://userName(user1)roomID(1008)userType(1)",
         {0, "user1", "1008", none, none, none, none, 0, 0, 1}},
        {"a comma in address and port",
         "launcher.tqent://svrAddress(a.example,b.example)svrPort(1089,1090)nickName(Guest)auto(1)",
         {1, none, none, none, none, "a.example", "Guest", 1089, 1, 1}},
        {"delimiters escaped once", "launcher.tqent://userName%28user1%29roomID%281008%29userType%281%29",
         {0, "user1", "1008", none, none, none, none, 0, 0, 1}},
        {"a doubly encoded link", "launcher.tqent%253A%252F%252FuserName%2528user1%2529roomPwd%2528r%2529userType%25281%2529",
         {0, "user1", none, "r", none, none, none, 0, 0, 1}},
        {"another scheme: sType 0, a written one ignored", "kestrune://sType(1)userName(u)userType(1)",
         {0, "u", none, none, none, none, none, 0, 0, 0}},
        {"text after the last ) ignored", "launcher.tqent://roomID(7)userPwd(p)trailing(",
         {1, none, "7", none, "p", none, none, 0, 0, 1}},
        {"no ): an anonymous record without texts", "launcher.tqent://userName",
         {1, none, none, none, none, none, none, 0, 0, 1}},
        {"userType other than 1", "launcher.tqent://userName(u)userType(2)",
         {1, "u", none, none, none, none, none, 0, 0, 1}},
        {"escaped parentheses stay in a once-encoded nickname",
         "launcher.tqent://nickName(a%29userPwd%28x%29b)userType(0)",
         {1, none, none, none, none, none, "a)userPwd(x)b", 0, 0, 1}},
        {"the same inside a link escaped once as a whole",
         "launcher.tqent://nickName%28a%2529svrAddress%2528evil%2529%29roomID%285%29",
         {1, none, "5", none, none, none, "a)svrAddress(evil)", 0, 0, 1}},
        {"a piece without ( is skipped", "launcher.tqent://junk)userName(u)userType(1)",
         {0, "u", none, none, none, none, none, 0, 0, 1}},
        {"a later piece of the same key wins", "launcher.tqent://roomID(1)roomID(2)",
         {1, none, "2", none, none, none, none, 0, 0, 1}},
        // Two passes at most: what is escaped deeper stays escaped, so no link costs more than
        // a few passes over its text.
        {"a value escaped three times over keeps its third level", "launcher.tqent://nickName(%25252541)",
         {1, none, none, none, none, none, "%2541", 0, 0, 1}},
        {"a link escaped three times over gives no pieces",
         "launcher.tqent%25253A%25252F%25252FuserName%252528u%252529userType%2525281%252529",
         {1, none, none, none, none, none, none, 0, 0, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::optional<QMap<QString, QString>> dic = shell::ReadLaunchUrl(QString::fromUtf8(c.url), kSchemes);
        ASSERT_TRUE(dic.has_value());
        ExpectRecord(shell::UrlLoginRecord(*dic), c.record);
    }
}

TEST(UrlLaunchParamsTest, UnreadableOrEmptyLinksAreIgnored)
{
    const char* ignored[] = {
        "launcher.tqent://nickName(%FF%FE)",          // escapes that are not UTF-8
        "launcher.tqent%3A%2F%2FnickName%28%C3%29",    // the same, in the whole link
        "launcher.tqent://",                           // nothing after the scheme
    };
    for (const char* url : ignored)
        EXPECT_FALSE(shell::ReadLaunchUrl(QString::fromUtf8(url), kSchemes).has_value()) << url;
    // Without a scheme list nothing is read.
    EXPECT_FALSE(shell::formatUrlParam(QStringLiteral("launcher.tqent://roomID(1)"), {}).has_value());
    // The first scheme that occurs is removed wherever it occurs; a text of no scheme stays.
    EXPECT_EQ(shell::formatUrlParam(QStringLiteral("kestrune://a(kestrune://b)"), kSchemes), "a(b)");
    EXPECT_EQ(shell::formatUrlParam(QStringLiteral("roomID(1)"), kSchemes), "roomID(1)");
}

} // namespace
