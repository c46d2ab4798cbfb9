// Reduces an address-link text ("TCP:host:port;UDP:host:port;...") to the kinds of link a
// session may use. Stateless.
#pragma once

#include <string>

namespace wmultiavmp {

class CAddrLinkFilter
{
public:
    virtual ~CAddrLinkFilter() = default;

    // Items keep their order and their ";". A null text gives the empty text; when neither TCP
    // nor UDP is kept the text comes back unchanged (KCP alone filters nothing). Items of five
    // characters or fewer, counting the ";", are dropped.
    static std::string Filter(const char* text, bool keepTcp, bool keepKcp, bool keepUdp);
};

} // namespace wmultiavmp
