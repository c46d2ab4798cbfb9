// The update check's pieces without a network: version comparison, the request's bytes, and
// the reply parser's assembly, limits and verdicts.
#include "meetingcore/confctrl/ClientUpdate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Framed(const std::string& xml, uint32_t declared = 0)
{
    const uint32_t total = declared ? declared : static_cast<uint32_t>(8 + xml.size());
    std::vector<uint8_t> bytes = {'X', 'X', 'X', 'X'}; // the first four bytes are not looked at
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(total >> (8 * i)));
    bytes.insert(bytes.end(), xml.begin(), xml.end());
    return bytes;
}

std::string Reply(const std::string& values, int id = 10010)
{
    return "<cmd id=\"" + std::to_string(id) + "\">" + values + "</cmd>";
}

TEST(ClientUpdateTest, VersionComparison)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool lower;
    };
    const Case cases[] = {
        {"2.3.1.0", "2.3.1", false}, {"2.3.1.0", "2.4", true},  {"2.3", "2.3.0.1", true},
        {"10.0", "9.9.9.9", false},  {"1.0", "", false},        {"", "0.0.0.1", true},
        {"1.2.3.4.9", "1.2.3.4", false}, // a fifth part is not looked at
        {"1.x", "1.1", true},            // a part without digits counts 0
        {"1.99999999999", "1.2", false}, // a huge part is held at the largest value
        {"-1", "0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsVersionLower(c.a, c.b), c.lower) << c.a << " < " << c.b;
}

TEST(ClientUpdateTest, RequestBytes)
{
    const std::vector<uint8_t> request = BuildUpdateRequest("P1", "2.3.1.0");
    const std::string xml = "<cmd id=\"10000\" ver=\"0\"><ProductID val=\"P1\"/><Version val=\"2.3.1.0\"/></cmd>";
    ASSERT_EQ(request.size(), 8 + xml.size());
    EXPECT_EQ(std::memcmp(request.data(), "UPDT", 4), 0);
    EXPECT_EQ(request[4], 8 + xml.size());
    EXPECT_EQ(request[5], 0);
    EXPECT_EQ(std::string(request.begin() + 8, request.end()), xml);
    // The XML may not pass 1024 bytes.
    EXPECT_TRUE(BuildUpdateRequest(std::string(1000, 'p'), "1").empty());
}

TEST(ClientUpdateTest, ReplyVerdicts)
{
    struct Case
    {
        const char* name;
        std::string local;
        std::string values;
        int id;
        int verdict;
    };
    const Case cases[] = {
        {"optional", "2.3.1.0", "<MinVersion val=\"2.3.1\"/><NewVersion val=\"2.4\"/>", 10010, 3},
        {"forced", "2.3", "<MinVersion val=\"2.3.0.1\"/><NewVersion val=\"2.4\"/>", 10010, 4},
        {"newer than offered", "10.0", "<NewVersion val=\"9.9.9.9\"/>", 10010, 0},
        {"wrong command", "1.0", "<NewVersion val=\"9\"/>", 10011, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UpdateReplyParser parser(c.local);
        const std::vector<uint8_t> bytes = Framed(Reply(c.values, c.id));
        EXPECT_EQ(parser.Feed(bytes.data(), static_cast<uint32_t>(bytes.size())), c.verdict);
    }
}

TEST(ClientUpdateTest, ReplyAssembledFromThreeReadsWithItsUrls)
{
    const std::vector<uint8_t> bytes = Framed(Reply(
        "<NewVersion val=\"2.4\"/><DownloadURL val=\"http://a\"/><Other val=\"x\"/><DownloadURL val=\"http://b\"/>"));
    UpdateReplyParser parser("2.3");
    EXPECT_EQ(parser.Feed(bytes.data(), 5), -1); // not even the length yet
    EXPECT_EQ(parser.Feed(bytes.data() + 5, 20), -1);
    EXPECT_EQ(parser.Feed(bytes.data() + 25, static_cast<uint32_t>(bytes.size() - 25)), 3);
    EXPECT_EQ(parser.Reply().newVersion, "2.4");
    EXPECT_EQ(parser.Reply().minVersion, "");
    EXPECT_EQ(parser.Reply().downloadUrls, (std::list<std::string>{"http://a", "http://b"}));
}

TEST(ClientUpdateTest, ReplyLimits)
{
    // 2049 bytes in one read: refused before the length is looked at.
    std::vector<uint8_t> tooLong = Framed(Reply("<NewVersion val=\"" + std::string(2000, '9') + "\"/>"), 2048);
    tooLong.resize(2049, ' ');
    {
        UpdateReplyParser parser("1.0");
        EXPECT_EQ(parser.Feed(tooLong.data(), 2049), 2);
    }
    // In two reads: the second would pass the limit.
    {
        UpdateReplyParser parser("1.0");
        EXPECT_EQ(parser.Feed(tooLong.data(), 2000), -1);
        EXPECT_EQ(parser.Feed(tooLong.data() + 2000, 49), 2);
    }
    // A declared length that cannot be a reply is refused at once instead of waited for.
    for (uint32_t declared : {0u, 7u, 2049u, 0xFFFFFFFFu})
    {
        UpdateReplyParser parser("1.0");
        const std::vector<uint8_t> head = Framed("", declared);
        EXPECT_EQ(parser.Feed(head.data(), 8), 2) << declared;
    }
    // No XML, or a command element missing its id.
    for (const std::string& xml : {std::string("not xml"), std::string("<cmd/>"), std::string("<other id=\"10010\"/>")})
    {
        UpdateReplyParser parser("1.0");
        const std::vector<uint8_t> bytes = Framed(xml);
        EXPECT_EQ(parser.Feed(bytes.data(), static_cast<uint32_t>(bytes.size())), 2) << xml;
    }
}

} // namespace
