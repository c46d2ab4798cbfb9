// One connection on a private main loop, kept from call to call and made again once the server
// went away (the connection then reports a bad state): connecting afresh for every call cost a
// round of connection set-up each time. Calls are taken one at a time. Every wait has a deadline,
// so a server that stops answering fails the call instead of hanging the caller.
#include "platform/audio/ISoundServer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

namespace {

constexpr auto kCallTimeout = std::chrono::seconds(5);

class PulseConnection
{
public:
    PulseConnection() : m_loop(pa_mainloop_new())
    {
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "kestrune-volume");
        if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        bool failed = false;
        m_ready = RunUntil([&] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            failed = !PA_CONTEXT_IS_GOOD(state);
            return state == PA_CONTEXT_READY || failed;
        }) && !failed;
    }

    ~PulseConnection()
    {
        if (m_context)
        {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool Ready() const { return m_ready; }
    // Still connected: false once the server closed the connection or failed it. What the
    // server sent since the last call (its close, say) is taken in first, without waiting.
    bool Good()
    {
        if (!m_ready)
            return false;
        for (int round = 0; round < 64 && pa_mainloop_iterate(m_loop, 0, nullptr) > 0; ++round)
        {
        }
        return PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
    }
    pa_context* Context() const { return m_context; }

    // Runs the loop until the operation is done; false when it failed or took too long.
    bool Wait(pa_operation* operation, const bool& done)
    {
        if (!operation)
            return false;
        const bool finished = RunUntil([&] {
            return done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING ||
                   !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
        });
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return finished && done;
    }

private:
    bool RunUntil(const std::function<bool()>& finished)
    {
        const auto deadline = std::chrono::steady_clock::now() + kCallTimeout;
        while (!finished())
        {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            if (pa_mainloop_prepare(m_loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(m_loop) < 0 ||
                pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
};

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
        if (!pulse->Wait(op, state.done))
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
        if (!pulse->Wait(pa_context_get_server_info(pulse->Context(), OnServerInfo, &state), state.done))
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
        return pulse->Wait(op, done);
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
        return pulse->Wait(op, done);
    }

private:
    // The connection, made again when there is none or the last one went bad; null when the
    // server cannot be reached now.
    PulseConnection* Connection()
    {
        if (!m_connection || !m_connection->Good())
            m_connection = std::make_unique<PulseConnection>();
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
        if (!pulse->Wait(op, state.done) || found.size() != 1)
            return false;
        device = std::move(found.front());
        return true;
    }

    std::mutex m_mutex; // one call at a time on the connection
    std::unique_ptr<PulseConnection> m_connection;
};

} // namespace

std::unique_ptr<ISoundServer> CreatePulseSoundServer()
{
    return std::make_unique<PulseSoundServer>();
}

} // namespace platform
