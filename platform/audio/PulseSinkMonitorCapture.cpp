// The monitor capture on a threaded PulseAudio main loop: its thread runs the record stream
// and calls the owner's callback, with the loop's lock held, so the destructor (which takes
// that lock to end the stream) knows no call is running once it has it. "@DEFAULT_MONITOR@"
// lets the server resolve the default sink's monitor itself, so a default changed between a
// lookup and the connect cannot give us another sink's sound.
#include "platform/audio/SinkMonitorCapture.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <vector>

namespace platform
{

namespace
{

constexpr pa_usec_t kOpenTimeoutUs = 5'000'000;
constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";
// Far more than any sound server sends at once; a block size beyond it is refused.
constexpr uint32_t kMaxBlockBytes = 1u << 20;

class PulseSinkMonitorCapture final : public ISoundCapture
{
public:
    PulseSinkMonitorCapture(uint32_t blockBytes, BlockCallback onBlock)
        : m_onBlock(std::move(onBlock)), m_block(blockBytes)
    {
    }

    ~PulseSinkMonitorCapture() override
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        if (m_stream)
        {
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context)
        {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    PulseSinkMonitorCapture(const PulseSinkMonitorCapture&) = delete;
    PulseSinkMonitorCapture& operator=(const PulseSinkMonitorCapture&) = delete;

    // Empty when the stream records, else why not.
    std::string Open(const pa_sample_spec& spec)
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0)
            return "no PulseAudio main loop";
        pa_threaded_mainloop_lock(m_loop);
        std::string problem = Connect(spec);
        pa_threaded_mainloop_unlock(m_loop);
        return problem;
    }

private:
    // With the loop's lock held.
    std::string Connect(const pa_sample_spec& spec)
    {
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "kestrune-share-sound");
        if (!m_context)
            return "no PulseAudio context";
        pa_context_set_state_callback(m_context, &PulseSinkMonitorCapture::OnStateChange, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return std::string("no sound server: ") + pa_strerror(pa_context_errno(m_context));
        // Every wait below ends at this deadline: a server that stops answering fails the start
        // instead of hanging the caller.
        pa_time_event* deadline =
            pa_context_rttime_new(m_context, pa_rtclock_now() + kOpenTimeoutUs,
                                  &PulseSinkMonitorCapture::OnDeadline, this);
        std::string problem = WaitUntil(
            [this]
            {
                const pa_context_state_t state = pa_context_get_state(m_context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            });
        if (problem.empty() && pa_context_get_state(m_context) != PA_CONTEXT_READY)
            problem = std::string("no sound server: ") + pa_strerror(pa_context_errno(m_context));
        if (problem.empty())
            problem = ConnectStream(spec);
        if (deadline)
            pa_threaded_mainloop_get_api(m_loop)->time_free(deadline);
        return problem;
    }

    std::string ConnectStream(const pa_sample_spec& spec)
    {
        m_stream = pa_stream_new(m_context, "shared sound", &spec, nullptr);
        if (!m_stream)
            return std::string("no record stream: ") + pa_strerror(pa_context_errno(m_context));
        pa_stream_set_state_callback(m_stream, &PulseSinkMonitorCapture::OnStreamState, this);
        pa_stream_set_read_callback(m_stream, &PulseSinkMonitorCapture::OnRead, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        // One block per fragment keeps the latency at about one block.
        attr.fragsize = static_cast<uint32_t>(m_block.size());
        if (pa_stream_connect_record(m_stream, kDefaultMonitor, &attr, PA_STREAM_ADJUST_LATENCY) <
            0)
            return std::string("cannot record the default sink's monitor: ") +
                   pa_strerror(pa_context_errno(m_context));
        std::string problem = WaitUntil(
            [this]
            {
                const pa_stream_state_t state = pa_stream_get_state(m_stream);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            });
        if (problem.empty() && pa_stream_get_state(m_stream) != PA_STREAM_READY)
            problem = std::string("cannot record the default sink's monitor: ") +
                      pa_strerror(pa_context_errno(m_context));
        return problem;
    }

    template <typename Done> std::string WaitUntil(Done done)
    {
        while (!done())
        {
            if (m_timedOut)
                return "the sound server did not answer in time";
            pa_threaded_mainloop_wait(m_loop);
        }
        return {};
    }

    static void OnStateChange(pa_context*, void* user)
    {
        pa_threaded_mainloop_signal(static_cast<PulseSinkMonitorCapture*>(user)->m_loop, 0);
    }

    static void OnStreamState(pa_stream*, void* user)
    {
        pa_threaded_mainloop_signal(static_cast<PulseSinkMonitorCapture*>(user)->m_loop, 0);
    }

    static void OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user)
    {
        auto* self = static_cast<PulseSinkMonitorCapture*>(user);
        self->m_timedOut = true;
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void OnRead(pa_stream* stream, size_t, void* user)
    {
        auto* self = static_cast<PulseSinkMonitorCapture*>(user);
        while (pa_stream_readable_size(stream) > 0)
        {
            const void* data = nullptr;
            size_t length = 0;
            if (pa_stream_peek(stream, &data, &length) < 0 || length == 0)
                return;
            // A hole in the stream (no data for a while) is silence of its length.
            self->Take(static_cast<const uint8_t*>(data), length);
            pa_stream_drop(stream);
        }
    }

    // Cuts what the server sends into whole blocks; the rest waits for the next read.
    void Take(const uint8_t* data, size_t length)
    {
        while (length > 0)
        {
            const size_t room = m_block.size() - m_fill;
            const size_t n = length < room ? length : room;
            if (data)
            {
                std::copy(data, data + n, m_block.begin() + static_cast<std::ptrdiff_t>(m_fill));
                data += n;
            }
            else
            {
                std::fill_n(m_block.begin() + static_cast<std::ptrdiff_t>(m_fill), n, uint8_t{0});
            }
            m_fill += n;
            length -= n;
            if (m_fill == m_block.size())
            {
                m_onBlock(m_block.data(), static_cast<uint32_t>(m_block.size()));
                m_fill = 0;
            }
        }
    }

    BlockCallback m_onBlock;
    std::vector<uint8_t> m_block;
    size_t m_fill = 0;
    bool m_timedOut = false; // under the loop's lock
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
};

} // namespace

std::unique_ptr<ISoundCapture> StartSinkMonitorCapture(const PcmFormat& format, uint32_t blockBytes,
                                                       ISoundCapture::BlockCallback onBlock,
                                                       std::string* problem)
{
    auto fail = [problem](std::string why) -> std::unique_ptr<ISoundCapture>
    {
        if (problem)
            *problem = std::move(why);
        return nullptr;
    };
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = format.sampleRate;
    spec.channels = format.channels;
    if (!pa_sample_spec_valid(&spec))
        return fail("the sound server takes no such format");
    const size_t frameBytes = pa_frame_size(&spec);
    if (blockBytes == 0 || blockBytes > kMaxBlockBytes || blockBytes % frameBytes != 0)
        return fail("the block is no whole number of samples");
    if (!onBlock)
        return fail("no receiver for the blocks");
    auto capture = std::make_unique<PulseSinkMonitorCapture>(blockBytes, std::move(onBlock));
    std::string why = capture->Open(spec);
    if (!why.empty())
        return fail(std::move(why));
    return capture;
}

} // namespace platform
