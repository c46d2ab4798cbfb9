// RFB sessions between our encoders and decoders and the independent libvncserver and
// libvncclient, each end in this process, joined by a socket pair. Our ends speak the
// handshake (protocol 3.8, no security) themselves and then use the library's real message
// writer or reader. Shared by the interoperability tests and the encoding benchmark, so it
// reports failures by throwing std::runtime_error rather than through a test framework.
#pragma once

#include "CodecLoop.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/messages/CMsgReaderV3.h"
#include "WVncMP/rfb/messages/ConnParams.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/messages/SMsgWriterV3.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <rfb/rfb.h>
#include <rfb/rfbclient.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace peers {

// Two connected stream sockets, closed on destruction unless taken.
struct SocketPair
{
    int fd[2] = {-1, -1};
    SocketPair()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fd) != 0)
            throw std::runtime_error("socketpair failed");
        // Room for a whole frame in flight keeps both ends from waiting on each other.
        int size = 8 << 20;
        for (int s : fd) {
            ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
            ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
        }
    }
    ~SocketPair()
    {
        for (int s : fd)
            if (s >= 0)
                ::close(s);
    }
    int take(int i)
    {
        const int s = fd[i];
        fd[i] = -1;
        return s;
    }
};

inline void writeAll(int fd, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            throw std::runtime_error("send failed");
        p += k;
        n -= static_cast<size_t>(k);
    }
}

// Blocking reads from a socket, giving up after ten seconds of silence.
class SocketReadStream : public rdr::InStream
{
public:
    explicit SocketReadStream(int fd) : m_fd(fd), m_buf(1 << 16) { m_pPtr = m_pEnd = m_buf.data(); }
    size_t pos() const override { return m_consumed + static_cast<size_t>(m_pPtr - m_buf.data()); }
    // Bytes received so far.
    size_t received() const { return m_received; }

protected:
    size_t overrun(size_t itemSize, size_t nItems, bool wait) override
    {
        if (itemSize > m_buf.size())
            throw rdr::Exception("SocketReadStream: item too large");
        const size_t unread = static_cast<size_t>(m_pEnd - m_pPtr);
        m_consumed += static_cast<size_t>(m_pPtr - m_buf.data());
        std::memmove(m_buf.data(), m_pPtr, unread);
        m_pPtr = m_buf.data();
        m_pEnd = m_buf.data() + unread;
        while (avail() < itemSize) {
            pollfd p = {m_fd, POLLIN, 0};
            if (::poll(&p, 1, wait ? 10000 : 0) <= 0) {
                if (!wait)
                    return 0;
                throw rdr::EndOfStream("SocketReadStream: timed out");
            }
            const ssize_t k = ::recv(m_fd, const_cast<uint8_t*>(m_pEnd),
                                     m_buf.size() - static_cast<size_t>(m_pEnd - m_buf.data()), 0);
            if (k <= 0)
                throw rdr::EndOfStream("SocketReadStream: connection closed");
            m_pEnd += k;
            m_received += static_cast<size_t>(k);
        }
        const size_t n = avail() / itemSize;
        return n < nItems ? n : nItems;
    }

private:
    int m_fd;
    std::vector<uint8_t> m_buf;
    size_t m_consumed = 0;
    size_t m_received = 0;
};

// A server's socket stream: bytes go out in blocks as they are written, so the viewer can
// read the first rectangles of a streamed update while the server still encodes the last,
// as with a real connection and with libvncserver's update buffer. Its blocks are as large
// as the TCP socket's send window. Optionally keeps a copy of everything it sends.
class SocketWriteStream : public rdr::OutStream
{
public:
    explicit SocketWriteStream(int fd) : m_fd(fd), m_buf(kBlock)
    {
        m_pPtr = m_buf.data();
        m_pEnd = m_buf.data() + m_buf.size();
    }
    size_t length() const override { return m_sent + static_cast<size_t>(m_pPtr - m_buf.data()); }
    void flush() override
    {
        const size_t n = static_cast<size_t>(m_pPtr - m_buf.data());
        writeAll(m_fd, m_buf.data(), n);
        if (copy)
            copy->insert(copy->end(), m_buf.data(), m_pPtr);
        m_sent += n;
        m_pPtr = m_buf.data();
    }

    // Receives a copy of the bytes sent while set.
    std::vector<uint8_t>* copy = nullptr;

protected:
    size_t overrun(size_t itemSize, size_t nItems) override
    {
        if (itemSize > m_buf.size())
            throw rdr::Exception("SocketWriteStream: item too large");
        flush();
        return std::min(nItems, m_buf.size() / itemSize);
    }

private:
    static constexpr size_t kBlock = 65536;
    int m_fd;
    std::vector<uint8_t> m_buf;
    size_t m_sent = 0;
};

// Our server's end: handshake, the viewer's format and encodings, updates through the real
// message writer and encoders.
class OurServer
{
public:
    OurServer(int fd, const rfb::PixelFormat& serverPf, int width, int height)
        : m_fd(fd), in(fd), out(fd), writer(&cp, &out)
    {
        cp.setPF(serverPf);
        cp.width = width;
        cp.height = height;
    }

    void handshake()
    {
        writeAll(m_fd, "RFB 003.008\n", 12);
        char version[12];
        in.readBytes(version, 12);
        const uint8_t types[2] = {1, 1};
        writeAll(m_fd, types, 2);
        if (in.readU8() != 1)
            throw std::runtime_error("viewer did not choose security None");
        const uint8_t ok[4] = {0, 0, 0, 0};
        writeAll(m_fd, ok, 4);
        in.readU8(); // shared flag
        out.writeU16(static_cast<uint16_t>(cp.width));
        out.writeU16(static_cast<uint16_t>(cp.height));
        cp.pf().write(out);
        out.writeU32(4);
        out.writeBytes("test", 4);
        flush();
    }

    // Reads the viewer's messages up to its next update request.
    void waitForRequest()
    {
        for (;;) {
            const uint8_t type = in.readU8();
            if (type == 0) {
                in.skip(3);
                rfb::PixelFormat pf;
                pf.read(in);
                cp.setPF(pf);
            } else if (type == 2) {
                in.skip(1);
                const int n = in.readU16();
                std::vector<int32_t> encodings(n);
                for (auto& e : encodings)
                    e = in.readS32();
                cp.setEncodings(n, encodings.data());
            } else if (type == 3) {
                in.skip(9);
                return;
            } else {
                throw std::runtime_error("unexpected viewer message " + std::to_string(type));
            }
        }
    }

    // Sends r of source (in the viewer's format) as one update, as the server's connection
    // does: Tight to a viewer that knows the last-rectangle marker and Raw (one rectangle)
    // stream their rectangles as they are encoded, any other update is staged to count its
    // rectangles first. Answers the update's size; its bytes stay readable in lastUpdate
    // unless keepUpdate is false.
    size_t sendUpdate(rfb::ImageGetter* source, const rfb::Rect& r, int encoding)
    {
        lastUpdate.clear();
        out.copy = keepUpdate ? &lastUpdate : nullptr;
        const size_t start = out.length();
        if (encoding == rfb::encodingTight && cp.supportsLastRect)
            writer.writeFramebufferUpdateStart(0xFFFF);
        else if (encoding == rfb::encodingRaw)
            writer.writeFramebufferUpdateStart(1);
        else
            writer.writeFramebufferUpdateStart();
        rfb::Rect actual = r;
        writer.writeRect(r, encoding, source, &actual);
        writer.writeFramebufferUpdateEnd();
        flush();
        out.copy = nullptr;
        return out.length() - start;
    }

    void flush() { out.flush(); }

    rfb::ConnParams cp;
    std::vector<uint8_t> lastUpdate;
    bool keepUpdate = true;

private:
    int m_fd;
    SocketReadStream in;
    SocketWriteStream out;
    rfb::SMsgWriterV3 writer;
};

class ViewerHandler : public FramebufferHandler
{
public:
    using FramebufferHandler::FramebufferHandler;
    void serverInit() override {}
};

// Our viewer's end: handshake, then the real message reader and decoders into a framebuffer.
class OurViewer
{
public:
    OurViewer(int fd, const rfb::PixelFormat& pf, int width, int height)
        : handler(pf, width, height), in(fd), reader(&handler, &in), m_fd(fd), m_pf(pf)
    {
    }

    void handshake()
    {
        char version[12];
        in.readBytes(version, 12);
        writeAll(m_fd, "RFB 003.008\n", 12);
        const int n = in.readU8();
        if (n == 0)
            throw std::runtime_error("server refused the connection");
        bool none = false;
        for (int i = 0; i < n; ++i)
            none |= in.readU8() == 1;
        if (!none)
            throw std::runtime_error("server offers no security None");
        const uint8_t choice = 1;
        writeAll(m_fd, &choice, 1);
        if (in.readU32() != 0)
            throw std::runtime_error("security result not OK");
        const uint8_t shared = 1;
        writeAll(m_fd, &shared, 1);
        reader.readServerInit();
        handler.cp.setPF(m_pf);
    }

    // Asks for the whole framebuffer in our format with these encodings (pseudo-encodings
    // included).
    void request(const std::vector<int32_t>& encodings)
    {
        rdr::MemOutStream m;
        m.writeU8(0);
        m.pad(3);
        m_pf.write(m);
        m.writeU8(2);
        m.pad(1);
        m.writeU16(static_cast<uint16_t>(encodings.size()));
        for (int32_t e : encodings)
            m.writeS32(e);
        m.writeU8(3);
        m.writeU8(0);
        m.writeU16(0);
        m.writeU16(0);
        m.writeU16(static_cast<uint16_t>(handler.fb.width()));
        m.writeU16(static_cast<uint16_t>(handler.fb.height()));
        writeAll(m_fd, m.data(), m.length());
    }

    // Asks for the whole framebuffer again (not incrementally), format and encodings kept.
    void requestAgain()
    {
        rdr::MemOutStream m;
        m.writeU8(3);
        m.writeU8(0);
        m.writeU16(0);
        m.writeU16(0);
        m.writeU16(static_cast<uint16_t>(handler.fb.width()));
        m.writeU16(static_cast<uint16_t>(handler.fb.height()));
        writeAll(m_fd, m.data(), m.length());
    }

    // Reads messages until a framebuffer update is complete; answers the bytes it took.
    size_t readUpdate()
    {
        const size_t before = in.pos();
        handler.updateDone = false;
        do
            reader.readMsg();
        while (!handler.updateDone);
        return in.pos() - before;
    }

    ViewerHandler handler;

private:
    SocketReadStream in;
    rfb::CMsgReaderV3 reader;
    int m_fd;
    rfb::PixelFormat m_pf;
};

inline rfbPixelFormat toLibVnc(const rfb::PixelFormat& pf)
{
    rfbPixelFormat f = {};
    f.bitsPerPixel = static_cast<uint8_t>(pf.bpp);
    f.depth = static_cast<uint8_t>(pf.depth);
    f.bigEndian = pf.bigEndian;
    f.trueColour = pf.trueColour;
    f.redMax = static_cast<uint16_t>(pf.redMax);
    f.greenMax = static_cast<uint16_t>(pf.greenMax);
    f.blueMax = static_cast<uint16_t>(pf.blueMax);
    f.redShift = static_cast<uint8_t>(pf.redShift);
    f.greenShift = static_cast<uint8_t>(pf.greenShift);
    f.blueShift = static_cast<uint8_t>(pf.blueShift);
    return f;
}

inline void ignoreLibVncClientLog(const char*, ...) {}

inline void quietLibVnc()
{
    rfbLogEnable(0);
    rfbClientLog = rfbClientErr = ignoreLibVncClientLog;
}

// A libvncserver server serving one client on a socket from a thread of its own. Its
// framebuffer (pixels in serverPf, not owned) must outlive it.
class LibVncServer
{
public:
    LibVncServer(int fd, const rfb::PixelFormat& serverPf, int width, int height, uint8_t* framebuffer)
    {
        quietLibVnc();
        int argc = 0;
        m_screen = rfbGetScreen(&argc, nullptr, width, height, 8, 3, serverPf.bpp / 8);
        if (!m_screen)
            throw std::runtime_error("rfbGetScreen failed");
        m_screen->serverFormat = toLibVnc(serverPf);
        m_screen->frameBuffer = reinterpret_cast<char*>(framebuffer);
        m_screen->desktopName = "peer";
        // Its default cursor would be drawn into the pixels sent to a viewer without cursor
        // support.
        m_screen->cursor = nullptr;
        // Answer update requests at once rather than after its usual 5 ms grace period.
        m_screen->deferUpdateTime = 0;
        // One client on the given socket, no listening socket at all.
        m_client = rfbNewClient(m_screen, fd);
        if (!m_client)
            throw std::runtime_error("rfbNewClient failed");
        m_thread = std::thread([this] {
            while (m_running.load())
                rfbProcessEvents(m_screen, 2000);
        });
    }
    ~LibVncServer()
    {
        m_running = false;
        m_thread.join();
        rfbScreenCleanup(m_screen);
    }
    LibVncServer(const LibVncServer&) = delete;
    LibVncServer& operator=(const LibVncServer&) = delete;

    // The thread that encodes and sends, whose CPU time benchmarks read.
    std::thread& thread() { return m_thread; }

private:
    rfbScreenInfoPtr m_screen = nullptr;
    rfbClientPtr m_client = nullptr;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

// Runs a libvncclient viewer on a socket: handshake, our format and encodings, one full
// update request, then messages until an update is complete. The decoded framebuffer comes
// back in *pixels. Throws on any failure.
struct LibVncViewerOptions
{
    const char* encodings = "raw";
    int compressLevel = -1;
    int qualityLevel = -1;
};

inline void runLibVncViewer(int fd, const rfb::PixelFormat& pf, const LibVncViewerOptions& options,
                            std::vector<uint8_t>* pixels)
{
    quietLibVnc();
    rfbClient* client = rfbGetClient(8, 3, 4);
    if (!client)
        throw std::runtime_error("rfbGetClient failed");
    struct Done
    {
        static void finished(rfbClient* c) { rfbClientSetClientData(c, reinterpret_cast<void*>(&finished), reinterpret_cast<void*>(1)); }
    };
    client->format = toLibVnc(pf);
    client->appData.encodingsString = options.encodings;
    client->appData.compressLevel = options.compressLevel;
    client->appData.qualityLevel = options.qualityLevel;
    client->appData.enableJPEG = options.qualityLevel >= 0;
    client->FinishedFrameBufferUpdate = Done::finished;
    client->sock = fd;
    std::string error;
    if (!InitialiseRFBConnection(client)) {
        error = "libvncclient handshake failed";
    } else {
        client->width = client->si.framebufferWidth;
        client->height = client->si.framebufferHeight;
        if (!client->MallocFrameBuffer(client) || !SetFormatAndEncodings(client) ||
            !SendFramebufferUpdateRequest(client, 0, 0, client->width, client->height, FALSE)) {
            error = "libvncclient set-up failed";
        } else {
            while (!rfbClientGetClientData(client, reinterpret_cast<void*>(&Done::finished))) {
                if (WaitForMessage(client, 10000000) <= 0) {
                    error = "libvncclient timed out";
                    break;
                }
                if (!HandleRFBServerMessage(client)) {
                    error = "libvncclient could not decode the update";
                    break;
                }
            }
        }
    }
    if (error.empty())
        pixels->assign(client->frameBuffer,
                       client->frameBuffer + static_cast<size_t>(client->width) * client->height * pf.bpp / 8);
    client->sock = -1; // the caller owns the socket
    // The frame buffer belongs to the application that let libvncclient allocate it.
    std::free(client->frameBuffer);
    client->frameBuffer = nullptr;
    rfbClientCleanup(client);
    if (!error.empty())
        throw std::runtime_error(error);
}

} // namespace peers
