/*
 * Runs the address filter over a table of semicolon-separated lists and compares the text it
 * returns for each choice of protocols. Kept items stay in their order, each with the separator it
 * had.
 */
#include "wmultiavmp/session/AddrLinkFilter.h"

#include <gtest/gtest.h>

namespace {

using wmultiavmp::CAddrLinkFilter;

struct FilterCase
{
    const char* text;
    bool tcp;
    bool kcp;
    bool udp;
    const char* expected;
};

TEST(AddrLinkFilter, Cases)
{
    // In "TCP:a;TCP:b" the first item has six characters with its separator and stays, while the
    // last has none, counts five and goes. The prefix also matches in lower case, as "udp:b:2;"
    // shows.
    const FilterCase cases[] = {
        {"TCP:a:1;UDP:b:2;KCP:c:3", true, false, false, "TCP:a:1;"},
        {"TCP:a:1;UDP:b:2;KCP:c:3", true, true, false, "TCP:a:1;KCP:c:3"},
        {"TCP:a:1;UDP:b:2;KCP:c:3", true, true, true, "TCP:a:1;UDP:b:2;KCP:c:3"},
        {"udp:b:2;TCP:a:1", false, false, true, "udp:b:2;"},
        {"UDP:b:2;TCP:a:1;", true, false, false, "TCP:a:1;"},
        {"UDP:b:2;", true, false, false, ""},
        // KCP alone filters nothing.
        {"UDP:b:2;", false, true, false, "UDP:b:2;"},
        // Items of five characters or fewer, counting the separator, are dropped.
        {"TCP:;TCP:a:1", true, false, false, "TCP:a:1"},
        {"TCP:a;TCP:b", true, false, false, "TCP:a;"},
        {"TCP:1", true, false, false, ""},
        {"HTTP:a:80;TCP:a:1;", true, true, true, "TCP:a:1;"},
        {";;;TCP:x:9;", true, false, false, "TCP:x:9;"},
        {"", true, false, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAddrLinkFilter::Filter(c.text, c.tcp, c.kcp, c.udp), c.expected)
            << c.text << " tcp " << c.tcp << " kcp " << c.kcp << " udp " << c.udp;
    // A null list gives an empty string, even with every protocol allowed.
    EXPECT_EQ(CAddrLinkFilter::Filter(nullptr, true, true, true), "");
}

} // namespace
