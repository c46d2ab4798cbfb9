// Secrets in logged commands: every form a command or a log line carries is masked, and
// nothing else changes.
#include "log/LogMask.h"

#include <gtest/gtest.h>

using Kestrune::IsSecretFieldName;
using Kestrune::MaskSecrets;

namespace {

struct MaskCase
{
    const char* input;
    const char* expected;
};

TEST(LogMaskTest, MasksEveryFormOfSecretValue)
{
    const MaskCase cases[] = {
        // Conference commands: values in the val attribute of child elements.
        {R"(<cmd id="30000" ver="1.2"><UserName val="bob"/><UserPassword val="s3cret"/></cmd>)",
         R"(<cmd id="30000" ver="1.2"><UserName val="bob"/><UserPassword val="***"/></cmd>)"},
        {R"(<Token val="abc"/><RoomPassword val=""/><CheckCode val="-17"/>)",
         R"(<Token val="***"/><RoomPassword val="***"/><CheckCode val="***"/>)"},
        {R"(<ChairPwd val='x y'/>)", R"(<ChairPwd val='***'/>)"},
        // Element text and attributes of a secret element.
        {"<Token>abc</Token><Name>n</Name>", "<Token>***</Token><Name>n</Name>"},
        {R"(<PublishToken id="1" v="2">t</PublishToken>)",
         R"(<PublishToken id="***" v="***">***</PublishToken>)"},
        // Attributes named after a secret.
        {R"(<Login UserPassword="pw" User="u"/>)", R"(<Login UserPassword="***" User="u"/>)"},
        // Key and value in plain log text and JSON.
        {"login user=7 checkcode=12345, app=3", "login user=7 checkcode=***, app=3"},
        {"ChannelCheckCode: 99;next", "ChannelCheckCode: ***;next"},
        {R"({"token":"t-1","user":"u"})", R"({"token":"***","user":"u"})"},
        {"pwd = hunter2", "pwd = ***"},
        // Unterminated values are masked to the end, never copied.
        {R"(<UserPassword val="abc)", R"(<UserPassword val="***)"},
        {"Token=\"abc", "Token=\"***"},
        // Nothing secret: unchanged.
        {R"(<cmd id="6501"><UserID val="-1"/><RoomID val="5"/></cmd>)",
         R"(<cmd id="6501"><UserID val="-1"/><RoomID val="5"/></cmd>)"},
        {"Token without a value", "Token without a value"},
        {"</Token>", "</Token>"},
        {"", ""},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(MaskSecrets(c.input), c.expected) << c.input;
}

TEST(LogMaskTest, SecretNamesIgnoreCase)
{
    for (const char* name : {"UserPassword", "ROOMPASSWORD", "ChairPwd", "Token", "SubscribeToken",
                             "CheckCode", "dwCheckCode", "ProxyPasswd", "clientSecret"})
        EXPECT_TRUE(IsSecretFieldName(name)) << name;
    for (const char* name : {"UserName", "RoomID", "Check", "Code", "Tok", "val", ""})
        EXPECT_FALSE(IsSecretFieldName(name)) << name;
}

} // namespace
