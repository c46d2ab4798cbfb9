// One connection on a main loop of the server's own, kept from call to call and made again once
// the server went away (the connection then reports a bad state): connecting afresh for every
// call cost a round of connection set-up each time. Calls are taken one at a time, each on the
// caller's thread. Every wait has a deadline, and Wake and Abort reach the loop from any thread
// through its wake-up, so a server that stops answering fails the call instead of hanging the
// caller, and the owner's end never waits for it.
#include "platform/audio/ISoundServer.h"
#include "platform/audio/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {

namespace {

constexpr auto kCallTimeout = std::chrono::seconds(5);

int AlsaCard(pa_proplist* properties)
{
    const char* card = properties ? pa_proplist_gets(properties, "alsa.card") : nullptr;
    if (!card || !*card)
        return -1;
    char* end = nullptr;
    const long value = std::strtol(card, &end, 10);
    return (*end == '\0' && value >= 0 && value < 1000) ? static_cast<int>(value) : -1;
}

SoundDevice FromVolume(const char* name, pa_proplist* properties, const pa_cvolume& volume, int muted, bool monitor)
{
    SoundDevice device;
    device.name = name ? name : "";
    device.alsaCard = AlsaCard(properties);
    device.monitor = monitor;
    device.muted = muted != 0;
    for (uint8_t c = 0; c < volume.channels && c < PA_CHANNELS_MAX; ++c)
        device.volumes.push_back(volume.values[c]);
    return device;
}

struct ListState
{
    std::vector<SoundDevice>* devices;
    bool done = false;
};

void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user)
{
    auto* state = static_cast<ListState*>(user);
    if (eol)
    {
        state->done = eol > 0;
        return;
    }
    state->devices->push_back(FromVolume(info->name, info->proplist, info->volume, info->mute, false));
}

void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* user)
{
    auto* state = static_cast<ListState*>(user);
    if (eol)
    {
        state->done = eol > 0;
        return;
    }
    state->devices->push_back(FromVolume(info->name, info->proplist, info->volume, info->mute,
                                         info->monitor_of_sink != PA_INVALID_INDEX));
}

struct ServerState
{
    SoundSide side;
    std::string* name;
    bool done = false;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* user)
{
    auto* state = static_cast<ServerState*>(user);
    const char* name = info ? (state->side == SoundSide::Output ? info->default_sink_name : info->default_source_name)
                            : nullptr;
    if (name && *name)
    {
        *state->name = name;
        state->done = true;
    }
}

void OnSuccess(pa_context*, int success, void* user)
{
    *static_cast<bool*>(user) = success != 0;
}

class PulseSoundServer final : public ISoundServer
{
public:
    PulseSoundServer() : m_loop(pa_mainloop_new()) {}

    ~PulseSoundServer() override
    {
        m_connection.reset();
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    PulseSoundServer(const PulseSoundServer&) = delete;
    PulseSoundServer& operator=(const PulseSoundServer&) = delete;

    bool ListDevices(SoundSide side, std::vector<SoundDevice>& devices) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        PulseConnection* pulse = Connection();
        if (!pulse)
            return false;
        std::vector<SoundDevice> found;
        ListState state{&found};
        pa_operation* op = side == SoundSide::Output
                               ? pa_context_get_sink_info_list(pulse->Context(), OnSinkInfo, &state)
                               : pa_context_get_source_info_list(pulse->Context(), OnSourceInfo, &state);
        if (!pulse->Wait(op, state.done, kCallTimeout))
            return false;
        devices = std::move(found);
        return true;
    }

    bool DefaultDeviceName(SoundSide side, std::string& name) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        PulseConnection* pulse = Connection();
        if (!pulse)
            return false;
        std::string found;
        ServerState state{side, &found};
        if (!pulse->Wait(pa_context_get_server_info(pulse->Context(), OnServerInfo, &state), state.done, kCallTimeout))
            return false;
        name = found;
        return true;
    }

    bool GetDevice(SoundSide side, const std::string& name, SoundDevice& device) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return GetDeviceLocked(side, name, device);
    }

    bool SetVolumes(SoundSide side, const std::string& name, const std::vector<uint32_t>& volumes) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The server would take one volume for all channels; the contract is one per channel.
        SoundDevice device;
        if (volumes.empty() || volumes.size() > PA_CHANNELS_MAX || !GetDeviceLocked(side, name, device) ||
            device.volumes.size() != volumes.size())
            return false;
        PulseConnection* pulse = Connection();
        if (!pulse)
            return false;
        pa_cvolume volume{};
        volume.channels = static_cast<uint8_t>(volumes.size());
        for (size_t c = 0; c < volumes.size(); ++c)
            volume.values[c] = std::min<uint32_t>(volumes[c], PA_VOLUME_MAX);
        bool done = false;
        pa_operation* op =
            side == SoundSide::Output
                ? pa_context_set_sink_volume_by_name(pulse->Context(), name.c_str(), &volume, OnSuccess, &done)
                : pa_context_set_source_volume_by_name(pulse->Context(), name.c_str(), &volume, OnSuccess, &done);
        return pulse->Wait(op, done, kCallTimeout);
    }

    bool SetMute(SoundSide side, const std::string& name, bool muted) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        PulseConnection* pulse = Connection();
        if (!pulse)
            return false;
        bool done = false;
        pa_operation* op =
            side == SoundSide::Output
                ? pa_context_set_sink_mute_by_name(pulse->Context(), name.c_str(), muted, OnSuccess, &done)
                : pa_context_set_source_mute_by_name(pulse->Context(), name.c_str(), muted, OnSuccess, &done);
        return pulse->Wait(op, done, kCallTimeout);
    }

    ServerChange WaitForChange(std::chrono::milliseconds limit) override
    {
        if (!m_loop)
            return ServerChange::NotReported; // nothing to wait on: the caller keeps its own time
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto deadline = PulseClock::now() + limit;
        // A connection that went bad is news (the server went away); so is one made anew, as
        // the server may have changed while there was none. A server that cannot be reached is
        // asked again at the next call, not in a loop here.
        const bool hadConnection = m_connection != nullptr;
        const bool wasGood = hadConnection && m_connection->Good();
        PulseConnection* pulse = wasGood ? m_connection.get() : Connection();
        if ((hadConnection && !wasGood) || (!wasGood && pulse))
            return ServerChange::Reported;
        bool woken = false;
        const auto finished = [&] {
            woken = m_woken.exchange(false);
            return woken;
        };
        if (!pulse)
        {
            RunPulseLoop(m_loop, deadline, finished, m_aborted);
            return ServerChange::None;
        }
        bool reported = false;
        pulse->RunUntil(deadline, [&] { return (reported = pulse->TakeChange()) || finished(); });
        return reported || !pulse->Good() ? ServerChange::Reported : ServerChange::None;
    }

    void Wake() override
    {
        m_woken.store(true);
        if (m_loop)
            pa_mainloop_wakeup(m_loop);
    }

    void Abort() override
    {
        m_aborted.store(true);
        if (m_loop)
            pa_mainloop_wakeup(m_loop);
    }

private:
    // The connection, made again when there is none or the last one went bad; null when the
    // server cannot be reached now.
    PulseConnection* Connection()
    {
        if (!m_connection || !m_connection->Good())
            m_connection = std::make_unique<PulseConnection>(m_loop, m_aborted, kCallTimeout);
        if (!m_connection->Ready())
        {
            m_connection.reset();
            return nullptr;
        }
        return m_connection.get();
    }

    bool GetDeviceLocked(SoundSide side, const std::string& name, SoundDevice& device)
    {
        PulseConnection* pulse = Connection();
        if (!pulse)
            return false;
        std::vector<SoundDevice> found;
        ListState state{&found};
        pa_operation* op =
            side == SoundSide::Output
                ? pa_context_get_sink_info_by_name(pulse->Context(), name.c_str(), OnSinkInfo, &state)
                : pa_context_get_source_info_by_name(pulse->Context(), name.c_str(), OnSourceInfo, &state);
        if (!pulse->Wait(op, state.done, kCallTimeout) || found.size() != 1)
            return false;
        device = std::move(found.front());
        return true;
    }

    // Lives as long as the server: Wake and Abort reach it from other threads.
    pa_mainloop* const m_loop;
    std::atomic<bool> m_woken{false};
    std::atomic<bool> m_aborted{false};
    std::mutex m_mutex; // one call at a time on the loop and the connection
    std::unique_ptr<PulseConnection> m_connection;
};

} // namespace

std::unique_ptr<ISoundServer> CreatePulseSoundServer()
{
    return std::make_unique<PulseSoundServer>();
}

} // namespace platform
