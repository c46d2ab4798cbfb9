// One TCP connection to a proxy during a handshake: sends requests whole, and reads replies
// exactly (never a byte beyond the reply, which belongs to the tunnelled stream), each reply
// within its own time allowance. Closes the socket unless the tunnel is handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace WNET_NETWORK {

class CProxyConnection
{
public:
    static constexpr uint32_t kReplyTimeoutMs = 15000;

    // protocol names the proxy kind in log lines ("SOCKS5", "HTTP proxy").
    explicit CProxyConnection(const char* protocol);
    ~CProxyConnection();
    CProxyConnection(const CProxyConnection&) = delete;
    CProxyConnection& operator=(const CProxyConnection&) = delete;

    // Closes any previous connection, then connects (blocking) to the proxy.
    bool Open(const char* proxyIP, uint16_t proxyPort);
    // Closes any previous connection and takes fd, a stream socket already connected to the
    // proxy; proxy names it in log lines.
    void Adopt(int fd, const char* proxy);
    // The proxy as log lines name it.
    const char* Proxy() const { return m_proxy; }
    void Close();
    // Hands the connected socket to the caller.
    int Release();

    // what names the request in log lines; the bytes themselves are never logged.
    bool Send(const void* data, size_t length, const char* what);
    bool Send(std::string_view text, const char* what)
    {
        return Send(text.data(), text.size(), what);
    }

    // Starts the time allowed for the next reply; every read until the next call counts to it.
    void StartReply();
    bool ReadExact(void* buffer, size_t length, const char* what);
    // Reads through the first occurrence of terminator and not one byte further. Fails when
    // capacity bytes hold no terminator.
    bool ReadThrough(std::string_view terminator, char* buffer, size_t capacity, size_t* length,
                     const char* what);
    bool Skip(uint64_t length, const char* what);

private:
    bool WaitReadable(const char* what);
    bool Receive(void* buffer, size_t length, int flags, size_t* received, const char* what);

    const char* m_protocol;
    int m_fd = -1;
    char m_proxy[48] = {};
    uint32_t m_replyStart = 0;
};

} // namespace WNET_NETWORK
