// An address-link text as a server or a configuration hands it over: parsed with every type
// mask and proxy setting; every record must carry an accepted type and a non-zero port, and no
// two records may be the same address.
#include "FuzzCheck.h"

#include "sessionmanager/dialers/serveraddr.h"

#include <arpa/inet.h>
#include <string>

namespace {

// Names resolve without a lookup: a short name to a fixed address, others not at all.
uint32_t FakeResolve(const char* host)
{
    const std::string name(host);
    return name.size() < 8 ? inet_addr("192.0.2.1") + static_cast<uint32_t>(name.size()) : INADDR_NONE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (uint32_t mask : {0u, 1u, 3u, 11u, 15u})
    {
        for (bool proxy : {false, true})
        {
            ServerAddrList list;
            const bool ok = ParseAddrLinkText(text.c_str(), list, mask, proxy, &FakeResolve);
            FUZZ_CHECK(ok == !list.empty());
            for (size_t i = 0; i < list.size(); ++i)
            {
                FUZZ_CHECK((list[i].wAddrType & mask) == list[i].wAddrType && list[i].wAddrType != 0);
                FUZZ_CHECK(list[i].wPort != 0);
                FUZZ_CHECK(list[i].dwPingValue == ServerAddrInner::kNoPingValue);
                for (size_t j = 0; j < i; ++j)
                    FUZZ_CHECK(!list[i].SameAddr(list[j]));
            }
        }
    }
    return 0;
}
