// One TCP connection on loopback: the library's send and receive paths against plain blocking
// sockets moving the same bytes in the same messages in the same run.
#include "BenchSupport.h"

#include "wnetwork/tcp/eventtcpmanager.h"
#include "wnetwork/listen/listenmanager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <netinet/tcp.h>
#include <string>
#include <thread>
#include <vector>

using namespace wnetbench;
using WNET_NETWORK::CGlobalConfig;

namespace {

// Measures bulk transfer over a single loopback connection that is set up before the timed loop
// and reused by its iterations. In each iteration one end runs on a new thread and the other on
// the benchmark's thread, and the iteration ends when that thread is joined. The plain helpers
// loop on send and recv; the library helpers loop on Send and PopupMsg and sleep in an Owner when
// they cannot go on. Receivers count bytes and ignore content, so message boundaries do not matter
// to them.
constexpr uint32_t kMessage = 60000;           // the application's message size
// 64 bits wide because the total over all iterations is computed from it: sixteen iterations
// already reach 2^32 bytes.
constexpr uint64_t kTransfer = 256ull << 20;   // bytes per iteration

void PlainReceiver(int fd, uint64_t bytes, size_t readSize = 65536)
{
    std::vector<char> buffer(readSize);
    uint64_t got = 0;
    while (got < bytes)
    {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        // recv gives 0 when the peer has closed and -1 on an error; either ends the loop early.
        if (n <= 0)
            break;
        got += static_cast<uint64_t>(n);
    }
}

void PlainSender(int fd, uint64_t bytes, const std::string& message)
{
    uint64_t sent = 0;
    // Whole messages are offered, so the sum can pass the goal: 268,435,456 bytes take 4,474
    // messages of 60,000, which is 268,440,000. What the receiver leaves unread stays in the
    // connection for the next iteration.
    while (sent < bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<uint64_t>(n);
    }
}

// Blocking sockets writing and reading in the library's own pieces (4096-byte writes staged
// with MSG_MORE, 8192-byte reads): what those sizes cost the kernel, without the library.
void PieceSender(int fd, uint64_t bytes, const std::string& message)
{
    uint64_t sent = 0;
    while (sent < bytes)
    {
        for (size_t at = 0; at < message.size();)
        {
            const size_t piece = std::min<size_t>(4096, message.size() - at);
            // MSG_MORE tells the kernel that more follows, so it may hold back a partial segment.
            // A 60,000-byte message goes out as 14 pieces of 4096 with the flag and a last one of
            // 2656 without it, which releases the tail.
            const int more = at + piece < message.size() ? MSG_MORE : 0;
            const ssize_t n = send(fd, message.data() + at, piece, MSG_NOSIGNAL | more);
            if (n <= 0)
                return;
            at += static_cast<size_t>(n);
        }
        sent += message.size();
    }
}

using PlainSend = void (*)(int fd, uint64_t total, const std::string& message);

// One loopback connection, a receiver thread reading in `readSize` pieces, `send` on the caller.
void RunPlainTransfer(benchmark::State& state, PlainSend send, size_t readSize)
{
    uint16_t port = 0;
    const int listener = PlainListener(&port);
    // The kernel completes the connection from the listen backlog, so connect returns before
    // accept is called and one thread can do both.
    const int client = PlainConnect(port);
    const int server = accept(listener, nullptr, nullptr);
    const int on = 1;
    // Switches off Nagle's algorithm, so a short tail is not held back until earlier data is
    // acknowledged.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    const std::string message(kMessage, 'x');
    // This is CPU time of the whole process, so the figure covers both ends of the connection and
    // not just the calling thread.
    const double cpu0 = CpuSeconds();
    for (auto _ : state)
    {
        // The reader must be running before the send starts: the transfer is far larger than the
        // socket buffers, and a blocking sender without a reader would never return.
        std::thread receiver(PlainReceiver, server, kTransfer, readSize);
        send(client, kTransfer, message);
        receiver.join();
    }
    Report(state, kTransfer * state.iterations(), CpuSeconds() - cpu0);
    close(client);
    close(server);
    close(listener);
}

void BM_PlainBlockingSocketsInLibraryPieces(benchmark::State& state)
{
    RunPlainTransfer(state, PieceSender, 8192);
}

// The reference: blocking send and recv on both ends.
void BM_PlainBlockingSockets(benchmark::State& state)
{
    RunPlainTransfer(state, PlainSender, 65536);
}

// Order matters at both ends. The manager is started with the allocator from CGlobalConfig, so
// Init comes first; the destructor resets the manager explicitly because members are otherwise
// destroyed only after the destructor's body, which would be after Clear.
struct Library
{
    Library()
    {
        CGlobalConfig::Init("");
        tcp = std::make_unique<WNET_NETWORK::CEventTcpManager>();
        tcp->Start(CGlobalConfig::GetMemoryAllocator(), 100);
    }
    ~Library()
    {
        tcp.reset();
        CGlobalConfig::Clear();
    }
    std::unique_ptr<WNET_NETWORK::CEventTcpManager> tcp;
};

// The library sends (queueing what the kernel does not take), a plain socket reads.
void LibrarySender(WNET_NETWORK::CEventTcpManager& tcp, uint32_t id, Owner& owner, uint64_t bytes,
                   const std::string& message)
{
    uint64_t sent = 0;
    while (sent < bytes)
    {
        // The length is kMessage and not message.size(), so the caller's string must hold at least
        // 60,000 bytes.
        const uint32_t result = tcp.Send(id, message.data(), kMessage);
        if (result == WNET_OK)
        {
            sent += kMessage;
            continue;
        }
        // Over the queue limit: wait for the send-complete event, taking events meanwhile.
        bool resumed = false;
        // The refused message was not counted in `sent`, so it is offered again once a
        // send-complete event turns up. Wait also returns after 50 ms without a notification, and
        // the queue is looked at either way.
        while (!resumed)
        {
            owner.Wait();
            while (WNET_EVENT* e = tcp.PopupMsg(id, 0))
            {
                // The |= keeps the result when other events follow the send-complete one in the
                // same drain. The type has to be read before the event is freed.
                resumed |= e->nEventType == WNET_EVENT_TCP_SEND_COMPLETE;
                WNET_FreeEvent(0, e);
            }
        }
    }
}

// Pops first and waits only when the queue was empty, so events queued before the call are found
// without a new notification. The queue is drained to null each time because Owner keeps a single
// flag, which can stand for several notifications.
void LibraryReceiver(WNET_NETWORK::CEventTcpManager& tcp, uint32_t id, Owner& owner, uint64_t bytes)
{
    uint64_t got = 0;
    while (got < bytes)
    {
        bool any = false;
        while (WNET_EVENT* e = tcp.PopupMsg(id, 0))
        {
            got += e->nDataLen;
            WNET_FreeEvent(0, e);
            any = true;
        }
        if (!any)
            owner.Wait();
    }
}

uint32_t ConnectLibrary(Library& lib, Owner& owner, uint16_t port)
{
    const WBASE_NOTIFY target = owner.Target();
    const uint32_t id = lib.tcp->CreateTcpSock(Loopback(), port, 3000, &target, nullptr);
    return id;
}

void BM_LibrarySendPlainReceive(benchmark::State& state)
{
    Library lib;
    Owner owner;
    uint16_t port = 0;
    const int listener = PlainListener(&port);
    const uint32_t id = ConnectLibrary(lib, owner, port);
    // Blocks until the library's connection has arrived, so no separate wait for the connect is
    // needed.
    const int server = accept(listener, nullptr, nullptr);
    const std::string message(kMessage, 'x');
    const double cpu0 = CpuSeconds();
    for (auto _ : state)
    {
        std::thread receiver(PlainReceiver, server, kTransfer, 65536);
        LibrarySender(*lib.tcp, id, owner, kTransfer, message);
        receiver.join();
    }
    Report(state, kTransfer * state.iterations(), CpuSeconds() - cpu0);
    lib.tcp->CloseSock(id);
    close(server);
    close(listener);
}

void BM_PlainSendLibraryReceive(benchmark::State& state)
{
    Library lib;
    Owner owner;
    uint16_t port = 0;
    const int listener = PlainListener(&port);
    const uint32_t id = ConnectLibrary(lib, owner, port);
    const int server = accept(listener, nullptr, nullptr);
    const std::string message(kMessage, 'x');
    const double cpu0 = CpuSeconds();
    for (auto _ : state)
    {
        std::thread sender(PlainSender, server, kTransfer, message);
        LibraryReceiver(*lib.tcp, id, owner, kTransfer);
        sender.join();
    }
    Report(state, kTransfer * state.iterations(), CpuSeconds() - cpu0);
    lib.tcp->CloseSock(id);
    close(server);
    close(listener);
}

// Both ends are library sockets: the accepted one comes through the listen manager.
void BM_LibraryBothEnds(benchmark::State& state)
{
    Library lib;
    WNET_NETWORK::CListenManager listen;
    listen.Start(lib.tcp.get());
    Owner sendOwner, recvOwner, listenOwner;
    const WBASE_NOTIFY listenTarget = listenOwner.Target();
    uint16_t port = 0;
    // Borrows a free port number: the plain listener lets the kernel choose one, then is closed so
    // that the library can listen on the same port.
    close(PlainListener(&port));
    const uint32_t listenId = listen.AddListen(Loopback(), port, &listenTarget);
    const uint32_t id = ConnectLibrary(lib, sendOwner, port);
    // The accepted side is announced with its first data.
    lib.tcp->Send(id, "x", 1);
    uint32_t accepted = 0;
    // Zero means no socket has been announced yet; the event from the listen queue carries the
    // accepted socket's id.
    while (accepted == 0)
    {
        listenOwner.Wait();
        if (WNET_EVENT* e = listen.PopupMsg(listenId, 0))
        {
            accepted = e->nSockID;
            WNET_FreeEvent(0, e);
        }
    }
    const WBASE_NOTIFY recvTarget = recvOwner.Target();
    lib.tcp->SetSockNotify(accepted, &recvTarget);
    // Takes the single byte sent above, so that it does not count towards the first timed
    // transfer.
    LibraryReceiver(*lib.tcp, accepted, recvOwner, 1);

    const std::string message(kMessage, 'x');
    const double cpu0 = CpuSeconds();
    for (auto _ : state)
    {
        // std::thread copies its arguments, so the manager and the owner are wrapped in std::ref
        // to reach the receiver as references.
        std::thread receiver(LibraryReceiver, std::ref(*lib.tcp), accepted, std::ref(recvOwner),
                             kTransfer);
        LibrarySender(*lib.tcp, id, sendOwner, kTransfer, message);
        receiver.join();
    }
    Report(state, kTransfer * state.iterations(), CpuSeconds() - cpu0);
    // The listen manager was given a pointer to the TCP manager, so it is stopped while that
    // manager still exists.
    listen.Stop();
    lib.tcp->CloseSock(id);
    lib.tcp->CloseSock(accepted);
}

} // namespace

// Wall time is used because the work is spread over several threads, and the benchmark thread's
// own CPU time would leave out the other threads and the waiting. MinTime(2) asks for at least two
// seconds of measurement.
BENCHMARK(BM_PlainBlockingSockets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PlainBlockingSocketsInLibraryPieces)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LibrarySendPlainReceive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PlainSendLibraryReceive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LibraryBothEnds)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
