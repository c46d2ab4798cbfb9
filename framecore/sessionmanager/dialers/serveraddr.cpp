#include "sessionmanager/dialers/serveraddr.h"

#include "wbase/WSysUtil.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The type word's bit when the mask admits it, else 0.
uint16_t TypeFromWord(std::string word, uint32_t dwMask)
{
    WBASELIB::StrUpper(word.data());
    struct Row
    {
        const char* word;
        uint16_t type;
    };
    static constexpr Row kTypes[] = {
        {"UDP", SERVER_ADDR_UDP}, {"TCP", SERVER_ADDR_TCP}, {"HTTP", SERVER_ADDR_HTTP}, {"KCP", SERVER_ADDR_KCP}};
    for (const Row& row : kTypes)
        if (word == row.word)
            return (dwMask & row.type) ? row.type : 0;
    return 0;
}

// atoi's reading (blanks, a sign, digits up to the first non-digit) reduced to 16 bits. The
// value is accumulated modulo 65536, so a long run of digits cannot overflow.
uint16_t PortFromText(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value * 10 + static_cast<uint32_t>(text[i] - '0')) & 0xFFFF;
    return static_cast<uint16_t>(negative ? (0x10000 - value) & 0xFFFF : value);
}

} // namespace

const char* AddrTypeWord(uint16_t wAddrType)
{
    switch (wAddrType)
    {
    case SERVER_ADDR_TCP:
        return "TCP";
    case SERVER_ADDR_HTTP:
        return "HTTP";
    case SERVER_ADDR_UDP:
        return "UDP";
    default:
        return "KCP";
    }
}

namespace {

// Calls fn(type, host, port) for every item of the text in order whose type word is in the mask
// and that has a host part; the port is read as the session layer reads it (0 when absent).
template <typename Fn>
void ForEachLinkItem(const char* szAddrLink, uint32_t dwMask, Fn fn)
{
    const std::string text(szAddrLink);
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find(';', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view item(text.data() + pos, end - pos);
        pos = end + 1;

        const size_t first = item.find(':');
        if (first == std::string_view::npos)
            continue;
        const uint16_t type = TypeFromWord(std::string(item.substr(0, first)), dwMask);
        if (type == 0)
            continue;
        const size_t last = item.rfind(':');
        if (last == first)
            continue;
        fn(type, std::string(item.substr(first + 1, last - first - 1)), PortFromText(item.substr(last + 1)));
    }
}

constexpr uint32_t kEveryType = SERVER_ADDR_UDP | SERVER_ADDR_TCP | SERVER_ADDR_HTTP | SERVER_ADDR_KCP;

} // namespace

bool ParseAddrLinkText(const char* szAddrLink, ServerAddrList& list, uint32_t dwMask, bool bProxyConfigured,
                       const HostResolver& resolve)
{
    if (!szAddrLink)
        return false;
    list.clear();
    ForEachLinkItem(szAddrLink, dwMask, [&](uint16_t type, const std::string& host, uint16_t port) {
        uint8_t fromDomain = 0;
        uint32_t ip = inet_addr(host.c_str());
        if (ip == INADDR_NONE)
        {
            // Behind a proxy every lookup of a later name would go to a server the proxy may
            // not even reach; the first accepted address is enough.
            if (!list.empty() && bProxyConfigured)
                return;
            ip = resolve ? resolve(host.c_str()) : INADDR_NONE;
            if (ip == INADDR_NONE)
                return;
            fromDomain = 1;
        }
        if (port == 0)
            return;

        ServerAddrInner record{ip, port, type, ServerAddrInner::kNoPingValue, 1, 0, fromDomain, 0};
        for (ServerAddrInner& existing : list)
        {
            if (existing.SameAddr(record))
            {
                existing.bFromDomain |= fromDomain;
                return;
            }
        }
        list.push_back(record);
    });
    return !list.empty();
}

bool AddrLinkWithin(const char* szLink, const char* szAllowed)
{
    if (!szLink || !szAllowed)
        return false;
    // Items as the session layer would dial them: a host (as text, any case) and a port.
    auto dialable = [](const char* text) {
        std::vector<std::pair<std::string, uint16_t>> items;
        ForEachLinkItem(text, kEveryType, [&](uint16_t, std::string host, uint16_t port) {
            if (host.empty() || port == 0)
                return;
            WBASELIB::StrLower(host.data());
            items.emplace_back(std::move(host), port);
        });
        return items;
    };
    const auto allowed = dialable(szAllowed);
    const auto wanted = dialable(szLink);
    if (wanted.empty())
        return false;
    for (const auto& item : wanted)
        if (std::find(allowed.begin(), allowed.end(), item) == allowed.end())
            return false;
    return true;
}
