// Record and playback streams on a threaded PulseAudio main loop: its thread runs the stream
// and calls the owner's callback with the loop's lock held, so the destructor (which takes that
// lock to end the stream) knows no call is running once it has it. "@DEFAULT_MONITOR@" lets the
// server resolve the default sink's monitor itself, so a default changed between a lookup and
// the connect cannot give us another sink's sound.
#include "platform/audio/SoundStreams.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace platform {

namespace {

constexpr pa_usec_t kOpenTimeoutUs = 5'000'000;
constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";
// Far more than any sound server sends at once; a block size beyond it is refused.
constexpr uint32_t kMaxBlockBytes = 1u << 20;
constexpr uint32_t kAnyAttribute = static_cast<uint32_t>(-1);

class PulseStream
{
public:
    explicit PulseStream(uint32_t blockBytes) : m_block(blockBytes) {}

    virtual ~PulseStream() { Close(); }

    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Ends the stream; once it returns no callback runs and none can follow. Each kind of
    // stream calls it from its own destructor, before the members its callbacks use go.
    void Close()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        if (m_stream)
        {
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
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
        m_loop = nullptr;
        m_stream = nullptr;
        m_context = nullptr;
    }

    // Empty when the stream runs, else why not.
    std::string Open(const pa_sample_spec& spec, const char* name)
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0)
            return "no PulseAudio main loop";
        pa_threaded_mainloop_lock(m_loop);
        std::string problem = Connect(spec, name);
        if (problem.empty())
            m_index = pa_stream_get_index(m_stream);
        pa_threaded_mainloop_unlock(m_loop);
        return problem;
    }

protected:
    // With the loop's lock held: sets the callbacks and connects the stream; negative on failure.
    virtual int ConnectStream(pa_stream* stream, const pa_sample_spec& spec) = 0;
    virtual const char* Doing() const = 0;

    std::vector<uint8_t> m_block;
    uint32_t m_index = PA_INVALID_INDEX; // set once, before any reader

private:
    // With the loop's lock held.
    std::string Connect(const pa_sample_spec& spec, const char* name)
    {
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "kestrune");
        if (!m_context)
            return "no PulseAudio context";
        pa_context_set_state_callback(m_context, &PulseStream::OnStateChange, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return std::string("no sound server: ") + pa_strerror(pa_context_errno(m_context));
        // Every wait below ends at this deadline: a server that stops answering fails the start
        // instead of hanging the caller.
        pa_time_event* deadline =
            pa_context_rttime_new(m_context, pa_rtclock_now() + kOpenTimeoutUs, &PulseStream::OnDeadline, this);
        std::string problem = WaitUntil([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (problem.empty() && pa_context_get_state(m_context) != PA_CONTEXT_READY)
            problem = std::string("no sound server: ") + pa_strerror(pa_context_errno(m_context));
        if (problem.empty())
            problem = MakeStream(spec, name);
        if (deadline)
            pa_threaded_mainloop_get_api(m_loop)->time_free(deadline);
        return problem;
    }

    std::string MakeStream(const pa_sample_spec& spec, const char* name)
    {
        m_stream = pa_stream_new(m_context, name, &spec, nullptr);
        if (!m_stream)
            return std::string("no stream: ") + pa_strerror(pa_context_errno(m_context));
        pa_stream_set_state_callback(m_stream, &PulseStream::OnStreamState, this);
        if (ConnectStream(m_stream, spec) < 0)
            return std::string("cannot ") + Doing() + ": " + pa_strerror(pa_context_errno(m_context));
        std::string problem = WaitUntil([this] {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (problem.empty() && pa_stream_get_state(m_stream) != PA_STREAM_READY)
            problem = std::string("cannot ") + Doing() + ": " + pa_strerror(pa_context_errno(m_context));
        return problem;
    }

    template <typename Done>
    std::string WaitUntil(Done done)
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
        pa_threaded_mainloop_signal(static_cast<PulseStream*>(user)->m_loop, 0);
    }

    static void OnStreamState(pa_stream*, void* user)
    {
        pa_threaded_mainloop_signal(static_cast<PulseStream*>(user)->m_loop, 0);
    }

    static void OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user)
    {
        auto* self = static_cast<PulseStream*>(user);
        self->m_timedOut = true;
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    bool m_timedOut = false; // under the loop's lock
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
};

class PulseCapture final : public PulseStream, public ISoundCapture
{
public:
    PulseCapture(std::string device, uint32_t blockBytes, BlockCallback onBlock)
        : PulseStream(blockBytes), m_device(std::move(device)), m_onBlock(std::move(onBlock))
    {
    }

    ~PulseCapture() override { Close(); }

private:
    int ConnectStream(pa_stream* stream, const pa_sample_spec&) override
    {
        pa_stream_set_read_callback(stream, &PulseCapture::OnRead, this);
        pa_buffer_attr attr{};
        attr.maxlength = kAnyAttribute;
        attr.tlength = kAnyAttribute;
        attr.prebuf = kAnyAttribute;
        attr.minreq = kAnyAttribute;
        // One block per fragment keeps the latency at about one block.
        attr.fragsize = static_cast<uint32_t>(m_block.size());
        return pa_stream_connect_record(stream, m_device.empty() ? nullptr : m_device.c_str(), &attr,
                                        PA_STREAM_ADJUST_LATENCY);
    }

    const char* Doing() const override { return "record the device"; }

    static void OnRead(pa_stream* stream, size_t, void* user)
    {
        auto* self = static_cast<PulseCapture*>(user);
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
            const size_t n = std::min(length, room);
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

    const std::string m_device;
    BlockCallback m_onBlock;
    size_t m_fill = 0;
};

class PulsePlayback final : public PulseStream, public ISoundPlayback
{
public:
    PulsePlayback(std::string device, uint32_t blockBytes, FillCallback fill)
        : PulseStream(blockBytes), m_device(std::move(device)), m_fill(std::move(fill))
    {
    }

    ~PulsePlayback() override { Close(); }

    uint64_t Underflows() const override { return m_underflows.load(); }
    uint32_t ServerIndex() const override { return m_index; }
    uint32_t TargetMs() const override { return m_targetMs.load(); }

private:
    int ConnectStream(pa_stream* stream, const pa_sample_spec& spec) override
    {
        pa_stream_set_write_callback(stream, &PulsePlayback::OnWrite, this);
        pa_stream_set_underflow_callback(stream, &PulsePlayback::OnUnderflow, this);
        const auto block = static_cast<uint32_t>(m_block.size());
        m_bytesPerMs = std::max<uint32_t>(1, static_cast<uint32_t>(pa_usec_to_bytes(1000, &spec)));
        m_longest = WholeBlocks(kPlaybackLongestTargetMs * m_bytesPerMs);
        m_attr.maxlength = kAnyAttribute;
        m_attr.minreq = block;
        m_attr.fragsize = kAnyAttribute;
        SetTarget(WholeBlocks(kPlaybackTargetMs * m_bytesPerMs));
        return pa_stream_connect_playback(stream, m_device.empty() ? nullptr : m_device.c_str(), &m_attr,
                                          PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
    }

    // Whole blocks, at least two: the server asks for one block whenever one has played, and
    // the rest is what a late block may be late by before the device hears a gap.
    uint32_t WholeBlocks(uint32_t bytes) const
    {
        const auto block = static_cast<uint32_t>(m_block.size());
        return std::max(2u, (bytes + block - 1) / block) * block;
    }

    void SetTarget(uint32_t bytes)
    {
        m_attr.tlength = bytes;
        // After a gap, play starts again once all but one block are back: the delay returns to
        // what it was instead of staying one block short of the target.
        m_attr.prebuf = bytes - static_cast<uint32_t>(m_block.size());
        m_targetMs.store(bytes / m_bytesPerMs);
    }

    const char* Doing() const override { return "play into the device"; }

    // However late this comes, it fills what the server asks for, a block at a time: the
    // blocks that were due meanwhile are played late, never the reason for a new stream.
    static void OnWrite(pa_stream* stream, size_t, void* user)
    {
        auto* self = static_cast<PulsePlayback*>(user);
        const size_t block = self->m_block.size();
        for (size_t writable = pa_stream_writable_size(stream);
             writable != static_cast<size_t>(-1) && writable >= block; writable = pa_stream_writable_size(stream))
        {
            self->m_fill(self->m_block.data(), static_cast<uint32_t>(block));
            if (pa_stream_write(stream, self->m_block.data(), block, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
        }
    }

    static void OnUnderflow(pa_stream* stream, void* user)
    {
        auto* self = static_cast<PulsePlayback*>(user);
        const auto block = static_cast<uint32_t>(self->m_block.size());
        if (self->m_attr.tlength < self->m_longest)
        {
            self->SetTarget(std::min(self->m_longest, self->m_attr.tlength + 2 * block));
            if (pa_operation* asked = pa_stream_set_buffer_attr(stream, &self->m_attr, nullptr, nullptr))
                pa_operation_unref(asked);
        }
        // Counted last: whoever sees the count sees the larger target with it.
        self->m_underflows.fetch_add(1);
    }

    const std::string m_device;
    FillCallback m_fill;
    std::atomic<uint64_t> m_underflows{0};
    std::atomic<uint32_t> m_targetMs{0};
    // Under the loop's lock, once connected.
    pa_buffer_attr m_attr{};
    uint32_t m_bytesPerMs = 1;
    uint32_t m_longest = 0;
};

// Checks what every stream needs: a format the server takes and whole samples per block.
std::string CheckShape(const PcmFormat& format, uint32_t blockBytes, bool haveCallback, pa_sample_spec& spec)
{
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = format.sampleRate;
    spec.channels = format.channels;
    if (!pa_sample_spec_valid(&spec))
        return "the sound server takes no such format";
    const size_t frameBytes = pa_frame_size(&spec);
    if (blockBytes == 0 || blockBytes > kMaxBlockBytes || blockBytes % frameBytes != 0)
        return "the block is no whole number of samples";
    if (!haveCallback)
        return "no receiver for the blocks";
    return {};
}

template <typename Interface, typename Stream, typename Callback>
std::unique_ptr<Interface> Start(const std::string& device, const PcmFormat& format, uint32_t blockBytes,
                                 Callback callback, const char* name, std::string* problem)
{
    pa_sample_spec spec{};
    std::string why = CheckShape(format, blockBytes, static_cast<bool>(callback), spec);
    std::unique_ptr<Stream> stream;
    if (why.empty())
    {
        stream = std::make_unique<Stream>(device, blockBytes, std::move(callback));
        why = stream->Open(spec, name);
    }
    if (why.empty())
        return stream;
    if (problem)
        *problem = std::move(why);
    return nullptr;
}

} // namespace

std::unique_ptr<ISoundPlayback> StartPulsePlayback(const std::string& device, const PcmFormat& format,
                                                   uint32_t blockBytes, ISoundPlayback::FillCallback fill,
                                                   std::string* problem)
{
    return Start<ISoundPlayback, PulsePlayback>(device, format, blockBytes, std::move(fill), "playback", problem);
}

std::unique_ptr<ISoundCapture> StartPulseCapture(const std::string& device, const PcmFormat& format,
                                                 uint32_t blockBytes, ISoundCapture::BlockCallback onBlock,
                                                 std::string* problem)
{
    return Start<ISoundCapture, PulseCapture>(device, format, blockBytes, std::move(onBlock), "capture", problem);
}

std::unique_ptr<ISoundCapture> StartSinkMonitorCapture(const PcmFormat& format, uint32_t blockBytes,
                                                       ISoundCapture::BlockCallback onBlock, std::string* problem)
{
    return Start<ISoundCapture, PulseCapture>(kDefaultMonitor, format, blockBytes, std::move(onBlock),
                                              "shared sound", problem);
}

} // namespace platform
