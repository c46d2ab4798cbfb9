// A sound server the window's thread may call without ever waiting on the real one: a thread of
// its own owns the real server (with its one connection) and reads its state again and again;
// reads are answered from the last state read, and writes change that state at once and are
// handed to the thread, which carries them out in order and reads the state again. A server
// that is slow or gone delays only that thread; every wait of it is bounded by the real
// server's own deadlines, and the thread is joined, outside any lock, when this ends.
//
// The contract of ISoundServer holds with one difference: what another program changes on the
// server shows once the thread has read the state again (at least every refresh interval).
// Until the first state is read, and while the last reading failed, every call answers false.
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
    std::thread m_thread;
};

} // namespace platform
