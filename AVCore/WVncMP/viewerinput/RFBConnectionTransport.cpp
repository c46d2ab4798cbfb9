// The stand-alone connection's descriptor: reading what arrived, writing whole messages, and
// ending the connection. Errors are Linux's errno values: a write that would block waits for
// the descriptor to become writable, an interrupted call is repeated, a closed peer ends with
// "ServerClosed" and any other error with "ServerError". Writes never raise SIGPIPE.
#include "viewerinput/RFBConnection.h"

#include "log/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vncview::input {

namespace {

constexpr const char* kServerClosed = "ServerClosed";
constexpr const char* kServerError = "ServerError";
constexpr size_t kReadChunk = 64 * 1024;

} // namespace

std::string RFBConnection::ServerErrorText(int error) const
{
    // The localized text is a format with one place for the system's error text; it is filled
    // by substitution, never handed to printf, since a resource file could hold any directive.
    std::string text = m_strings.Localized(kServerError, std::string(kServerError) + ": %s");
    const char* reason = std::strerror(error);
    const size_t s = text.find("%s"), at = text.find("%@");
    const size_t place = std::min(s, at);
    if (place != std::string::npos)
        text.replace(place, 2, reason);
    return text;
}

void RFBConnection::EndForError(int error)
{
    if (error == EPIPE)
        TerminateConnection(m_strings.Localized(kServerClosed, kServerClosed));
    else
        TerminateConnection(ServerErrorText(error));
}

void RFBConnection::CloseDescriptor()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

void RFBConnection::ReadAvailable()
{
    if (m_terminating || m_descriptor < 0)
        return;
    uint8_t buffer[kReadChunk];
    for (;;) {
        const ssize_t n = ::recv(m_descriptor, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0) {
            ReadData(buffer, static_cast<size_t>(n));
            return;
        }
        if (n == 0) {
            ReadData(nullptr, 0);
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        EndForError(errno);
        return;
    }
}

void RFBConnection::ReadData(const uint8_t* data, size_t length)
{
    if (m_terminating)
        return;
    if (length == 0) {
        TerminateConnection(m_strings.Localized(kServerClosed, kServerClosed));
        return;
    }
    size_t offset = 0;
    while (offset < length && m_reader) {
        const size_t used = m_reader->ReadBytes(data + offset, length - offset);
        if (m_terminating)
            return;
        // A reader that takes nothing (or claims more than it got) would spin here for ever.
        if (used == 0 || used > length - offset) {
            KES_LOGT("RFBConnection::readData: reader consumed %zu of %zu bytes, dropping the rest.", used,
                     length - offset);
            break;
        }
        offset += used;
    }
}

bool RFBConnection::WriteBytes(const uint8_t* bytes, uint32_t length)
{
    if (m_terminating || m_descriptor < 0)
        return false;
    uint32_t written = 0;
    while (written < length) {
        const ssize_t n = ::send(m_descriptor, bytes + written, length - written, MSG_NOSIGNAL);
        if (n >= 0) {
            written += static_cast<uint32_t>(n);
            continue;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // Wait for room instead of spinning; a closed peer wakes poll and fails the next send.
            pollfd p{m_descriptor, POLLOUT, 0};
            while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
            }
            continue;
        }
        EndForError(error);
        return false;
    }
    return true;
}

bool RFBConnection::WriteRFBString(const std::string& text)
{
    const size_t length = std::strlen(text.c_str());
    const uint8_t header[4] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                               static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    return WriteBytes(header, 4) &&
           WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(length));
}

void RFBConnection::TerminateConnection(const std::optional<std::string>& reason)
{
    if (m_terminating)
        return;
    m_terminating = true;
    if (reason)
        KES_LOGT("RFBConnection::terminateConnection: %s", reason->c_str());
    CancelFrameBufferUpdateRequest();
    ResetReconnectTimer();
    EndFullscreenScrolling();
    CloseDescriptor();
    if (IConnectionWindow* window = m_window) {
        m_window = nullptr;
        window->Close();
    }
    if (m_onTerminate)
        m_onTerminate(reason);
}

} // namespace vncview::input
