#include "WVncMP/rdr/SocketInStream.h"

#include "WVncMP/rdr/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace rdr {

SocketInStream::SocketInStream(int fd, int timeoutMs, size_t bufferSize)
    : FdInStream(fd, timeoutMs, 1), m_buf(bufferSize ? bufferSize : kDefaultBufferSize)
{
}

void SocketInStream::setMessageMode(size_t maxMessage)
{
    m_nMaxMessage = maxMessage;
    if (!maxMessage)
        m_pMark = nullptr;
}

void SocketInStream::beginMessage()
{
    if (!m_nMaxMessage)
        return;
    // A new message, not the same one tried again: what the last one needed is forgotten.
    if (!m_bRetry)
        m_nNeeded = 0;
    m_bRetry = false;
    m_pMark = getptr();
}

void SocketInStream::expect(size_t length)
{
    if (!m_nMaxMessage || !m_pMark || avail() >= length)
        return;
    // Takes what has arrived; too little means the message stays incomplete for now.
    if (check(length, 1, false) == 0) {
        m_nNeeded = static_cast<size_t>(getptr() - m_pMark) + length;
        throw WouldBlock();
    }
}

bool SocketInStream::messageIncomplete()
{
    if (!m_nMaxMessage || !m_nNeeded)
        return false;
    return check(m_nNeeded, 1, false) == 0;
}

void SocketInStream::rewindMessage()
{
    if (m_nMaxMessage && m_pMark) {
        setptr(m_pMark);
        m_bRetry = true;
    }
}

void SocketInStream::discard(size_t length)
{
    if (!m_nMaxMessage) {
        skip(length);
        return;
    }
    // What has arrived goes now, the rest as it comes; nothing of it is ever kept, so a
    // long message the reader refuses costs no memory.
    const size_t now = std::min(length, avail());
    setptr(getptr() + now);
    m_nDiscard += length - now;
    m_pMark = getptr();
    m_nNeeded = 0;
}

bool SocketInStream::fill(size_t* have, bool wait)
{
    for (;;) {
        pollfd pfd{getFd(), POLLIN, 0};
        const int rc = ::poll(&pfd, 1, wait ? getTimeout() : 0);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            throw SystemException("poll", errno);
        }
        if (rc == 0) {
            if (wait)
                throw TimedOut();
            return false;
        }
        uint8_t* at = m_buf.data() + *have;
        const ssize_t n = ::recv(getFd(), at, m_buf.size() - *have, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            throw SystemException("read", errno);
        }
        if (n == 0)
            throw EndOfStream();
        size_t got = static_cast<size_t>(n);
        if (m_nDiscard) {
            const size_t drop = std::min(got, m_nDiscard);
            std::memmove(at, at + drop, got - drop);
            got -= drop;
            m_nDiscard -= drop;
        }
        *have += got;
        return true;
    }
}

size_t SocketInStream::overrun(size_t itemSize, size_t nItems, bool wait)
{
    // In message mode the message in progress is kept from its start, so that it can be read
    // again once it is whole.
    const uint8_t* keepFrom = m_pMark ? m_pMark : getptr();
    const size_t readInMessage = static_cast<size_t>(getptr() - keepFrom);
    size_t have = static_cast<size_t>(getend() - keepFrom);
    const size_t need = readInMessage + itemSize;
    // The kept bytes move to the front of the own buffer, which grows only in message mode.
    setptr(keepFrom);
    if (need > m_buf.size()) {
        if (!m_nMaxMessage || need > m_nMaxMessage)
            throw Exception(m_nMaxMessage ? "SocketInStream: message too long"
                                          : "SocketInStream overrun: max itemSize exceeded");
        std::vector<uint8_t> bigger(std::min(std::max(need, m_buf.size() * 2), m_nMaxMessage));
        std::memcpy(bigger.data(), keepFrom, have);
        setWindow(bigger.data(), have);
        m_buf.swap(bigger);
    } else {
        if (keepFrom != m_buf.data())
            std::memmove(m_buf.data(), keepFrom, have);
        setWindow(m_buf.data(), have);
    }
    setptr(m_buf.data() + readInMessage);
    if (m_pMark)
        m_pMark = m_buf.data();

    const bool block = wait && !m_nMaxMessage;
    while (have < need) {
        if (!fill(&have, block))
            break;
        m_pEnd = m_buf.data() + have;
    }
    if (have < need) {
        if (wait && m_nMaxMessage) {
            m_nNeeded = need;
            throw WouldBlock();
        }
        return 0;
    }
    const size_t n = (have - readInMessage) / itemSize;
    return n < nItems ? n : nItems;
}

} // namespace rdr
