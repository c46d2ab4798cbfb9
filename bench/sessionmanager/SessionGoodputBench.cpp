// Goodput of one reliable (type 0) session over loopback, plain and with AES, beside a raw TCP
// transfer of the same bytes in the same run. The session pair is the tests' loopback harness
// (real network, real workers); the application side drains events on the benchmark thread.
#include "SessionLoopback.h"

#include "sessionmanager/timermanager.h"

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"
#include "wbase/WSysUtil.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

constexpr uint32_t kMessage = 8192;
constexpr size_t kTotal = size_t{64} << 20;

// Started once for the process: the framework is a singleton.
IComponentFactory* Framework()
{
    static IComponentFactory* factory = [] {
        char pattern[] = "/tmp/sessionbench-XXXXXX";
        if (mkdtemp(pattern))
            setenv("HOME", pattern, 1);
        FrameSetComponentModules(ComponentModuleList());
        IComponentFactory* f = nullptr;
        FrameClient_Start(false, L"", nullptr, &f);
        return f;
    }();
    return factory;
}

void BM_RawTcp(benchmark::State& state)
{
    std::vector<uint8_t> chunk(kMessage, 0x5A);
    for (auto _ : state)
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        listen(listener, 1);
        std::thread reader([&] {
            const int fd = accept(listener, nullptr, nullptr);
            std::vector<uint8_t> buf(65536);
            size_t got = 0;
            while (got < kTotal)
            {
                const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            close(fd);
        });
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        for (size_t sent = 0; sent < kTotal; sent += kMessage)
            send(fd, chunk.data(), kMessage, MSG_NOSIGNAL);
        reader.join();
        close(fd);
        close(listener);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_RawTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SessionGoodput(benchmark::State& state)
{
    LoopbackOptions options;
    options.securityType = static_cast<uint8_t>(state.range(0));
    auto pair = std::make_unique<SessionLoopback>(Framework(), options);
    if (!pair->Ok() || !pair->Connect())
    {
        state.SkipWithError("loopback pair not connected");
        return;
    }
    std::vector<uint8_t> chunk(kMessage, 0x5A);
    for (auto _ : state)
    {
        size_t sent = 0;
        while (sent < kTotal)
        {
            const HRESULT hr = pair->Send(pair->Client(), chunk.data(), kMessage);
            if (hr == S_OK)
                sent += kMessage;
            else
                pair->Drain(pair->Server());
        }
        pair->WaitFor([&] { return pair->Server().stream.size() >= kTotal; }, 60000);
        // Keep the received bytes from growing without bound between iterations.
        std::lock_guard<std::mutex> guard(pair->Server().mutex);
        pair->Server().stream.clear();
        pair->Server().events.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
    pair.reset();
    TimerManager::ReleaseInstance();
}
BENCHMARK(BM_SessionGoodput)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

