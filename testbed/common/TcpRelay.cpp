#include "testbed/common/TcpRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace testbed::common {

namespace {

constexpr size_t kPendingCap = 256 * 1024; // stop reading a side while its peer lags this much
constexpr int kPollMs = 5;
constexpr size_t kMaxPairs = 256; // a flood of connections is turned away, not held

void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

} // namespace

TcpRelay::TcpRelay(uint32_t dwTargetIP, uint16_t wTargetPort, uint16_t listenPort)
    : m_targetIP(dwTargetIP), m_targetPort(wTargetPort)
{
    // Close-on-exec, as every socket of the testbed: a program confserver starts must not hold
    // the port after confserver ends. Reusing the address lets a server killed and started again
    // listen at once, while connections of its previous run wait out TIME_WAIT.
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return;
    const int on = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = inet_addr("127.0.0.1");
    addr.sin_port = htons(listenPort);
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(m_listen, 16) != 0)
        return;
    socklen_t len = sizeof(addr);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    SetNonBlocking(m_listen);
    m_thread = std::thread([this] { Run(); });
}

TcpRelay::~TcpRelay()
{
    m_stop = true;
    m_waiter.Wake();
    if (m_thread.joinable())
        m_thread.join();
    for (Pair& pair : m_pairs)
        ClosePair(pair);
    if (m_listen >= 0)
        close(m_listen);
}

void TcpRelay::Kill()
{
    Ask(Request::kKill, kAll);
}

bool TcpRelay::Kill(uint16_t upstreamPort)
{
    return Ask(Request::kKill, upstreamPort);
}

bool TcpRelay::Pause(uint16_t upstreamPort, bool paused)
{
    return Ask(paused ? Request::kPause : Request::kResume, upstreamPort);
}

bool TcpRelay::Ask(Request::Action action, int port)
{
    Request request{action, port};
    {
        std::lock_guard<std::mutex> guard(m_requestMutex);
        m_requests.push_back(&request);
    }
    m_waiter.Wake();
    while (!m_stop)
    {
        {
            std::lock_guard<std::mutex> guard(m_requestMutex);
            if (request.done)
                return request.found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stopped before the relay thread got to it: nothing is left to serve, and the request
    // must not stay behind the stack frame it lives in.
    std::lock_guard<std::mutex> guard(m_requestMutex);
    std::erase(m_requests, &request);
    return request.found;
}

void TcpRelay::ServeRequests()
{
    std::lock_guard<std::mutex> guard(m_requestMutex);
    for (Request* request : m_requests)
    {
        std::erase_if(m_pairs, [&](Pair& pair) {
            if (request->port != kAll && pair.upstreamPort != request->port)
                return false;
            request->found = true;
            if (request->action != Request::kKill)
            {
                pair.paused = request->action == Request::kPause;
                return false;
            }
            ClosePair(pair);
            return true;
        });
        request->done = true;
    }
    m_requests.clear();
}

void TcpRelay::ClosePair(Pair& pair)
{
    for (int& fd : pair.fd)
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void TcpRelay::Join(int client)
{
    const int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (upstream < 0)
    {
        close(client);
        return;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = m_targetIP;
    target.sin_port = htons(m_targetPort);
    if (connect(upstream, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0)
    {
        close(upstream);
        close(client);
        return;
    }
    SetNonBlocking(client);
    SetNonBlocking(upstream);
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    getsockname(upstream, reinterpret_cast<sockaddr*>(&local), &length);
    m_pairs.push_back(Pair{{client, upstream}, {}, ntohs(local.sin_port)});
    m_accepted.fetch_add(1);
}

void TcpRelay::FlushPending(int fd, std::vector<uint8_t>& out)
{
    // Bounded: a peer that stops reading cannot hold the relay's thread.
    for (int tries = 0; !out.empty() && tries < 200; ++tries)
    {
        const ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        if (n > 0)
            out.erase(out.begin(), out.begin() + n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        else
        {
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, kPollMs);
        }
    }
}

void TcpRelay::TakeLeftovers(int fd, std::vector<uint8_t>& out)
{
    // Bytes that arrived before a reset stay readable ahead of its error.
    uint8_t buffer[65536];
    while (out.size() < kPendingCap)
    {
        const ssize_t n = recv(fd, buffer, std::min(sizeof(buffer), kPendingCap - out.size()), 0);
        if (n <= 0)
            return;
        out.insert(out.end(), buffer, buffer + n);
    }
}

bool TcpRelay::Pump(Pair& pair, int side, short revents)
{
    const int other = 1 - side;
    // This side is gone, closed or reset: what it sent before (a session's goodbye) still
    // reaches the other side, as over a direct connection the peer reads the bytes that came
    // before the close or the reset. A program that closes its socket with unread bytes in it
    // resets the connection rather than closing it. A failed write to this side (the reset) can
    // come before its last bytes were read, a paused pair's always: they are taken first.
    const auto ended = [&] {
        TakeLeftovers(pair.fd[side], pair.pending[other]);
        FlushPending(pair.fd[other], pair.pending[other]);
        return false;
    };
    if (revents & POLLOUT)
    {
        std::vector<uint8_t>& out = pair.pending[side];
        const ssize_t n = send(pair.fd[side], out.data(), out.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return ended();
        if (n > 0)
            out.erase(out.begin(), out.begin() + n);
    }
    if (revents & (POLLIN | POLLHUP | POLLERR))
    {
        uint8_t buffer[65536];
        const ssize_t n = recv(pair.fd[side], buffer, sizeof(buffer), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return ended();
        if (n > 0)
            pair.pending[other].insert(pair.pending[other].end(), buffer, buffer + n);
    }
    return true;
}

void TcpRelay::Run()
{
    while (!m_stop)
    {
        ServeRequests();
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        for (Pair& pair : m_pairs)
        {
            for (int side = 0; side < 2; ++side)
            {
                short events = 0;
                // Side 0 is the client: a paused pair reads nothing of it.
                if (pair.pending[1 - side].size() < kPendingCap && !(side == 0 && pair.paused))
                    events |= POLLIN;
                if (!pair.pending[side].empty())
                    events |= POLLOUT;
                fds.push_back(pollfd{pair.fd[side], events, 0});
            }
        }
        if (m_waiter.Poll(fds, -1) <= 0)
            continue;
        std::vector<Pair> alive;
        for (size_t i = 0; i < m_pairs.size(); ++i)
        {
            Pair& pair = m_pairs[i];
            bool ok = true;
            for (int side = 0; side < 2 && ok; ++side)
                ok = Pump(pair, side, fds[1 + 2 * i + side].revents);
            // One side closing or failing ends the pair, as a broken path would.
            if (!ok)
                ClosePair(pair);
            else
                alive.push_back(std::move(pair));
        }
        m_pairs = std::move(alive);
        if (fds[0].revents & POLLIN)
        {
            const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0 && (m_pairs.size() >= kMaxPairs || m_refusing.load()))
                close(client);
            else if (client >= 0)
                Join(client);
        }
    }
}

} // namespace testbed::common
