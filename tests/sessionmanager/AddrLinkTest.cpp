// Address-link texts: the grammar's items, the type mask, ports, host names and proxies.
#include "sessionmanager/dialers/serveraddr.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <map>
#include <string>

namespace {

// The result is in network byte order, as dwIP holds it. Text that is no dotted address gives
// INADDR_NONE.
uint32_t IP(const char* text) { return inet_addr(text); }

// A resolver that knows a few names and counts its calls.
struct NameTable
{
    // same.example resolves to the dotted address that other items use, so a name and a literal
    // can meet in one record.
    std::map<std::string, uint32_t> names{{"alpha.example", IP("198.51.100.1")},
                                          {"beta.example", IP("198.51.100.2")},
                                          {"same.example", IP("10.1.2.3")}};
    std::map<std::string, int> asked;

    // The returned function captures this table by pointer, so the table must outlive it. Each
    // call is counted before the lookup, so names that are not found are counted too; those return
    // INADDR_NONE.
    HostResolver Resolver()
    {
        return [this](const char* host) {
            ++asked[host];
            auto it = names.find(host);
            return it == names.end() ? INADDR_NONE : it->second;
        };
    }
};

struct Expect
{
    const char* ip;
    uint16_t port;
    uint16_t type;
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. Empty records mean that the parse must return false.
struct Case
{
    const char* name;
    const char* text;
    uint32_t mask;
    std::vector<Expect> records;
};

class AddrLinkGrammar : public ::testing::TestWithParam<Case>
{
};

TEST_P(AddrLinkGrammar, ParsesToTheExpectedRecords)
{
    const Case& c = GetParam();
    NameTable table;
    ServerAddrList list;
    const bool ok = ParseAddrLinkText(c.text, list, c.mask, false, table.Resolver());
    EXPECT_EQ(ok, !c.records.empty());
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same
    // position.
    ASSERT_EQ(list.size(), c.records.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].dwIP, IP(c.records[i].ip));
        EXPECT_EQ(list[i].wPort, c.records[i].port);
        EXPECT_EQ(list[i].wAddrType, c.records[i].type);
        // The remaining checks pin the state of a record that has not been pinged yet.
        EXPECT_EQ(list[i].dwPingValue, 60000u);
        EXPECT_EQ(list[i].bAbleConnected, 1);
        EXPECT_EQ(list[i].bPreferAddr, 0);
        EXPECT_EQ(list[i].dwLastPingTime, 0u);
    }
}

// Mask bits equal the type values: 1 TCP, 2 UDP, 4 HTTP, 8 KCP, so 3 admits TCP and UDP and 0xF
// all four. Ports are cut to 16 bits after reading: 65537 - 65536 = 1 is kept, 65536 becomes 0 and
// is refused like a written 0, and -1 becomes 65535. The twenty-digit port also ends as 65535. An
// item that is refused does not stop those after it.
const Case kCases[] = {
    {"LowerCaseType", "tcp:10.1.2.3:80", 1, {{"10.1.2.3", 80, 1}}},
    {"DuplicateKeptOnce", "TCP:10.1.2.3:80;TCP:10.1.2.3:80;", 1, {{"10.1.2.3", 80, 1}}},
    {"TcpAndUdpInTextOrder", "TCP:10.1.2.3:80;UDP:10.1.2.3:80;", 3, {{"10.1.2.3", 80, 1}, {"10.1.2.3", 80, 2}}},
    {"UdpOutsideMask", "UDP:10.1.2.3:80;", 1, {}},
    {"MissingPort", "TCP:10.1.2.3;", 1, {}},
    {"PortZero", "TCP:10.1.2.3:0;", 1, {}},
    {"Port65536", "TCP:10.1.2.3:65536;", 1, {}},
    {"Port65537WrapsToOne", "TCP:10.1.2.3:65537;", 1, {{"10.1.2.3", 1, 1}}},
    {"PortStopsAtNonDigit", "TCP:10.1.2.3:80x;", 1, {{"10.1.2.3", 80, 1}}},
    {"PortWithBlanksAndSign", "TCP:10.1.2.3: +443;", 1, {{"10.1.2.3", 443, 1}}},
    {"NegativePortWraps", "TCP:10.1.2.3:-1;", 1, {{"10.1.2.3", 65535, 1}}},
    {"LongPortDoesNotOverflow", "TCP:10.1.2.3:99999999999999999999;", 1, {{"10.1.2.3", 65535, 1}}},
    {"UnknownType", "FTP:10.1.2.3:21;", 0xF, {}},
    {"BlankBeforeType", " TCP:10.1.2.3:80;", 0xF, {}},
    {"NoColonAtAll", "TCP;", 0xF, {}},
    {"Empty", "", 0xF, {}},
    {"OneSemicolon", ";", 0xF, {}},
    {"TwoSemicolons", ";;", 0xF, {}},
    {"EmptyItemsSkipped", ";;KCP:10.1.2.3:9000;;HTTP:10.1.2.4:8080", 0xF, {{"10.1.2.3", 9000, 8}, {"10.1.2.4", 8080, 4}}},
    {"HttpOnlyWithItsBit", "HTTP:10.1.2.4:8080;TCP:10.1.2.3:80;", 1, {{"10.1.2.3", 80, 1}}},
    {"HostName", "TCP:alpha.example:443;", 1, {{"198.51.100.1", 443, 1}}},
    {"UnknownHostSkipped", "TCP:nowhere.example:443;TCP:10.1.2.3:80;", 1, {{"10.1.2.3", 80, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Items, AddrLinkGrammar, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(AddrLink, NullTextLeavesTheListAlone)
{
    // One record already in the list shows whether the call touched it. The empty resolver
    // suffices because neither text holds a host to look up.
    ServerAddrList list(1, ServerAddrInner{1, 2, 1, 60000, 1, 0, 0, 0});
    EXPECT_FALSE(ParseAddrLinkText(nullptr, list, 0xF, false, {}));
    EXPECT_EQ(list.size(), 1u);
    // Any other text starts from an empty list.
    EXPECT_FALSE(ParseAddrLinkText("", list, 0xF, false, {}));
    EXPECT_TRUE(list.empty());
}

TEST(AddrLink, HostNamesMarkTheirRecords)
{
    NameTable table;
    ServerAddrList list;
    ASSERT_TRUE(ParseAddrLinkText("TCP:10.9.9.9:80;TCP:alpha.example:80;", list, 1, false, table.Resolver()));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].bFromDomain, 0);
    EXPECT_EQ(list[1].bFromDomain, 1);
}

TEST(AddrLink, NameOfAnEarlierDottedAddressOnlyMarksIt)
{
    NameTable table;
    ServerAddrList list;
    ASSERT_TRUE(ParseAddrLinkText("TCP:10.1.2.3:80;TCP:same.example:80;", list, 1, false, table.Resolver()));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].bFromDomain, 1);
}

TEST(AddrLink, ProxyAllowsOnlyTheFirstHostName)
{
    const char* twoNames = "TCP:alpha.example:80;TCP:beta.example:80;";
    NameTable table;
    ServerAddrList list;
    // The fourth argument turns on the proxy rule. Under it a host name is accepted only as the
    // first item of the text, so beta.example is passed over.
    ASSERT_TRUE(ParseAddrLinkText(twoNames, list, 1, true, table.Resolver()));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].dwIP, IP("198.51.100.1"));
    EXPECT_EQ(table.asked.count("beta.example"), 0u) << "a name after the first item is not even looked up";

    // The same text without the proxy rule yields both names, and the list is refilled rather than
    // extended: 2 records, not 3.
    ASSERT_TRUE(ParseAddrLinkText(twoNames, list, 1, false, table.Resolver()));
    EXPECT_EQ(list.size(), 2u);

    // Here the name stands second, behind a dotted item, so it is skipped although it is the first
    // name in the text.
    ASSERT_TRUE(ParseAddrLinkText("TCP:10.1.2.3:80;TCP:alpha.example:80;UDP:10.1.2.5:80;", list, 3, true,
                                  table.Resolver()));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].dwIP, IP("10.1.2.3"));
    EXPECT_EQ(list[1].dwIP, IP("10.1.2.5")) << "dotted items after a skipped name are still taken";
}

TEST(AddrLink, IPv6LiteralAndAllOnesAreHostNames)
{
    NameTable table;
    ServerAddrList list;
    // Everything between the first and the last colon is the host.
    EXPECT_FALSE(ParseAddrLinkText("TCP:2001:db8::1:80;", list, 1, false, table.Resolver()));
    // The resolver was asked for the whole middle part, with 80 split off as the port. It does not
    // know the name, so the parse fails.
    EXPECT_EQ(table.asked["2001:db8::1"], 1);
    EXPECT_FALSE(ParseAddrLinkText("TCP:255.255.255.255:80;", list, 1, false, table.Resolver()));
    EXPECT_EQ(table.asked["255.255.255.255"], 1);
}

TEST(AddrLink, TypeWords)
{
    EXPECT_STREQ(AddrTypeWord(SERVER_ADDR_TCP), "TCP");
    EXPECT_STREQ(AddrTypeWord(SERVER_ADDR_UDP), "UDP");
    EXPECT_STREQ(AddrTypeWord(SERVER_ADDR_HTTP), "HTTP");
    EXPECT_STREQ(AddrTypeWord(SERVER_ADDR_KCP), "KCP");
    // A value that is none of the four types also gives "KCP", so the word alone does not prove
    // the type.
    EXPECT_STREQ(AddrTypeWord(0), "KCP");
}

TEST(AddrLink, APeersLinkIsWithinTheGivenServersOnlyWhenEveryDialledAddressIsOneOfThem)
{
    // Holds one name and one dotted address, so both kinds of host are matched against it.
    const char* room = "TCP:files.example:1089;UDP:192.0.2.7:1089;";
    struct Case
    {
        const char* link;
        bool within;
    };
    // Host and port must both match. The transport and the letter case of the host do not matter,
    // and one dialled address outside the room's text refuses the whole link. A longer host that
    // merely begins with a known one is refused, and so is a link that leaves nothing to dial.
    const Case cases[] = {
        {"TCP:files.example:1089;", true},
        {"KCP:FILES.Example:1089", true},                  // another transport on the same port
        {"TCP:192.0.2.7:1089;junk;XYZ:evil:1;", true},     // items nobody dials do not count
        {"TCP:files.example:1090;", false},                 // another port
        {"TCP:evil.example:1089;", false},
        {"TCP:files.example:1089;TCP:evil.example:80;", false},
        {"TCP:192.0.2.8:1089;", false},
        {"TCP:files.example.evil:1089;", false},
        {"TCP:files.example:0;", false},                    // nothing to dial
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddrLinkWithin(c.link, room), c.within) << c.link;
    // A null on either side, or an empty list of given servers, contains nothing and gives false.
    EXPECT_FALSE(AddrLinkWithin(nullptr, room));
    EXPECT_FALSE(AddrLinkWithin("TCP:files.example:1089;", nullptr));
    EXPECT_FALSE(AddrLinkWithin("TCP:files.example:1089;", ""));
}

} // namespace
