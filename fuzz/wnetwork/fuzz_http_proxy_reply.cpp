// The head of an HTTP proxy's reply, as any proxy or impostor may send it.
#include "wnetwork/proxy/httpproxyreply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string head(reinterpret_cast<const char*>(data), size);
    WNET_NETWORK::CHttpProxyReply reply;
    const char* error = nullptr;
    reply.Parse(head, &error);
    return 0;
}
