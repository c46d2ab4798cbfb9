// The sound server contract on the in-memory server and on a private PulseAudio daemon set up
// alike (a null sink, a null source and the sink's monitor), each also behind the cache the
// window uses; the real server's one kept connection; the cache over a server that takes the
// connection and never answers.
#include "PulseDaemon.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include "platform/audio/CachedSoundServer.h"
#include "platform/audio/ISoundServer.h"
#include "platform/audio/MemorySoundServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using kes_test::PulseDaemon;
using platform::ISoundServer;
using platform::SoundDevice;
using platform::SoundSide;

namespace {

constexpr uint32_t kNorm = ISoundServer::kVolumeNorm;
const std::string kSink = PulseDaemon::kSinkName;
const std::string kSource = PulseDaemon::kSourceName;
// PulseAudio names a sink's monitor after the sink with this suffix; the in-memory server has to
// be given the same name. It is built from kSink, which must therefore be defined above it.
const std::string kMonitor = kSink + ".monitor";

// One server under test, with its defaults set to the null sink and source.
class ServerUnderTest
{
public:
    virtual ~ServerUnderTest() = default;
    // Must succeed before Server() is used: the cached variant has no server to hand out until
    // then. The result carries the reason for a failure into the test's message.
    virtual ::testing::AssertionResult Start() = 0;
    virtual ISoundServer& Server() = 0;
};

// Builds by hand what the daemon offers, so that the same expectations hold for both: one sink,
// its monitor and one source, with the monitor listed on the input side.
class MemoryServer final : public ServerUnderTest
{
public:
    ::testing::AssertionResult Start() override
    {
        auto device = [](const std::string& name, bool monitor) {
            SoundDevice d;
            d.name = name;
            d.monitor = monitor;
            // Two channels at full volume, as the contract expects before any write. The mute flag
            // and the card number keep their defaults, which the contract reads as false and -1.
            d.volumes = {kNorm, kNorm};
            return d;
        };
        m_server.AddDevice(SoundSide::Output, device(kSink, false));
        m_server.AddDevice(SoundSide::Input, device(kMonitor, true));
        m_server.AddDevice(SoundSide::Input, device(kSource, false));
        m_server.SetDefault(SoundSide::Output, kSink);
        m_server.SetDefault(SoundSide::Input, kSource);
        return ::testing::AssertionSuccess();
    }
    ISoundServer& Server() override { return m_server; }

private:
    platform::MemorySoundServer m_server;
};

// Runs the contract against a real daemon of its own, so the defaults and volumes it changes are
// not those of the developer's session.
class PulseServer final : public ServerUnderTest
{
public:
    ::testing::AssertionResult Start() override
    {
        // A daemon that did not start is passed on as it is, with its own text, instead of a bare
        // false.
        if (::testing::AssertionResult started = m_daemon.Start(); !started)
            return started;
        // Both defaults are set explicitly, because which device a daemon picks by itself is not
        // part of the contract.
        for (const std::string& command : {"set-default-sink " + kSink, "set-default-source " + kSource})
        {
            const kes_test::CommandResult r = m_daemon.Pactl(command);
            if (r.exitCode != 0)
                return ::testing::AssertionFailure() << command << ": " << r.output;
        }
        return ::testing::AssertionSuccess();
    }
    ISoundServer& Server() override { return *m_server; }

private:
    PulseDaemon m_daemon;
    // Made together with this object, before the daemon runs, so the connection can only come with
    // a later call. Declared after the daemon, it is destroyed first, while the daemon is still
    // there.
    std::unique_ptr<ISoundServer> m_server = platform::CreatePulseSoundServer();
};

// Answers null when no device has the name. The pointer goes into the caller's vector and holds
// only until that vector is changed or filled again.
const SoundDevice* Find(const std::vector<SoundDevice>& devices, const std::string& name)
{
    const auto at = std::find_if(devices.begin(), devices.end(), [&](const SoundDevice& d) { return d.name == name; });
    return at == devices.end() ? nullptr : &*at;
}

// Either server behind the cache the window uses, once the cache has read its first state.
template <class Inner>
class CachedServer final : public ServerUnderTest
{
public:
    ::testing::AssertionResult Start() override
    {
        // The inner server has to be up first, because the cache reads it from a thread of its own
        // as soon as it exists.
        if (::testing::AssertionResult started = m_inner.Start(); !started)
            return started;
        // The cache takes ownership of what it is given, but the inner server belongs to m_inner;
        // a small forwarding object is handed over in its place.
        m_cached = std::make_unique<platform::CachedSoundServer>(std::make_unique<Forward>(m_inner.Server()));
        // Until the first reading is in, the cache refuses calls, and the contract's first call
        // would fail by chance. The 30 s are an upper bound for a slow machine, not a delay.
        if (!m_cached->WaitForFreshState(std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "the cache read no state";
        return ::testing::AssertionSuccess();
    }
    ISoundServer& Server() override { return *m_cached; }

private:
    // The inner server stays with its owner; the cache's thread calls it through this.
    class Forward final : public ISoundServer
    {
    public:
        // Keeps only a reference, so the inner server must live until the cache has been
        // destroyed.
        explicit Forward(ISoundServer& server) : m_server(server) {}
        bool ListDevices(SoundSide side, std::vector<SoundDevice>& devices) override
        {
            return m_server.ListDevices(side, devices);
        }
        bool DefaultDeviceName(SoundSide side, std::string& name) override
        {
            return m_server.DefaultDeviceName(side, name);
        }
        bool GetDevice(SoundSide side, const std::string& name, SoundDevice& device) override
        {
            return m_server.GetDevice(side, name, device);
        }
        bool SetVolumes(SoundSide side, const std::string& name, const std::vector<uint32_t>& volumes) override
        {
            return m_server.SetVolumes(side, name, volumes);
        }
        bool SetMute(SoundSide side, const std::string& name, bool muted) override
        {
            return m_server.SetMute(side, name, muted);
        }

    private:
        ISoundServer& m_server;
    };

    Inner m_inner;
    std::unique_ptr<platform::CachedSoundServer> m_cached; // goes before the inner server
};

using Factory = std::function<std::unique_ptr<ServerUnderTest>()>;

} // namespace

// The parameter is a name and a factory, not a finished server. Parameters are made before the
// tests run, so a factory puts off starting a daemon until SetUp and gives each test a fresh
// server, untouched by the writes of another.
class SoundServerContract : public ::testing::TestWithParam<std::pair<const char*, Factory>>
{
protected:
    void SetUp() override
    {
        under = GetParam().second();
        ASSERT_TRUE(under->Start());
    }
    ISoundServer& server() { return under->Server(); }

    std::unique_ptr<ServerUnderTest> under;
};

TEST_P(SoundServerContract, ListsSinksAndSourcesWithMonitorsMarked)
{
    std::vector<SoundDevice> sinks, sources;
    ASSERT_TRUE(server().ListDevices(SoundSide::Output, sinks));
    ASSERT_TRUE(server().ListDevices(SoundSide::Input, sources));
    const SoundDevice* sink = Find(sinks, kSink);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->volumes.size(), 2u);
    // A null sink belongs to no sound card, and -1 stands for that.
    EXPECT_EQ(sink->alsaCard, -1);
    EXPECT_FALSE(sink->monitor);
    const SoundDevice* source = Find(sources, kSource);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->monitor);
    // A monitor records what its sink plays, so it is looked for among the sources.
    const SoundDevice* monitor = Find(sources, kMonitor);
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->monitor);

    std::string name;
    ASSERT_TRUE(server().DefaultDeviceName(SoundSide::Output, name));
    EXPECT_EQ(name, kSink);
    ASSERT_TRUE(server().DefaultDeviceName(SoundSide::Input, name));
    EXPECT_EQ(name, kSource);
}

TEST_P(SoundServerContract, ChannelVolumesAndMuteReadBackAsSet)
{
    // Two different levels, so that a server which averages or swaps the channels is caught.
    // Multiplying comes first because 20 / 100 alone is 0 in integers; with a norm of 65536 the
    // levels are 13107 and 26214.
    const std::vector<uint32_t> volumes = {kNorm * 20 / 100, kNorm * 40 / 100};
    ASSERT_TRUE(server().SetVolumes(SoundSide::Output, kSink, volumes));
    ASSERT_TRUE(server().SetMute(SoundSide::Input, kSource, true));
    SoundDevice device;
    // Behind the cache this read may be answered before the write has reached the inner server; it
    // must show the new levels all the same.
    ASSERT_TRUE(server().GetDevice(SoundSide::Output, kSink, device));
    EXPECT_EQ(device.volumes, volumes);
    EXPECT_FALSE(device.muted);
    ASSERT_TRUE(server().GetDevice(SoundSide::Input, kSource, device));
    EXPECT_TRUE(device.muted);
}

TEST_P(SoundServerContract, RefusesAnotherChannelCountAndUnknownDevices)
{
    // The sink has two channels, so one value is too few and three are too many. Neither may be
    // stretched or cut to fit.
    EXPECT_FALSE(server().SetVolumes(SoundSide::Output, kSink, {kNorm}));
    EXPECT_FALSE(server().SetVolumes(SoundSide::Output, kSink, {kNorm, kNorm, kNorm}));
    SoundDevice device;
    ASSERT_TRUE(server().GetDevice(SoundSide::Output, kSink, device));
    // A refused write leaves the levels untouched, also in the cache, which must not take over
    // values it turned down.
    EXPECT_EQ(device.volumes, (std::vector<uint32_t>{kNorm, kNorm}));
    EXPECT_FALSE(server().GetDevice(SoundSide::Output, "no_such_sink", device));
    EXPECT_FALSE(server().GetDevice(SoundSide::Input, kSink, device)) << "a sink is not a source";
    EXPECT_FALSE(server().SetMute(SoundSide::Output, "no_such_sink", true));
    EXPECT_FALSE(server().SetVolumes(SoundSide::Input, "no_such_source", {kNorm, kNorm}));
}

// Each contract test runs four times, once for each server, and the name of the pair ends the
// test's name. The factories are only stored here and are called in SetUp.
INSTANTIATE_TEST_SUITE_P(
    Servers, SoundServerContract,
    ::testing::Values(std::make_pair("memory", Factory([] { return std::make_unique<MemoryServer>(); })),
                      std::make_pair("pulse", Factory([] { return std::make_unique<PulseServer>(); })),
                      std::make_pair("cached_memory", Factory([] { return std::make_unique<CachedServer<MemoryServer>>(); })),
                      std::make_pair("cached_pulse", Factory([] { return std::make_unique<CachedServer<PulseServer>>(); }))),
    [](const auto& info) { return std::string(info.param.first); });

// Calls share one connection, kept between them; after the daemon went away and came back, the
// next call connects again.
TEST(PulseSoundServer, KeepsOneConnectionAndMakesItAgainAfterTheServerCameBack)
{
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.Start());
    std::unique_ptr<ISoundServer> server = platform::CreatePulseSoundServer();
    // Counts how often the client's name occurs in the daemon's list, one occurrence being taken
    // as one connection. pactl is a client too while it asks, but under another name.
    auto connections = [&] {
        const kes_test::CommandResult r = daemon.Pactl("list clients");
        int count = 0;
        for (size_t at = r.output.find("kestrune-volume"); at != std::string::npos;
             at = r.output.find("kestrune-volume", at + 1))
            ++count;
        return count;
    };
    SoundDevice device;
    std::vector<SoundDevice> devices;
    for (int call = 0; call < 5; ++call)
    {
        ASSERT_TRUE(server->GetDevice(SoundSide::Output, kSink, device));
        ASSERT_TRUE(server->ListDevices(SoundSide::Input, devices));
    }
    // Ten calls were made. A connection closed after each call would leave 0 here, and one left
    // open by each call would give 10.
    EXPECT_EQ(connections(), 1);

    daemon.Stop();
    // This call meets the dead connection and fails; it must also let go of it, or the call after
    // the restart could not succeed at once.
    EXPECT_FALSE(server->GetDevice(SoundSide::Output, kSink, device));
    ASSERT_TRUE(daemon.Start());
    EXPECT_TRUE(server->GetDevice(SoundSide::Output, kSink, device));
    EXPECT_TRUE(server->SetMute(SoundSide::Output, kSink, true));
    // The restarted daemon knows only new clients, so the two calls since then have shared one
    // connection.
    EXPECT_EQ(connections(), 1);
}

namespace {

// A local socket that takes connections (the system queues them) and never answers: a daemon
// that hangs.
class SilentServer
{
public:
    explicit SilentServer(const std::string& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A path that fills the whole field is refused too, because the last byte is needed for
        // the terminating zero. The object then stays unusable and Listening() answers false.
        if (m_fd < 0 || path.size() >= sizeof address.sun_path)
            return;
        // copy() writes no terminating zero; it is there because the address was zeroed above.
        path.copy(address.sun_path, path.size());
        // Once listen has succeeded, the system completes connections by itself, up to the queue
        // of 8, without any accept. A client therefore gets through and then waits for a reply.
        m_listening = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 8) == 0;
    }
    ~SilentServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // The constructor reports failure only through this, so a test has to ask before it relies on
    // the socket.
    bool Listening() const { return m_listening; }

private:
    int m_fd;
    bool m_listening = false;
};

} // namespace

TEST(PulseSoundServer, NoServerFailsEveryCall)
{
    kes_test::TempDir dir("kes-nopulse");
    const kes_test::ScopedEnv server("PULSE_SERVER", ("unix:" + dir.File("absent")).c_str());
    // Making the server succeeds even though nothing is there to connect to; the failure shows in
    // each call instead.
    std::unique_ptr<ISoundServer> pulse = platform::CreatePulseSoundServer();
    std::vector<SoundDevice> devices;
    std::string name;
    SoundDevice device;
    EXPECT_FALSE(pulse->ListDevices(SoundSide::Output, devices));
    EXPECT_FALSE(pulse->DefaultDeviceName(SoundSide::Input, name));
    EXPECT_FALSE(pulse->GetDevice(SoundSide::Output, kSink, device));
    EXPECT_FALSE(pulse->SetMute(SoundSide::Output, kSink, true));
}

// The cache's thread waits in a server that never answers, up to the server's deadline of
// seconds; the cache's callers are answered at once all the while, and the cache's end does not
// wait for that deadline either.
TEST(CachedSoundServer, AServerThatNeverAnswersHoldsNeitherTheCallsNorTheEnd)
{
    using namespace std::chrono_literals;
    kes_test::TempDir dir("kes-silentpulse");
    // Declared outside the cache's scope, so the socket stays open until the cache is gone.
    // Closing it earlier would end the wait that this test is about.
    SilentServer silent(dir.File("native"));
    ASSERT_TRUE(silent.Listening());
    const kes_test::ScopedEnv server("PULSE_SERVER", ("unix:" + dir.File("native")).c_str());

    // Taken before the cache is made, so that the total covers its start, the calls and its end.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration calls{};
    {
        // The inner scope is there to run the cache's destructor before the total time is read.
        platform::CachedSoundServer cache(platform::CreatePulseSoundServer());
        // Has to give up after its own 200 ms with false. The pause also gives the cache's thread
        // time to get stuck in the server, so that the calls below meet it there.
        EXPECT_FALSE(cache.WaitForFreshState(200ms));
        const auto callsStart = std::chrono::steady_clock::now();
        std::vector<SoundDevice> devices;
        SoundDevice device;
        EXPECT_FALSE(cache.StateKnown());
        EXPECT_FALSE(cache.ListDevices(SoundSide::Output, devices));
        EXPECT_FALSE(cache.GetDevice(SoundSide::Output, kSink, device));
        // With no state read yet, writes are refused like reads, not accepted for later.
        EXPECT_FALSE(cache.SetVolumes(SoundSide::Output, kSink, {kNorm, kNorm}));
        EXPECT_FALSE(cache.SetMute(SoundSide::Input, kSource, true));
        // Read before the scope closes, so the time of the cache's end does not count as time of
        // the calls.
        calls = std::chrono::steady_clock::now() - callsStart;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    const auto ms = [](std::chrono::steady_clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    // Far above what answers from memory need, yet far below the server's deadline, so a busy
    // machine passes and a call that waits for the server does not.
    EXPECT_LT(calls, 100ms) << ms(calls) << " ms";
    // 200 ms of the test's own wait, then the end: far from the server's 5 s.
    EXPECT_LT(took, 2s) << ms(took) << " ms";
    std::printf("cache on a silent server: four calls %lld us, from start to end %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(calls).count()),
                static_cast<long long>(ms(took)));
}
