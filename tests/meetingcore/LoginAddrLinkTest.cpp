// The login address links: the typed server or the product's default servers, the port (the
// product's own, which the environment may name), and the resolved form for the update check.
#include "ScopedEnv.h"

#include "meetingcore/confctrl/actions/LoginAddrLink.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// One row of either link test. The inputs go into a LoginParam, a NetworkParam and a ClientConfig;
// link and ok are the text and the return value expected back. A nonzero setServer selects
// lastServer alone, so an empty typed name fails even when defaults holds a usable server.
struct Case
{
    const char* name;
    uint8_t setServer;
    std::string lastServer;
    std::list<std::string> defaults;
    uint8_t setPort;
    // Counts only when setPort is nonzero: with the flag clear, 7000 still gives a link to 1089.
    uint32_t port;
    std::string link;
    bool ok;
};

TEST(LoginAddrLinkTest, LinkAsTyped)
{
    const Case cases[] = {
        {"typed server", 1, "conf.example", {"x"}, 0, 0, "TCP:conf.example:1089;", true},
        {"typed server, set port", 1, "10.0.0.1", {}, 1, 5000, "TCP:10.0.0.1:5000;", true},
        {"typed but empty", 1, "", {"x"}, 0, 0, "", false},
        {"defaults, empties skipped", 0, "ignored", {"a", "", "b"}, 0, 0, "TCP:a:1089;TCP:b:1089;", true},
        {"port flag clear ignores the port", 0, "", {"a"}, 0, 7000, "TCP:a:1089;", true},
        {"no defaults", 0, "", {}, 0, 0, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoginParam login;
        login.bSetServerAddr = c.setServer;
        login.strLastServerAddr = c.lastServer;
        // Old text that the build must replace. The failing rows expect an empty link, so a failed
        // build has to clear the field and not leave "stale" behind.
        login.strLoginAddrLink = "stale";
        NetworkParam net;
        net.bSetServerPort = c.setPort;
        net.dwServerPort = c.port;
        ClientConfig product;
        product.lsDefServer = c.defaults;
        EXPECT_EQ(BuildLoginAddrLink(login, net, product), c.ok);
        EXPECT_EQ(login.strLoginAddrLink, c.link);
    }
}

TEST(LoginAddrLinkTest, LongNamesAreNotCut)
{
    LoginParam login;
    login.bSetServerAddr = 1;
    // 608 characters, so a fixed-size text buffer on the way to the link would show up as a
    // shortened host name.
    login.strLastServerAddr = std::string(600, 'h') + ".example";
    ClientConfig product;
    ASSERT_TRUE(BuildLoginAddrLink(login, NetworkParam{}, product));
    EXPECT_EQ(login.strLoginAddrLink, "TCP:" + login.strLastServerAddr + ":1089;");

    login.bSetServerAddr = 0;
    for (int i = 0; i < 40; ++i)
        product.lsDefServer.push_back(std::string(60, static_cast<char>('a' + i % 26)));
    // Reuses the login that still holds the long typed name; with the flag now 0 that name must
    // not appear. Each of the 40 defaults adds "TCP:" (4), the name (60) and ":1089;" (6), so the
    // link is 40 * 70 = 2800 characters.
    ASSERT_TRUE(BuildLoginAddrLink(login, NetworkParam{}, product));
    EXPECT_EQ(login.strLoginAddrLink.size(), 40u * (4 + 60 + 6));
}

TEST(LoginAddrLinkTest, DomainResolvesEveryName)
{
    const std::map<std::string, std::string> names = {{"front.example", "192.0.2.7"}, {"b.example", "192.0.2.8"}};
    // Stands in for the name lookup, so the test needs no network. A name outside the map yields
    // nullopt, which is how a resolver reports failure.
    AddrLinkResolver resolve = [&names](const std::string& host) -> std::optional<std::string> {
        auto found = names.find(host);
        if (found == names.end())
            return std::nullopt;
        return found->second;
    };
    // A typed server that fails to resolve is an error of its own: b.example stands ready in the
    // defaults and is not tried. Among the defaults a failing or empty name is only skipped, and
    // the build fails when none is left.
    const Case cases[] = {
        {"typed server", 1, "front.example", {}, 1, 1100, "TCP:192.0.2.7:1100;", true},
        {"typed server that does not resolve", 1, "nowhere.example", {"b.example"}, 0, 0, "keep", false},
        {"typed but empty", 1, "", {"b.example"}, 0, 0, "keep", false},
        {"defaults; an unresolvable one skipped", 0, "front.example", {"nowhere.example", "", "b.example"}, 0, 0,
         "TCP:192.0.2.8:1089;", true},
        {"no default resolves", 0, "", {"nowhere.example"}, 0, 0, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoginParam login;
        login.bSetServerAddr = c.setServer;
        login.strLastServerAddr = c.lastServer;
        // Shows the two kinds of failure apart. A typed server that is empty or does not resolve
        // leaves the earlier link as it was, while defaults of which none resolves leave an empty
        // link. BuildLoginAddrLink differs here: it clears the link for an empty typed name too.
        login.strLoginAddrLink = "keep";
        NetworkParam net;
        net.bSetServerPort = c.setPort;
        net.dwServerPort = c.port;
        ClientConfig product;
        product.lsDefServer = c.defaults;
        EXPECT_EQ(BuildLoginDomain(login, net, product, resolve), c.ok);
        EXPECT_EQ(login.strLoginAddrLink, c.link);
    }
}

TEST(LoginAddrLinkTest, TheProductsPortIsTheOneTheEnvironmentNames)
{
    // The whole text must be a plain decimal number from 1 to 65535. Zero, 65536, a sign, a
    // leading space, trailing letters and a number too long for an integer type all fall back to
    // 1089, with no partial reading such as 50 from "50x".
    const struct
    {
        const char* value; // null: not set
        uint32_t port;
    } cases[] = {
        {nullptr, 1089}, {"5000", 5000}, {"1", 1},           {"65535", 65535}, {"0", 1089},
        {"65536", 1089}, {"", 1089},     {"50x", 1089},      {"-5", 1089},     {" 5000", 1089},
        {"+5000", 1089}, {"99999999999999999999999", 1089},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        // Declared inside the loop so that each row has its own setting, which has to be in place
        // for the direct call and for both links built below.
        const kes_test::ScopedEnv variable(kLoginPortVariable, c.value);
        EXPECT_EQ(DefaultLoginPort(), c.port);
        LoginParam login;
        ClientConfig product;
        product.lsDefServer = {"a"};
        NetworkParam net;
        ASSERT_TRUE(BuildLoginAddrLink(login, net, product));
        EXPECT_EQ(login.strLoginAddrLink, "TCP:a:" + std::to_string(c.port) + ";");
        // A port of the network settings is the user's, and goes first.
        net.bSetServerPort = 1;
        net.dwServerPort = 7000;
        ASSERT_TRUE(BuildLoginAddrLink(login, net, product));
        EXPECT_EQ(login.strLoginAddrLink, "TCP:a:7000;");
    }
}

// The real resolver, with no map in between. Dotted text comes back unchanged, and failure is an
// empty optional, not an empty string.
TEST(LoginAddrLinkTest, ResolverKeepsDottedTextAndResolvesLocalNames)
{
    EXPECT_EQ(ResolveIPv4("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(ResolveIPv4("localhost"), "127.0.0.1");
    EXPECT_FALSE(ResolveIPv4(""));
    // The .invalid top-level domain is reserved and never registered, so this lookup has to fail
    // on a working name service.
    EXPECT_FALSE(ResolveIPv4("no-such-host.invalid"));
    // Trailing text after an address is a name, not an address with something ignored.
    EXPECT_FALSE(ResolveIPv4("127.0.0.1 " + std::string(300, 'x')));
}

} // namespace
