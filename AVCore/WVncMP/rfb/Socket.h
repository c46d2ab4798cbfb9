// A connection as the RFB server sees it: its two descriptor streams, the peer's address,
// and a shutdown that stops further traffic. The desktop-share host feeds the streams with
// whole blocks; the TCP socket reads and writes a real descriptor. The socket server is the
// owner's view of a server: sockets come and go, input is processed, time-outs are checked.
#pragma once

#include "WVncMP/rdr/FdInStream.h"
#include "WVncMP/rdr/FdOutStream.h"

#include <memory>
#include <string>

namespace network {

class Socket
{
public:
    virtual ~Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    rdr::FdInStream& inStream() { return *m_pIn; }
    rdr::FdOutStream& outStream() { return *m_pOut; }

    // Stops traffic on the socket; the owner then removes it from the server.
    void shutdown()
    {
        m_bShutdown = true;
        doShutdown();
    }
    bool isShutdown() const { return m_bShutdown; }

    // The owner wants every connection from this socket confirmed ("QueryConnect" rule).
    bool requiresQuery() const { return m_bQueryRequired; }
    void setRequiresQuery(bool required) { m_bQueryRequired = required; }

    virtual std::string getPeerAddress() = 0;
    virtual int getPeerPort() = 0;
    // "<address>::<port>".
    std::string getPeerEndpoint() { return getPeerAddress() + "::" + std::to_string(getPeerPort()); }

protected:
    Socket(std::unique_ptr<rdr::FdInStream> in, std::unique_ptr<rdr::FdOutStream> out)
        : m_pIn(std::move(in)), m_pOut(std::move(out))
    {
    }

    virtual void doShutdown() {}

private:
    std::unique_ptr<rdr::FdInStream> m_pIn;
    std::unique_ptr<rdr::FdOutStream> m_pOut;
    bool m_bQueryRequired = false;
    bool m_bShutdown = false;
};

class SocketServer
{
public:
    virtual ~SocketServer() = default;
    // A new connection on sock (not owned; it stays valid until removeSocket).
    virtual void addSocket(Socket* sock, bool outgoing = false) = 0;
    // Forgets sock and deletes its connection; the owner may then delete sock.
    virtual void removeSocket(Socket* sock) = 0;
    // sock has input: processes it.
    virtual void processSocketEvent(Socket* sock) = 0;
    // sock can take output again; the owner watches for that while
    // sock->outStream().bufferUsage() is not 0.
    virtual void processSocketWriteEvent(Socket* sock) = 0;
    // Milliseconds until the next time-out check is due, 0 for none. Also drops viewers that
    // left a message incomplete or stopped reading for longer than their time-out; the owner
    // calls it after every round of socket events.
    virtual int checkTimeouts() = 0;
};

} // namespace network
