// Costs on the session layer's hot paths, each beside a reference that does the least the path
// must do: ciphering a payload against copying it, cutting a TCP stream into packets against
// copying the stream, and arming/disarming a wheel timer against an ordered-map timer queue.
#include "FakeBuffers.h"

#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/packets/tcppacketreader.h"
#include "sessionmanager/timers/timermanager.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Bytes of plaintext per operation. The output buffers below are 32 bytes larger, so that
// ciphertext may come out longer than its input.
constexpr uint32_t kPayload = 1200;

void BM_PayloadCopy(benchmark::State& state)
{
    std::vector<uint8_t> in(kPayload, 0x5A), out(kPayload + 32);
    for (auto _ : state)
    {
        std::memcpy(out.data(), in.data(), kPayload);
        // Nothing reads the output, so without this the compiler could drop the copy.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kPayload);
}
BENCHMARK(BM_PayloadCopy);

void BM_PayloadCipher(benchmark::State& state)
{
    ISessionSecurity* sec = GetSessionSecurity(static_cast<uint8_t>(state.range(0)));
    std::vector<uint8_t> in(kPayload, 0x5A), out(kPayload + 32);
    uint32_t used = 0;
    for (auto _ : state)
    {
        sec->Encrypt(in.data(), kPayload, nullptr, out.data(), static_cast<uint32_t>(out.size()), &used);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts plaintext bytes, as the copy does, so the two rates compare directly whatever length
    // the ciphertext has.
    state.SetBytesProcessed(state.iterations() * kPayload);
}
BENCHMARK(BM_PayloadCipher)->Arg(SECURITY_TYPE_XOR)->Arg(SECURITY_TYPE_AES_ECB);

void BM_PayloadDecipherAes(benchmark::State& state)
{
    ISessionSecurity* sec = GetSessionSecurity(SECURITY_TYPE_AES_ECB);
    std::vector<uint8_t> in(kPayload, 0x5A), wire(kPayload + 32), out(kPayload + 32);
    uint32_t wireLen = 0, used = 0;
    // Ciphered once ahead of the loop, so that deciphering alone is timed. The length written here
    // is the input length for each Decrypt.
    sec->Encrypt(in.data(), kPayload, nullptr, wire.data(), static_cast<uint32_t>(wire.size()), &wireLen);
    for (auto _ : state)
    {
        sec->Decrypt(wire.data(), wireLen, nullptr, out.data(), static_cast<uint32_t>(out.size()), &used);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kPayload);
}
BENCHMARK(BM_PayloadDecipherAes);

// A stream of 1000-byte data packets arriving in 1460-byte segments.
std::vector<uint8_t> MakeStream(size_t packets)
{
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < packets; ++i)
    {
        uint8_t p[1000] = {};
        // The last argument matches the version given to the reader in BM_StreamReassembly; change
        // them together.
        WriteSessionHead(p, sizeof(p), 1, SESSION_PACKET_DATA, 3);
        stream.insert(stream.end(), p, p + sizeof(p));
    }
    return stream;
}

// Does the least a callback can, a count, so that the measured time belongs to the reader.
class CountingCallback : public ITcpPacketCallback
{
public:
    bool OnTcpPacket(uint16_t, WNET_EVENT*, IWBuffer*, uint16_t) override
    {
        ++packets;
        return true;
    }
    size_t packets = 0;
};

// Segment and packet sizes differ on purpose: the first segment holds packet 0 and 460 bytes of
// packet 1, so packets straddle segments. The 100,000 bytes of 100 packets make 68 full segments
// and a last one of 720.
constexpr size_t kSegment = 1460;

void BM_StreamCopy(benchmark::State& state)
{
    const std::vector<uint8_t> stream = MakeStream(100);
    std::vector<uint8_t> out(stream.size());
    for (auto _ : state)
    {
        for (size_t at = 0; at < stream.size(); at += kSegment)
            std::memcpy(out.data() + at, stream.data() + at, std::min(kSegment, stream.size() - at));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_StreamCopy);

void BM_StreamReassembly(benchmark::State& state)
{
    const std::vector<uint8_t> stream = MakeStream(100);
    // Declared before the reader, which is given pointers to the allocator and the callback, so
    // both outlive it.
    FakeAllocator alloc;
    CountingCallback callback;
    CTcpPacketReader reader;
    reader.Init(&alloc, &callback);
    reader.SetVersion(3);
    WNET_EVENT ev{};
    ev.nSockID = 300;
    // One reader serves all iterations. This works because the stream is a whole number of
    // packets, so the next pass starts at a packet head with nothing left over.
    for (auto _ : state)
    {
        for (size_t at = 0; at < stream.size(); at += kSegment)
        {
            // The event wants a non-const pointer, but the stream is const and fed again on each
            // pass, so its bytes must stay unchanged.
            ev.pData = const_cast<uint8_t*>(stream.data() + at);
            ev.nDataLen = static_cast<uint32_t>(std::min(kSegment, stream.size() - at));
            reader.ProcessTcpPacket(&ev, 1);
        }
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(callback.packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamReassembly);

// Recursive, so a thread already holding the lock can take it again without deadlock. The map
// reference locks the same kind of mutex.
class BenchLock : public VelLock
{
public:
    void Lock() override { m_mutex.lock(); }
    void Unlock() override { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class BenchWheel : public VelTimer<TobTimerNotify>
{
public:
    // Init runs in the constructor body, when m_lock is already constructed and its address can be
    // used.
    BenchWheel() { Init(nullptr, nullptr, &m_lock); }
    // The clock stands still at 0, so the passing of real time during the run makes no timer due.
    int64_t GetTime() override { return 0; }

private:
    BenchLock m_lock;
};

// Re-arming a session's heartbeat timer, as sessions do on every state change.
void BM_WheelRearm(benchmark::State& state)
{
    BenchWheel wheel;
    std::vector<int32_t> ids;
    TobTimerNotify n{};
    // Arms 1000 timers with delays from 5000 to 14990 before timing starts, so the loop moves
    // timers in a filled wheel.
    for (int i = 0; i < 1000; ++i)
    {
        ids.push_back(wheel.AllocTimer());
        wheel.SetTimer(ids.back(), 1, 5000 + i * 10, &n);
    }
    size_t i = 0;
    for (auto _ : state)
    {
        const int32_t id = ids[i++ % ids.size()];
        // The index was already advanced above, so the first pass gives timer 0 a delay of 1001.
        // Delays run from 1000 to 4999, spreading the timers over different deadlines.
        wheel.SetTimer(id, 1, 1000 + (i % 4000), &n);
    }
}
BENCHMARK(BM_WheelRearm);

// The reference keeps the same 1000 timers and the same sequence of delays as BM_WheelRearm, in a
// queue sorted by deadline.
void BM_OrderedMapRearm(benchmark::State& state)
{
    std::recursive_mutex mutex;
    std::multimap<uint64_t, int32_t> queue;
    // Holds each timer's place in the queue, so disarming needs no search. A multimap iterator
    // stays valid until its own element is erased, which is why moving one timer leaves the other
    // entries usable.
    std::vector<std::multimap<uint64_t, int32_t>::iterator> where;
    for (int i = 0; i < 1000; ++i)
        where.push_back(queue.emplace(5000 + i * 10, i));
    size_t i = 0;
    for (auto _ : state)
    {
        // Held over both the erase and the insert, so the timer's absence between them stays
        // hidden from other holders of the mutex.
        std::lock_guard<std::recursive_mutex> guard(mutex);
        const size_t id = i++ % where.size();
        // This ends the stored iterator, so the slot must be refilled at once by the insert. On
        // the first pass timer 0 leaves key 5000 and returns at 1001.
        queue.erase(where[id]);
        where[id] = queue.emplace(1000 + (i % 4000), static_cast<int32_t>(id));
    }
}
BENCHMARK(BM_OrderedMapRearm);

} // namespace
