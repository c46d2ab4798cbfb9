// RFB over a real TCP connection: a connected socket with blocking descriptor streams, and a
// listener that accepts them. Lets an independent viewer or server talk to the library.
#pragma once

#include "WVncMP/rfb/Socket.h"

#include <memory>
#include <string>

namespace network {

class TcpSocket : public Socket
{
public:
    // Takes ownership of a connected descriptor.
    explicit TcpSocket(int fd);
    ~TcpSocket() override;

    // Connects to host:port; throws rdr::SystemException on failure.
    static std::unique_ptr<TcpSocket> connect(const char* host, int port);

    int getFd() const { return m_nFd; }
    std::string getPeerAddress() override;
    int getPeerPort() override;

protected:
    void doShutdown() override;

private:
    int m_nFd;
};

class TcpListener
{
public:
    // Listens on address:port; port 0 picks a free one. Throws rdr::SystemException.
    explicit TcpListener(const char* address = "127.0.0.1", int port = 0);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    int getFd() const { return m_nFd; }
    int getPort() const;
    // The next connection, waiting for it.
    std::unique_ptr<TcpSocket> accept();

private:
    int m_nFd;
};

} // namespace network
