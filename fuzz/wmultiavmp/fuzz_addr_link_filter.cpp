// An address link as a server hands it over, through the filter that keeps the transports a
// media session may use, with every choice of kinds. What is kept is a run of the text's own
// items of those kinds, and filtering it again changes nothing.
#include "FuzzCheck.h"

#include "wmultiavmp/session/AddrLinkFilter.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <string>

using wmultiavmp::CAddrLinkFilter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Outside text reaches the filter as a C string: it ends at its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (unsigned kinds = 0; kinds < 8; ++kinds)
    {
        const bool tcp = kinds & 1, kcp = kinds & 2, udp = kinds & 4;
        const std::string kept = CAddrLinkFilter::Filter(text.c_str(), tcp, kcp, udp);
        if (!tcp && !udp)
        {
            FUZZ_CHECK(kept == text.c_str());
            continue;
        }
        FUZZ_CHECK(kept.size() <= std::char_traits<char>::length(text.c_str()));
        FUZZ_CHECK(CAddrLinkFilter::Filter(kept.c_str(), tcp, kcp, udp) == kept);
        for (size_t at = 0; at < kept.size();)
        {
            const size_t end = kept.find(';', at);
            const size_t length = (end == std::string::npos ? kept.size() : end + 1) - at;
            const char* item = kept.c_str() + at;
            FUZZ_CHECK(length >= 6);
            FUZZ_CHECK((tcp && strncasecmp(item, "TCP", 3) == 0) || (udp && strncasecmp(item, "UDP", 3) == 0) ||
                       (kcp && strncasecmp(item, "KCP", 3) == 0));
            at += length;
        }
    }
    return 0;
}
