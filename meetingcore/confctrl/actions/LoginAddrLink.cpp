/*
 * Turns the configured login servers into a link of concatenated address items, either with the
 * names as given or with each name looked up first. Both builders choose the port once and then
 * follow one of two branches: the server given by the user, or the product's defaults. The
 * branches do not mix, so a user-given server that is empty or fails is not replaced by a default.
 * Lookups go through getaddrinfo and can block the calling thread.
 */
#include "meetingcore/confctrl/actions/LoginAddrLink.h"

#include "meetingcore/ConfLog.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

std::optional<std::string> ResolveIPv4(const std::string& host)
{
    if (host.empty())
        return std::nullopt;
    in_addr parsed{};
    // Text that is already dotted IPv4 is returned without a lookup.
    if (inet_pton(AF_INET, host.c_str(), &parsed) == 1)
        return host;
    addrinfo hints{};
    // Restricting the family to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result)
        return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    const bool ok = inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text)) != nullptr;
    // The address has been copied into text by now, and freeing before the check covers both the
    // success and the failure return.
    freeaddrinfo(result);
    if (!ok)
        return std::nullopt;
    return std::string(text);
}

uint32_t DefaultLoginPort()
{
    const char* text = std::getenv(kLoginPortVariable);
    // strtoul by itself would skip leading spaces and accept a sign, turning "-1" into a huge
    // number; requiring a digit first rules that out. So "2000" gives 2000, while "2000x", "0" and
    // "70000" all fall back to 1089.
    if (!text || *text < '0' || *text > '9')
        return kDefaultLoginPort;
    char* end = nullptr;
    const unsigned long port = std::strtoul(text, &end, 10);
    // Digits only: a value with anything else in it is a mistake, not a port.
    return *end == '\0' && port >= 1 && port <= 65535 ? static_cast<uint32_t>(port) : kDefaultLoginPort;
}

uint32_t LoginPort(const NetworkParam& net)
{
    return net.bSetServerPort ? net.dwServerPort : DefaultLoginPort();
}

std::string LoginAddrItem(const std::string& host, uint32_t port)
{
    // The closing semicolon lets items be appended directly: hosts a and b on port 1089 give
    // "TCP:a:1089;TCP:b:1089;".
    return "TCP:" + host + ":" + std::to_string(static_cast<int32_t>(port)) + ";";
}

bool BuildLoginAddrLink(LoginParam& login, const NetworkParam& net, const ClientConfig& product)
{
    ConfLog("CConfDataContainer::MakeLoginAddrLink.\n");
    // Cleared first, so a failed build leaves an empty link and not the previous one.
    login.strLoginAddrLink.clear();
    const uint32_t port = LoginPort(net);
    if (login.bSetServerAddr)
    {
        if (!login.strLastServerAddr.empty())
        {
            ConfLog("strLastServerAddr:%s.\n", login.strLastServerAddr.c_str());
            login.strLoginAddrLink = LoginAddrItem(login.strLastServerAddr, port);
        }
    }
    else
    {
        ConfLog("!logininfo->bSetServerAddr.\n");
        for (const std::string& server : product.lsDefServer)
        {
            ConfLog("lsDefServer:%s.\n", server.c_str());
            if (!server.empty())
                login.strLoginAddrLink += LoginAddrItem(server, port);
        }
    }
    ConfLog("strLoginAddrLink:%s.\n", login.strLoginAddrLink.c_str());
    return !login.strLoginAddrLink.empty();
}

// Unlike BuildLoginAddrLink, this does not clear the link at the start: when the user-given server
// is empty or does not resolve, the old link stays. Callers must go by the return value, not by
// the link.
bool BuildLoginDomain(LoginParam& login, const NetworkParam& net, const ClientConfig& product,
                      const AddrLinkResolver& resolve)
{
    ConfLog("CConfDataContainer::MakeLoginDomain.\n");
    const uint32_t port = LoginPort(net);
    bool result = false;
    if (!login.strLastServerAddr.empty())
    {
        ConfLog("logininfo->strLastServerAddr.\n");
        if (login.bSetServerAddr)
        {
            ConfLog("logininfo->bSetServerAddr.\n");
            const std::optional<std::string> ip = resolve(login.strLastServerAddr);
            if (!ip)
            {
                ConfLog("DNSToIPString:strLastServerAddr error!:%s.\n", login.strLastServerAddr.c_str());
                return false;
            }
            login.strLoginAddrLink = LoginAddrItem(*ip, port);
            result = true;
        }
    }
    // With a user-given server the work is finished here; an empty address arrives with result
    // still false.
    if (login.bSetServerAddr)
        return result;

    ConfLog("!logininfo->bSetServerAddr.\n");
    std::string link;
    for (const std::string& server : product.lsDefServer)
    {
        ConfLog("DNSToIPString:lsDefServer:%s.\n", server.c_str());
        if (server.empty())
            continue;
        // One dead name does not spoil the rest: with two defaults of which one resolves, the link
        // holds one item and the result is true.
        if (const std::optional<std::string> ip = resolve(server))
            link += LoginAddrItem(*ip, port);
        else
            ConfLog("DNSToIPString:strLastServerAddr error!:%s.\n", server.c_str());
    }
    login.strLoginAddrLink = link;
    ConfLog("!logininfo->strLoginAddrLink: %d, %s.\n", static_cast<int>(link.size()), link.c_str());
    return !link.empty();
}
