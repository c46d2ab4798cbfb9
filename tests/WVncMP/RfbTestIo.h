// In-memory plumbing for driving RFB connections in tests: an input stream fed block by block
// the way the desktop-share host feeds its descriptor stream, an output stream that keeps what
// was flushed, and a socket made of the two.
#pragma once

#include "WVncMP/rdr/FdInStream.h"
#include "WVncMP/rdr/FdOutStream.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/Socket.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes toBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Big-endian builders for hand-written messages.
struct ByteWriter
{
    Bytes b;
    ByteWriter& u8(unsigned v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ByteWriter& u16(unsigned v) { return u8(v >> 8).u8(v); }
    ByteWriter& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    ByteWriter& s32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    ByteWriter& pad(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    ByteWriter& bytes(const void* p, size_t n)
    {
        auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    ByteWriter& str(const std::string& s) { return bytes(s.data(), s.size()); }
};

// Big-endian reader over captured output.
struct ByteReader
{
    const Bytes& b;
    size_t pos = 0;
    explicit ByteReader(const Bytes& bytes) : b(bytes) {}
    size_t left() const { return b.size() - pos; }
    unsigned u8() { return b.at(pos++); }
    unsigned u16() { return (u8() << 8) | u8(); }
    uint32_t u32()
    {
        uint32_t hi = u16();
        return (hi << 16) | u16();
    }
    int32_t s32() { return static_cast<int32_t>(u32()); }
    std::string str(size_t n)
    {
        std::string s(b.begin() + pos, b.begin() + pos + n);
        pos += n;
        return s;
    }
    void skip(size_t n) { pos += n; }
};

// A descriptor stream that never reads its descriptor: each feed() becomes the window (after
// whatever was left unread), exactly as the host hands over received blocks.
class BlockInStream : public rdr::FdInStream
{
public:
    BlockInStream() : rdr::FdInStream(-1, -1, 1) {}
    void feed(const Bytes& data)
    {
        Bytes block(getptr(), getend());
        block.insert(block.end(), data.begin(), data.end());
        m_blocks.push_back(std::make_unique<Bytes>(std::move(block)));
        setWindow(m_blocks.back()->data(), m_blocks.back()->size());
    }

private:
    std::vector<std::unique_ptr<Bytes>> m_blocks;
};

// A descriptor output stream whose flushed bytes are kept instead of written.
class CaptureOutStream : public rdr::FdOutStream
{
public:
    CaptureOutStream() : rdr::FdOutStream(-1, -1, 1), m_window(4096)
    {
        m_pPtr = m_window.data();
        m_pEnd = m_window.data() + m_window.size();
    }
    void writeBytes(const void* src, size_t length) override { OutStream::writeBytes(src, length); }
    size_t length() const override { return m_total + pending(); }
    void flush() override
    {
        m_out.insert(m_out.end(), m_window.data(), m_pPtr);
        m_total += pending();
        m_pPtr = m_window.data();
    }
    // Flushed bytes not yet taken.
    Bytes take()
    {
        Bytes out;
        out.swap(m_out);
        return out;
    }
    size_t pending() const { return static_cast<size_t>(m_pPtr - m_window.data()); }

protected:
    size_t overrun(size_t itemSize, size_t nItems) override
    {
        flush();
        return std::min(nItems, m_window.size() / itemSize);
    }

private:
    Bytes m_window;
    Bytes m_out;
    size_t m_total = 0;
};

class MemSocket : public network::Socket
{
public:
    explicit MemSocket(std::string address = "127.0.0.1", int port = 5555)
        : network::Socket(std::make_unique<BlockInStream>(), std::make_unique<CaptureOutStream>()),
          m_address(std::move(address)), m_nPort(port)
    {
    }
    BlockInStream& in() { return static_cast<BlockInStream&>(inStream()); }
    CaptureOutStream& out() { return static_cast<CaptureOutStream&>(outStream()); }
    std::string getPeerAddress() override { return m_address; }
    int getPeerPort() override { return m_nPort; }

private:
    std::string m_address;
    int m_nPort;
};

// A plain input stream for viewers and readers; without waiting it answers what it holds.
class PipeInStream : public rdr::InStream
{
public:
    void feed(const Bytes& data)
    {
        Bytes block(m_pPtr, m_pEnd);
        m_consumed += static_cast<size_t>(m_pPtr - m_buf.data());
        block.insert(block.end(), data.begin(), data.end());
        m_buf.swap(block);
        m_pPtr = m_buf.data();
        m_pEnd = m_buf.data() + m_buf.size();
    }
    size_t pos() const override { return m_consumed + static_cast<size_t>(m_pPtr - m_buf.data()); }

protected:
    size_t overrun(size_t, size_t, bool) override { return 0; }

private:
    Bytes m_buf;
    size_t m_consumed = 0;
};
