/*
 * Runs a listening socket on a background thread and answers the session packets it receives with
 * bytes chosen by the options, while the test thread looks at what arrived. The constructor binds,
 * learns the port and starts either the TCP accept loop, which gives each connection its own
 * thread, or the UDP loop. Both hand packets to Answer, which records requests under m_mutex,
 * wakes a waiting test and returns the packets to send. The Wait methods sleep on the same mutex
 * and condition variable, so a test can wait for a request before it copies the recorded lists.
 */
#include "ScriptedAcceptor.h"

#include "sessionmanager/packets/sessionpacket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

// Limits how long a loop sleeps in poll, so that m_stop and the drop generation are looked at
// again soon even when nothing arrives.
constexpr int kPollMs = 20;

bool SendAll(int fd, const uint8_t* data, size_t length)
{
    while (length > 0)
    {
        // send may take only part of the buffer, so the loop moves on by what was taken.
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
        // which would end the test process.
        const ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

ScriptedAcceptor::ScriptedAcceptor(bool tcp, Options options) : m_tcp(tcp), m_options(std::move(options))
{
    m_fd = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    // The zeroed port makes bind choose a free one, so acceptors in one test never compete for a
    // number. getsockname below reads the choice back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = inet_addr(m_options.bindIP);
    // On failure no thread is started and the port stays 0; the destructor's joinable check covers
    // that case.
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || (tcp && listen(m_fd, 8) != 0))
        return;
    socklen_t len = sizeof(addr);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { m_tcp ? RunTcp() : RunUdp(); });
}

ScriptedAcceptor::~ScriptedAcceptor()
{
    // The join comes before the close so that no loop still polls a descriptor number that is
    // closed and perhaps reused.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        close(m_fd);
}

std::string ScriptedAcceptor::Item() const
{
    return std::string(m_tcp ? "TCP:" : "UDP:") + m_options.bindIP + ":" + std::to_string(m_port) + ";";
}

std::vector<ScriptedAcceptor::Request> ScriptedAcceptor::Requests()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
}

std::vector<ScriptedAcceptor::Rerequest> ScriptedAcceptor::Rerequests()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_rerequests;
}

bool ScriptedAcceptor::WaitForRerequests(size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested before the first sleep, so packets recorded before the call count
    // too. n is the total since construction, not a number of new arrivals.
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_rerequests.size() >= n; });
}

std::vector<uint8_t> ScriptedAcceptor::OtherPacketTypes()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_otherTypes;
}

bool ScriptedAcceptor::WaitForRequests(size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= n; });
}

bool ScriptedAcceptor::WaitForPacketType(uint8_t type, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (uint8_t t : m_otherTypes)
            if (t == type)
                return true;
        return false;
    });
}

bool ScriptedAcceptor::WaitForClose(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The flag is cleared when a connection starts being served and set when one ends, so with
    // several connections it tells of the latest change.
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_closed; });
}

std::vector<std::vector<uint8_t>> ScriptedAcceptor::Answer(const uint8_t* packet, uint32_t size)
{
    SESSION_PACKET_HEAD head{};
    if (!ReadSessionHead(packet, size, &head))
        return {};
    // A ping over TCP falls through and is recorded among the other types; an echoed UDP ping is
    // not recorded.
    if (head.bPacketType == SESSION_PACKET_PING && !m_tcp)
    {
        std::vector<uint8_t> reply(packet, packet + size);
        reply[4] = sessionwire::TypeVersion(SESSION_PACKET_PING_REP, SESSION_PROTOCOL_VERSION);
        return {reply};
    }
    SessionRereqInfo rereq{};
    // A reconnect request that cannot be read leaves this false and is then recorded below by its
    // type alone, without an answer.
    const bool reconnect = head.bPacketType == SESSION_PACKET_REREQ && ReadSessionRereq(packet, size, &rereq);
    if (reconnect)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_rerequests.push_back(Rerequest{rereq.head.wDstSessionID, rereq.wSrcSessionID, rereq.wApplicationID,
                                         rereq.bSessionType, rereq.bSecurityType, rereq.wLastRecvSeq});
        m_cv.notify_all();
    }
    SessionReqInfo req{};
    if (reconnect)
        req.wSrcSessionID = rereq.wSrcSessionID;
    else if (head.bPacketType != SESSION_PACKET_REQ || !ReadSessionReq(packet, size, &req))
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_otherTypes.push_back(head.bPacketType);
        m_cv.notify_all();
        return {};
    }
    if (!reconnect)
    {
        // Recorded before the mode is looked at, so a silent or refusing acceptor still shows what
        // it was asked.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_requests.push_back(Request{req.bSessionType, req.wApplicationID, req.wSrcSessionID,
                                     std::vector<uint8_t>(req.pbSecurityTypes, req.pbSecurityTypes + req.bSecurityCount)});
        m_cv.notify_all();
    }
    std::vector<std::vector<uint8_t>> out;
    auto reply = [&](uint16_t dst, uint8_t result, uint8_t security) {
        uint8_t bytes[SESSION_REP_SIZE];
        WriteSessionRep(bytes, dst, m_options.sessionId, result, security, reconnect ? m_options.lastRecvSeq : 0);
        out.emplace_back(bytes, bytes + sizeof(bytes));
    };
    switch (m_options.mode)
    {
    case Mode::kSilent:
        return {};
    case Mode::kRefuse:
        reply(req.wSrcSessionID, SESSION_REP_REFUSED, 0);
        break;
    case Mode::kForeignSecurity:
        reply(req.wSrcSessionID, SESSION_REP_ACCEPTED, 5);
        break;
    case Mode::kAccept:
        // For a requester with id 7 the first reply names session 8 and the second names 7. The
        // cast wraps 65535 to 0.
        if (m_options.wrongIdFirst)
            reply(static_cast<uint16_t>(req.wSrcSessionID + 1), SESSION_REP_ACCEPTED, m_options.securityType);
        reply(req.wSrcSessionID, SESSION_REP_ACCEPTED, m_options.securityType);
        break;
    }
    if (!reconnect && m_options.mode == Mode::kAccept && !m_options.firstData.empty())
    {
        std::vector<uint8_t> data(SESSION_DATA_HEAD_RELIABLE + m_options.firstData.size());
        WriteSessionHead(data.data(), static_cast<uint16_t>(data.size()), req.wSrcSessionID, SESSION_PACKET_DATA,
                         SESSION_PROTOCOL_VERSION);
        std::copy(m_options.firstData.begin(), m_options.firstData.end(), data.begin() + SESSION_DATA_HEAD_RELIABLE);
        out.push_back(std::move(data));
    }
    std::vector<uint8_t> trailing;
    {
        // SetReconnectTrailing may change these bytes while the acceptor runs, so they are copied
        // under the lock. The other options stay as constructed and are read without it.
        std::lock_guard<std::mutex> guard(m_mutex);
        trailing = reconnect ? m_options.reconnectTrailing : m_options.trailing;
    }
    if (!trailing.empty())
        out.push_back(trailing);
    return out;
}

void ScriptedAcceptor::RunTcp()
{
    std::vector<std::thread> connections;
    while (!m_stop)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        const int fd = accept(m_fd, nullptr, nullptr);
        if (fd >= 0)
            connections.emplace_back([this, fd] { ServeTcp(fd); });
    }
    // Connection threads use this object's members, so they must end before the destructor can go
    // on.
    for (auto& t : connections)
        t.join();
}

void ScriptedAcceptor::ServeTcp(int fd)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_closed = false;
    }
    std::vector<uint8_t> stream;
    // Remembered at the start: DropConnections raises the counter, which ends connections already
    // being served and leaves later ones alone.
    const int generation = m_dropGeneration.load();
    while (!m_stop && generation == m_dropGeneration.load())
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        uint8_t buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        stream.insert(stream.end(), buffer, buffer + n);
        while (stream.size() >= SESSION_HEAD_SIZE)
        {
            const uint16_t size = sessionwire::GetU16(stream.data());
            // TCP delivers bytes without packet borders, so an incomplete packet waits for the
            // next recv. A length below the head size stops the parsing: with 0, the erase below
            // would remove nothing and the loop would never end.
            if (size < SESSION_HEAD_SIZE || stream.size() < size)
                break;
            std::vector<uint8_t> answer;
            for (const auto& packet : Answer(stream.data(), size))
                answer.insert(answer.end(), packet.begin(), packet.end());
            // Erased only after Answer has returned, since it reads straight from this buffer.
            stream.erase(stream.begin(), stream.begin() + size);
            if (answer.empty())
                continue;
            // A 20-byte answer goes out as 3, 4 and 13 bytes. Needing more than 7 keeps the last
            // piece from being empty, and the pauses help the peer to read the pieces apart.
            if (m_options.replyInPieces && answer.size() > 7)
            {
                // Three segments: the head cut in two, then the rest.
                const size_t cuts[] = {0, 3, 7, answer.size()};
                for (int i = 0; i < 3; ++i)
                {
                    SendAll(fd, answer.data() + cuts[i], cuts[i + 1] - cuts[i]);
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                }
            }
            else
            {
                SendAll(fd, answer.data(), answer.size());
            }
        }
    }
    close(fd);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_closed = true;
    m_cv.notify_all();
}

void ScriptedAcceptor::RunUdp()
{
    while (!m_stop)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        uint8_t buffer[65536];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        const ssize_t n = recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Covers a failed recvfrom as well: the signed cast keeps -1 small, where an unsigned
        // comparison would turn it into a huge length.
        if (n < static_cast<ssize_t>(SESSION_HEAD_SIZE))
            continue;
        for (const auto& packet : Answer(buffer, static_cast<uint32_t>(n)))
            sendto(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}
