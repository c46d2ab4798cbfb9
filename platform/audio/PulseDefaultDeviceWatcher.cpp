// The default-device watcher on a plain PulseAudio main loop that a thread of the watcher's own
// iterates: callbacks of a plain loop run on that thread with no lock held, so the owner's
// callback is never called under one. The connection and the first reading of the defaults run
// on the starting thread before that thread exists; afterwards only the watcher's thread touches
// the loop, until the destructor has woken and joined it.
#include "platform/audio/DefaultDeviceWatcher.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

namespace {

constexpr pa_usec_t kConnectTimeoutUs = 5'000'000;

class PulseDefaultDeviceWatcher final : public IDefaultDeviceWatcher
{
public:
    explicit PulseDefaultDeviceWatcher(Callback onChange) : m_onChange(std::move(onChange)) {}

    ~PulseDefaultDeviceWatcher() override
    {
        if (m_thread.joinable())
        {
            m_stop.store(true);
            pa_mainloop_wakeup(m_loop);
            m_thread.join();
        }
        if (m_context)
        {
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    PulseDefaultDeviceWatcher(const PulseDefaultDeviceWatcher&) = delete;
    PulseDefaultDeviceWatcher& operator=(const PulseDefaultDeviceWatcher&) = delete;

    // Empty once the watcher runs, else why not.
    std::string Start()
    {
        m_loop = pa_mainloop_new();
        if (!m_loop)
            return "no PulseAudio main loop";
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "kestrune-default-devices");
        if (!m_context)
            return "no PulseAudio context";
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return std::string("no sound server: ") + pa_strerror(pa_context_errno(m_context));
        const pa_usec_t deadline = pa_rtclock_now() + kConnectTimeoutUs;
        auto ready = [this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        };
        if (!IterateUntil(ready, deadline))
            return "the sound server did not answer in time";
        if (pa_context_get_state(m_context) != PA_CONTEXT_READY)
            return std::string("no sound server: ") + pa_strerror(pa_context_errno(m_context));
        // The defaults as they are now: only later changes are reported.
        bool read = false;
        m_firstReading = &read;
        pa_operation_unref(pa_context_get_server_info(m_context, &PulseDefaultDeviceWatcher::OnServerInfo, this));
        if (!IterateUntil([&read] { return read; }, deadline))
            return "the sound server did not describe itself in time";
        m_firstReading = nullptr;
        pa_context_set_subscribe_callback(m_context, &PulseDefaultDeviceWatcher::OnEvent, this);
        pa_operation* subscribed = pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr);
        if (!subscribed)
            return std::string("cannot follow the sound server: ") + pa_strerror(pa_context_errno(m_context));
        pa_operation_unref(subscribed);
        m_thread = std::thread([this] { Run(); });
        return {};
    }

private:
    template <typename Done>
    bool IterateUntil(Done done, pa_usec_t deadline)
    {
        while (!done())
        {
            if (pa_rtclock_now() >= deadline)
                return false;
            // Blocks at most until the next event; a quiet server is noticed at the deadline
            // through the short poll below.
            pa_mainloop_prepare(m_loop, 100'000);
            if (pa_mainloop_poll(m_loop) < 0 || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    void Run()
    {
        int result = 0;
        while (!m_stop.load())
            if (pa_mainloop_iterate(m_loop, 1, &result) < 0)
                break;
    }

    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* user)
    {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER)
            return;
        if (pa_operation* op = pa_context_get_server_info(context, &PulseDefaultDeviceWatcher::OnServerInfo, user))
            pa_operation_unref(op);
    }

    static void OnServerInfo(pa_context*, const pa_server_info* info, void* user)
    {
        auto* self = static_cast<PulseDefaultDeviceWatcher*>(user);
        if (!info)
            return;
        const std::string sink = info->default_sink_name ? info->default_sink_name : "";
        const std::string source = info->default_source_name ? info->default_source_name : "";
        if (self->m_firstReading)
        {
            self->m_sink = sink;
            self->m_source = source;
            *self->m_firstReading = true;
            return;
        }
        // A server change that left both defaults alone (a sample rate, a cookie) is no news.
        const bool sinkChanged = sink != self->m_sink;
        const bool sourceChanged = source != self->m_source;
        self->m_sink = sink;
        self->m_source = source;
        if (sinkChanged)
            self->m_onChange(SoundSide::Output);
        if (sourceChanged)
            self->m_onChange(SoundSide::Input);
    }

    Callback m_onChange;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Touched by one thread at a time: the starting thread, then the watcher's.
    bool* m_firstReading = nullptr;
    std::string m_sink;
    std::string m_source;
};

std::mutex& FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

DefaultDeviceWatcherFactory& Factory()
{
    static DefaultDeviceWatcherFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<IDefaultDeviceWatcher> StartPulseDefaultDeviceWatcher(IDefaultDeviceWatcher::Callback onChange,
                                                                       std::string* problem)
{
    if (!onChange)
    {
        if (problem)
            *problem = "no receiver for the changes";
        return nullptr;
    }
    auto watcher = std::make_unique<PulseDefaultDeviceWatcher>(std::move(onChange));
    std::string why = watcher->Start();
    if (!why.empty())
    {
        if (problem)
            *problem = std::move(why);
        return nullptr;
    }
    return watcher;
}

std::unique_ptr<IDefaultDeviceWatcher> StartDefaultDeviceWatcher(IDefaultDeviceWatcher::Callback onChange)
{
    DefaultDeviceWatcherFactory factory;
    {
        std::lock_guard lock(FactoryMutex());
        factory = Factory();
    }
    if (factory)
        return factory(std::move(onChange));
    return StartPulseDefaultDeviceWatcher(std::move(onChange));
}

void SetDefaultDeviceWatcherFactory(DefaultDeviceWatcherFactory factory)
{
    std::lock_guard lock(FactoryMutex());
    Factory() = std::move(factory);
}

} // namespace platform
