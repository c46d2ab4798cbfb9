/*
 * Checks a proxy configuration by opening one tunnel to the given host and closing it again.
 * TestProxy copies the configured texts into terminated local buffers, picks the handshake by
 * proxy type and judges the outcome solely by the returned descriptor.
 */
#include "wnetwork/proxy/wnetproxy.h"

#include <unistd.h>

#include <cstring>

namespace WNET_NETWORK {

namespace {

constexpr uint32_t kSucceeded = 0;
constexpr uint32_t kFailed = 1;
constexpr uint32_t kInvalidArgument = 5;

// The record's texts are fixed arrays that a caller may have filled to the brim.
template <size_t N> void CopyTerminated(char (&out)[N + 1], const char (&in)[N])
{
    // Reads at most N bytes, so a full 32-byte szProxyIP gives length 32 and the terminator lands
    // in out[32].
    const size_t length = strnlen(in, N);
    std::memcpy(out, in, length);
    out[length] = '\0';
}

} // namespace

uint32_t TestProxy(const WNET_PROXY_CONFIG* config, const char* host, uint16_t port)
{
    if (config == nullptr)
        return kInvalidArgument;
    if (config->nProxyType == WNET_PROXY_NONE)
        return kSucceeded;

    char proxyIP[sizeof(config->szProxyIP) + 1];
    char user[sizeof(config->szUserName) + 1];
    char password[sizeof(config->szPassword) + 1];
    CopyTerminated(proxyIP, config->szProxyIP);
    CopyTerminated(user, config->szUserName);
    CopyTerminated(password, config->szPassword);

    int fd = -1;
    switch (config->nProxyType)
    {
    case WNET_PROXY_HTTP:
        fd = ConnectViaHttpProxy(proxyIP, config->wProxyPort, user, password, host, port);
        break;
    case WNET_PROXY_SOCKS4:
        fd = ConnectViaSocks4(proxyIP, config->wProxyPort, host, port);
        break;
    case WNET_PROXY_SOCKS5:
        fd = ConnectViaSocks5(proxyIP, config->wProxyPort, user, password, host, port);
        break;
    default:
        break;
    }
    // Wipes the local copy before either return below; unlike a plain memset, this call is not
    // optimised away.
    explicit_bzero(password, sizeof(password));
    if (fd < 0)
        return kFailed;
    close(fd);
    return kSucceeded;
}

} // namespace WNET_NETWORK
