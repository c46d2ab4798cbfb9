// A sound server behind a gate, for the tests of what waits on a server and what does not: while
// the gate is closed, every call waits in it (as on a server that stopped answering) until the
// gate opens. Header only: its users link the platform's audio library themselves.
#pragma once

#include "platform/audio/ISoundServer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace kes_test {

class GatedSoundServer final : public platform::ISoundServer
{
public:
    // What a wait of the test for the gate is bounded by: long enough for any machine, and a test
    // that reaches it has failed already.
    static constexpr std::chrono::seconds kLimit{60};

    explicit GatedSoundServer(platform::ISoundServer& server, bool open = true) : m_server(server), m_open(open) {}

    void Close()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_open = false;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Waits until a call waits in the closed gate; false after the limit.
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kLimit, [&] { return m_held > 0; });
    }
    int Held()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_held;
    }

    bool ListDevices(platform::SoundSide side, std::vector<platform::SoundDevice>& devices) override
    {
        Pass();
        return m_server.ListDevices(side, devices);
    }
    bool DefaultDeviceName(platform::SoundSide side, std::string& name) override
    {
        Pass();
        return m_server.DefaultDeviceName(side, name);
    }
    bool GetDevice(platform::SoundSide side, const std::string& name, platform::SoundDevice& device) override
    {
        Pass();
        return m_server.GetDevice(side, name, device);
    }
    bool SetVolumes(platform::SoundSide side, const std::string& name, const std::vector<uint32_t>& volumes) override
    {
        Pass();
        return m_server.SetVolumes(side, name, volumes);
    }
    bool SetMute(platform::SoundSide side, const std::string& name, bool muted) override
    {
        Pass();
        return m_server.SetMute(side, name, muted);
    }

private:
    // A held call goes on once the gate opens, or after the limit: a test that waited so long
    // has failed already, and must still end.
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_held;
        m_changed.notify_all();
        m_changed.wait_for(lock, kLimit, [&] { return m_open; });
        --m_held;
    }

    platform::ISoundServer& m_server;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open;
    int m_held = 0;
};

} // namespace kes_test
