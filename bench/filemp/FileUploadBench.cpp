// Upload and download goodput of the file transfer against the testbed's file server on
// loopback, each beside its reference in the same run: a 512 MiB file and 5,000 small files
// (uploads stored by the server, and taken without storing; downloads through the component
// into a local folder), beside the same bytes in the same message sizes over one bare reliable
// (type 0) session from the same client session manager; and packing a file beside `gzip -1`
// on the same file. Figures are bytes per second; the ratio of a pair is the transfer's share
// of its reference.
#include "confproto/IFileMP2.h"
#include "filemp/FileSendChannel.h"
#include "filemp/FileSender.h"
#include "filemp/FileTaskThread.h"
#include "testbed/file/FileTestServer.h"

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"
#include "wbase/WSysUtil.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The sink manager registers under kSinkApp and BareSession's CreateSession asks for the same
// number, just as the file server is started with the kFileApp that the transfers pass; each pair
// has to stay equal.
constexpr uint16_t kFileApp = 4;
constexpr uint16_t kSinkApp = 99;
constexpr size_t kLargeFile = size_t{512} << 20;
constexpr int kSmallFiles = 5000;
constexpr size_t kSmallFileSize = 4096;
constexpr size_t kPackFile = size_t{64} << 20;

// What the benchmarks share: the framework's factory, one client session manager used by transfers
// and bare sessions alike, the file server, and the folder under which the input files, the store
// and the downloads lie.
struct Env
{
    IComponentFactory* factory = nullptr;
    ISessionManager* client = nullptr;
    IMemoryAllocator* allocator = nullptr;
    testbed::file::FileTestServer server;
    std::string root;
};

// Bytes that compress a little, like most documents: runs of text between random stretches.
void WriteData(const std::string& path, size_t size, uint32_t seed)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    // The seed sets the starting state, so the same seed and size give the same bytes in each run.
    uint32_t x = seed * 2654435761u + 7;
    for (size_t done = 0; done < size; done += block.size())
    {
        // A full 1 MiB block is generated even for a 4096-byte file; the min() in the write cuts
        // off what is beyond the size.
        for (size_t i = 0; i < block.size(); ++i)
        {
            // The generator steps for text bytes too, so the random stretches do not depend on how
            // many text bytes lie between them.
            x = x * 1103515245u + 12345u;
            // Runs of 64 bytes, one of text and then two random: bytes 0 to 63 are letters, 64 to
            // 191 random, and at 192 (192 / 64 = 3, 3 % 3 = 0) text starts again with 'k', as 192
            // % 26 = 10. The random byte comes from bits 16 to 23 because the low bits of such a
            // generator repeat after short periods.
            block[i] = (i / 64) % 3 == 0 ? static_cast<char>('a' + (i % 26)) : static_cast<char>(x >> 16);
        }
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
    }
}

// Started once for the process: the framework is a singleton.
Env& Environment()
{
    // The first caller pays for the whole set-up, including writing over 600 MB of input, so a
    // benchmark must call Environment() before its timed loop. The object is never deleted, hence
    // no Env destructor runs at process exit.
    static Env* env = [] {
        auto* e = new Env;
        char pattern[] = "/tmp/filempbench-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array;
        // if it fails, the files go directly into /tmp.
        e->root = mkdtemp(pattern) ? pattern : "/tmp";
        // HOME is redirected before the framework starts, so code that looks it up from then on
        // gets the bench's folder and not the user's.
        setenv("HOME", e->root.c_str(), 1);
        // The order matters from here: the module list is set before the start, the start yields
        // the factory, and the session manager, the allocator and the server are all obtained or
        // started with that factory.
        FrameSetComponentModules(ComponentModuleList());
        FrameClient_Start(false, L"", nullptr, &e->factory);
        e->factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager, nullptr,
                                    reinterpret_cast<void**>(&e->client));
        e->client->Start(true);
        e->factory->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&e->allocator));
        e->server.Start(e->factory, kFileApp, e->root + "/store");
        WriteData(e->root + "/large.bin", kLargeFile, 1);
        FrameCreateDirectory((e->root + "/small").c_str());
        for (int i = 0; i < kSmallFiles; ++i)
            WriteData(e->root + "/small/f" + std::to_string(i), kSmallFileSize, static_cast<uint32_t>(i + 2));
        WriteData(e->root + "/pack.bin", kPackFile, 3);
        return e;
    }();
    return *env;
}

// Lets a benchmark thread sleep until a notification callback fires. Signals are counted, so one
// that arrives before Wait() is not lost, and several that arrive before it wake it just once; a
// caller therefore has to check for itself everything that may have happened.
class Waiter
{
public:
    void Signal()
    {
        // The notify stays under the lock. The waiter cannot see the new count and return, and so
        // end the life of a Waiter on its stack, until notify_all is done with m_cv.
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_count;
        m_cv.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_count > 0; });
        m_count = 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_count = 0;
};

// Notification callback of uploads and downloads; the user pointer is the Waiter of the running
// iteration. The event code travels in the pointer argument itself and is not an address to
// follow. Failure signals as well as success, as otherwise a failed transfer would leave the
// benchmark waiting; the caller tells the two apart by the error code.
bool DoneProc(uint32_t, void* event, uint64_t, uint32_t, void* user)
{
    const auto code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event));
    if (code == FILEMP_EVENT_FINISHED || code == FILEMP_EVENT_FAILED)
        static_cast<Waiter*>(user)->Signal();
    return true;
}

// Times whole uploads of path, a file or a folder, from Start to the finishing event. The size in
// bytes is the caller's word and is used only for the rate, so it must match what lies under path.
void Upload(benchmark::State& state, const std::string& path, size_t bytes, bool store = true)
{
    Env& env = Environment();
    testbed::file::FileServerBehaviour behaviour = env.server.Behaviour();
    // Set on each call, also when storing, because the server keeps its behaviour between
    // benchmarks: a stored upload that follows an unstored one has to switch discarding off again.
    behaviour.discardData = !store;
    env.server.SetBehaviour(behaviour);
    // A GUID the server has not seen: one it has would resume from the bytes already stored.
    static uint32_t next = 1;
    for (auto _ : state)
    {
        // Declared before the sender and so destroyed after it: the sender's notification holds a
        // pointer to this object.
        Waiter done;
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &DoneProc;
        notify.pUserData = &done;
        // The counter is shared by all upload benchmarks of the process, which keeps their GUIDs
        // apart; the last byte is the low byte of the process id, for example 0x34 for process
        // 0x1234.
        GUID guid{next++, 1, 2, {3, 4, 5, 6, 7, 8, 9, static_cast<uint8_t>(getpid())}};
        CFileSender sender;
        sender.SetContext(env.client, env.allocator);
        sender.Start(&guid, 1, 1, 1, kFileApp, env.server.AddressLink().c_str(), FILE_ENCRYPT_NONE, path.c_str(),
                     "bench", &notify);
        done.Wait();
        if (sender.GetErrorCode() != 0)
            state.SkipWithError("the upload failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The same bytes in the same message sizes over one bare type-0 session from the same client
// manager to a sink on the server's side that only counts them.
void BareSession(benchmark::State& state, size_t bytes, size_t messageSize)
{
    Env& env = Environment();
    // The sink's manager, address and queue are static: the first call sets them up ahead of its
    // timed loop and later calls reuse them.
    static ISessionManager2* sinkManager = nullptr;
    static std::string sinkLink;
    struct Sink
    {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<uint16_t> pending;
    };
    static Sink sink;
    if (!sinkManager)
    {
        env.factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                     reinterpret_cast<void**>(&sinkManager));
        sinkManager->Start(true);
        static WBASE_NOTIFY sinkNotify{};
        sinkNotify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        // A lambda without captures is needed to convert to the plain function pointer, and it can
        // still reach sink because that is static. It only queues the session number; the reader
        // thread fetches the events.
        sinkNotify.pfnNotify = [](uint32_t, void*, uint64_t session, uint32_t, void*) {
            std::lock_guard<std::mutex> guard(sink.mutex);
            sink.pending.push_back(static_cast<uint16_t>(session));
            sink.cv.notify_all();
            return true;
        };
        sinkManager->RegisterApplication(kSinkApp, &sinkNotify, 0);
        // Takes the first loopback port from 41000 to 41199 on which the listen succeeds (a
        // non-zero result); the link then is no longer empty, which ends the loop.
        for (uint16_t port = 41000; port < 41200 && sinkLink.empty(); ++port)
            if (sinkManager->AddTcpListen(inet_addr("127.0.0.1"), port, false) != 0)
                sinkLink = "TCP:127.0.0.1:" + std::to_string(port) + ";";
    }
    std::vector<uint8_t> message(messageSize, 0x5A);
    for (auto _ : state)
    {
        Waiter sendReady;
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        // Signals on every event without looking at it; the sending loop below reads the events
        // and decides what they mean.
        notify.pfnNotify = [](uint32_t, void*, uint64_t, uint32_t, void* user) {
            static_cast<Waiter*>(user)->Signal();
            return true;
        };
        notify.pUserData = &sendReady;
        const uint16_t session = env.client->CreateSession(sinkLink.c_str(), 0, kSinkApp, &notify);
        size_t received = 0;
        bool created = false;
        // Counts on the receiving side until all bytes have arrived, so the timing covers delivery
        // and not just handing the data to the session.
        std::thread reader([&] {
            while (received < bytes)
            {
                std::vector<uint16_t> sessions;
                {
                    std::unique_lock<std::mutex> lock(sink.mutex);
                    // The time limit makes the reader look at its loop condition again at least
                    // about every 100 ms; after a timeout the swapped list is simply empty.
                    sink.cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return !sink.pending.empty(); });
                    // Swapping empties the shared queue in one step, so the callback is not held
                    // up while events are processed.
                    sessions.swap(sink.pending);
                }
                // Each session is read until it has no more events, so a number queued twice does
                // no harm: the second pass finds nothing left.
                for (uint16_t s : sessions)
                    while (SESSION_EVENT2* e = sinkManager->GetSessionEvent(s))
                    {
                        if (e->dwEvent == SESSION_EVENT_DATA)
                            received += e->dwDataLen;
                        sinkManager->FreeSessionEvent(s, e);
                    }
            }
        });
        for (size_t sent = 0; sent < bytes;)
        {
            // Events of the sending side: created, then send-ready after every full window.
            while (SESSION_EVENT2* e = env.client->GetSessionEvent(session))
            {
                created = created || e->dwEvent == SESSION_EVENT_CREATED;
                env.client->FreeSessionEvent(session, e);
            }
            if (!created)
            {
                // Nothing is sent before the created event. A wake-up for another event just leads
                // round the loop to read the queue again.
                sendReady.Wait();
                continue;
            }
            // The last message carries the remainder. The small-file case has none: 5000 * 4096 =
            // 20,480,000 bytes make exactly 5000 full messages.
            const size_t n = std::min(messageSize, bytes - sent);
            const HRESULT hr = env.client->SendData(session, message.data(), static_cast<int32_t>(n));
            // A pending result leaves sent unchanged, so the same piece is offered again after the
            // wait. A stale signal may end that wait early, which costs only one more attempt.
            if (hr == SESSION_E_PENDING)
                sendReady.Wait();
            else if (hr == S_OK)
                sent += n;
            else
            {
                state.SkipWithError("send failed");
                break;
            }
        }
        // Joined before the session is closed, so closing cannot cut off data under way, and
        // before the locals that the reader uses by reference go out of scope.
        reader.join();
        env.client->CloseSession(session);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_UploadLargeFile(benchmark::State& state)
{
    Upload(state, Environment().root + "/large.bin", kLargeFile);
}

// The same upload with a server that takes the bytes without writing them: the protocol and
// the client's path alone, as the bare session below has no storage either.
void BM_UploadLargeFileNotStored(benchmark::State& state)
{
    Upload(state, Environment().root + "/large.bin", kLargeFile, false);
}

void BM_BareSessionLargeFileBytes(benchmark::State& state)
{
    BareSession(state, kLargeFile, CFileSendChannel::kChunkSize);
}

void BM_UploadSmallFiles(benchmark::State& state)
{
    Upload(state, Environment().root + "/small", size_t{kSmallFiles} * kSmallFileSize);
}

void BM_UploadSmallFilesNotStored(benchmark::State& state)
{
    Upload(state, Environment().root + "/small", size_t{kSmallFiles} * kSmallFileSize, false);
}

void BM_BareSessionSmallFileBytes(benchmark::State& state)
{
    BareSession(state, size_t{kSmallFiles} * kSmallFileSize, kSmallFileSize);
}

// The server's copies of the large file and of the small files, downloadable under their own
// GUIDs; the store links to the bench's files rather than copying them.
const GUID& SeededDownload(bool large)
{
    static const GUID largeGuid{0xD0D0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    static const GUID smallGuid{0xD0D1, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // Runs once, on the first download benchmark, after the two GUIDs above are initialised. The
    // large file gets a real folder named by its GUID with a link inside; for the small files the
    // GUID's name is itself a link to their folder.
    static const bool seeded = [] {
        Env& env = Environment();
        char text[64] = {};
        WBASELIB::GUIDToString(&largeGuid, text, sizeof(text));
        const std::string largeText = text;
        FrameCreateDirectory((env.root + "/store/" + largeText).c_str());
        bool ok = symlink((env.root + "/large.bin").c_str(), env.server.StoredPath(largeText, "large.bin").c_str()) == 0;
        testbed::file::SeedSubFile one;
        one.name = "large.bin";
        ok = ok && env.server.SeedDownload(largeText, {one});
        WBASELIB::GUIDToString(&smallGuid, text, sizeof(text));
        const std::string smallText = text;
        ok = ok && symlink((env.root + "/small").c_str(), (env.root + "/store/" + smallText).c_str()) == 0;
        std::vector<testbed::file::SeedSubFile> files(kSmallFiles);
        for (int i = 0; i < kSmallFiles; ++i)
            files[i].name = std::string("f").append(std::to_string(i));
        return ok && env.server.SeedDownload(smallText, files);
    }();
    (void)seeded;
    return large ? largeGuid : smallGuid;
}

// Times downloads through the component into a local folder, from StartRecvFile until the
// finishing event and StopFile. The component is created and the server's copies are seeded before
// the loop, so neither is timed.
void Download(benchmark::State& state, bool large, size_t bytes)
{
    Env& env = Environment();
    testbed::file::FileServerBehaviour behaviour = env.server.Behaviour();
    behaviour.downloadChunk = CFileSendChannel::kChunkSize; // the reference's message size
    env.server.SetBehaviour(behaviour);
    const GUID guid = SeededDownload(large);
    IFileMP2* fileMP = nullptr;
    env.factory->CreateComponent(CLSID_FileMP2, IID_IFileMP2, nullptr, reinterpret_cast<void**>(&fileMP));
    if (!fileMP || fileMP->Initialize(env.client) != S_OK)
    {
        state.SkipWithError("no component");
        return;
    }
    const std::string folder = env.root + "/download";
    const std::wstring wideFolder = WBASELIB::Utf8ToWide(folder.c_str());
    for (auto _ : state)
    {
        Waiter done;
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &DoneProc;
        notify.pUserData = &done;
        const uint32_t id = fileMP->StartRecvFile(&guid, 1, 1, kFileApp, env.server.AddressLink().c_str(),
                                                  wideFolder.c_str(), L"", 0, env.root.c_str(), &notify, 0);
        // An id of 0 means that no transfer began, so no event would come to end the wait below.
        if (id == 0)
        {
            state.SkipWithError("the download did not start");
            break;
        }
        done.Wait();
        // The error code is read while the id is still in use, before StopFile.
        if (fileMP->GetErrorCode(id) != 0)
            state.SkipWithError("the download failed");
        fileMP->StopFile(id);
        // The folder is removed with the clock stopped, so the next iteration writes all its files
        // anew and the deletion does not count.
        state.PauseTiming();
        FrameDeleteDirectory(folder.c_str());
        state.ResumeTiming();
    }
    fileMP->Release();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_DownloadLargeFile(benchmark::State& state)
{
    Download(state, true, kLargeFile);
}

void BM_DownloadSmallFiles(benchmark::State& state)
{
    Download(state, false, size_t{kSmallFiles} * kSmallFileSize);
}

void BM_PackGzipLevel1(benchmark::State& state)
{
    const std::string in = Environment().root + "/pack.bin";
    const std::atomic<bool> running{false};
    for (auto _ : state)
        if (!CFileEncryptThread::EncryptFile(in.c_str(), (in + ".gz").c_str(), running))
            state.SkipWithError("packing failed");
    // The rate counts input bytes, not compressed ones, as the gzip reference does, so the two
    // compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackFile));
}

void BM_PackReferenceGzipCli(benchmark::State& state)
{
    // The time includes starting a shell and gzip. With -c the input stays in place, and the
    // output has a name of its own beside the component's .gz.
    const std::string in = Environment().root + "/pack.bin";
    for (auto _ : state)
        if (std::system(("gzip -1 -c " + in + " > " + in + ".ref.gz").c_str()) != 0)
            state.SkipWithError("gzip failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackFile));
}

// Wall time is used because the work happens largely on other threads, which the CPU time of the
// benchmark's thread would miss. The fixed count keeps the library from choosing its own: two
// iterations here move 1 GiB.
BENCHMARK(BM_UploadLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_UploadLargeFileNotStored)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_BareSessionLargeFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_UploadSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_UploadSmallFilesNotStored)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_BareSessionSmallFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_DownloadLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_DownloadSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PackGzipLevel1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PackReferenceGzipCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
