// A sound server the window's thread may call without ever waiting on the real one: a thread of
// its own owns the real server (with its one connection) and reads its state whenever the server
// reports a change, and at least every refresh interval; reads are answered from the last state
// read, and writes change that state at once and are handed to the thread, which carries them
// out in order and reads the state again. A server that is slow or gone delays only that
// thread; every wait of it is bounded by the real server's own deadlines, and at the end the
// real server's call under way is aborted and the thread joined, outside any lock.
//
// The contract of ISoundServer holds with two differences: what another program changes on the
// server shows once the thread has read the state again, and a write answers true once it was
// handed over, before the server has taken it. Until the first reading has ended StateKnown is
// false; until a reading answered, and while the last one failed, every call answers false.
#pragma once

#include "platform/audio/ISoundServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class CachedSoundServer final : public ISoundServer
{
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{1000};

    explicit CachedSoundServer(std::unique_ptr<ISoundServer> server,
                               std::chrono::milliseconds refreshInterval = kRefreshInterval);
    ~CachedSoundServer() override;
    CachedSoundServer(const CachedSoundServer&) = delete;
    CachedSoundServer& operator=(const CachedSoundServer&) = delete;

    bool ListDevices(SoundSide side, std::vector<SoundDevice>& devices) override;
    bool DefaultDeviceName(SoundSide side, std::string& name) override;
    bool GetDevice(SoundSide side, const std::string& name, SoundDevice& device) override;
    bool SetVolumes(SoundSide side, const std::string& name, const std::vector<uint32_t>& volumes) override;
    bool SetMute(SoundSide side, const std::string& name, bool muted) override;
    bool StateKnown() override;

    // Asks for a reading of the server's state and waits, at most `limit`, until one that began
    // after this call and after every write handed over before it has ended; false when none
    // ended in time. For tests and for callers that must see another program's change.
    bool WaitForFreshState(std::chrono::milliseconds limit);

private:
    // A write waiting for the thread. A later write of the same kind to the same device
    // replaces one not yet carried out, so a dragged slider queues one write, not hundreds.
    struct Write
    {
        SoundSide side;
        std::string name;
        bool mute = false; // else volumes
        std::vector<uint32_t> volumes;
        bool muted = false;
    };
    struct State
    {
        bool answered = false;
        std::map<SoundSide, std::vector<SoundDevice>> devices;
        std::map<SoundSide, std::string> defaults;
    };

    void Run();
    // Reads the whole state from the real server (the thread's only, no lock held).
    State Read();
    static void Apply(State& state, const Write& write);
    // The device in the state, or null.
    static SoundDevice* Find(State& state, SoundSide side, const std::string& name);
    void Hand(Write write);
    // Ends the thread's wait for the server's change reports (the lock not held).
    void WakeThread();

    const std::unique_ptr<ISoundServer> m_server; // the thread's only
    const std::chrono::milliseconds m_interval;
    std::mutex m_mutex;
    std::condition_variable m_wake;    // the thread: a write, a reading asked for, or the end
    std::condition_variable m_readEnd; // waiting callers: a reading ended
    State m_state;
    std::deque<Write> m_writes;
    uint64_t m_readsAsked = 0;  // readings asked for by WaitForFreshState
    uint64_t m_readsBegun = 0;  // readings begun, each after the writes handed over before it
    uint64_t m_readsEnded = 0;
    bool m_stop = false;
    // Cleared once the real server answers that it makes no change reports; the thread then
    // waits on m_wake alone. The thread's only.
    bool m_changeReports = true;
    std::thread m_thread;
};

// The desktop's sound server (CreatePulseSoundServer) behind one cache for the whole program:
// every user of the system volumes shares its one connection and its one thread. Made at the
// first call; ends when the last holder lets it go.
std::shared_ptr<CachedSoundServer> SharedDesktopSoundServer();

} // namespace platform
