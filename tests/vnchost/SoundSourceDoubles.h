// Stand-ins around the shared sound source: an encoder that keeps every 20 ms of PCM it is given
// (and can be held inside its call, as a slow encoder), a monitor capture that the test feeds,
// and a sink that counts the packets it receives.
#pragma once

#include "vnchost/ShareSoundEncoder.h"
#include "vnchost/VNCHostSoundSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vnchost_test
{

constexpr auto kStateTimeout = std::chrono::seconds(10);
// How the fake media processor logs the source's registration and its end.
inline const std::string kAddSource = "MultiAVMP.AddSource(1,253,ptr,2)";
inline const std::string kRemoveSource = "MultiAVMP.RemoveSource(1,253)";

struct SourceReleaser
{
    void operator()(vnchost::VNCHostSoundSource* source) const { source->Release(); }
};
// The test's reference to a source.
using SourcePtr = std::unique_ptr<vnchost::VNCHostSoundSource, SourceReleaser>;

// What the encoders of one test were given, in order.
class EncoderJournal
{
public:
    // While held, an encoder waits in its call before it records anything.
    void Hold()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_held = true;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    // True once an encoder waits in its call.
    bool WaitUntilHolding()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kStateTimeout, [this] { return m_holding; });
    }
    bool WaitForPackets(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kStateTimeout, [&] { return m_inputs.size() >= count; });
    }
    std::vector<std::vector<int16_t>> Inputs()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_inputs;
    }
    int Made()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_made;
    }

    void Record(const uint8_t* pcm, uint32_t length)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_holding = m_held;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
        m_holding = false;
        std::vector<int16_t> samples(length / 2);
        std::memcpy(samples.data(), pcm, samples.size() * 2);
        m_inputs.push_back(std::move(samples));
        m_changed.notify_all();
    }
    void CountMade()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_made;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_holding = false;
    int m_made = 0;
    std::vector<std::vector<int16_t>> m_inputs;
};

// Each packet is four bytes: its number, counting from 1.
class RecordingEncoder final : public vnchost::IShareSoundEncoder
{
public:
    explicit RecordingEncoder(EncoderJournal& journal) : m_journal(journal) {}
    uint32_t Encode(const uint8_t* pcm, uint32_t length, uint8_t* out, uint32_t capacity) override
    {
        m_journal.Record(pcm, length);
        if (capacity < sizeof(uint32_t))
            return 0;
        ++m_packets;
        std::memcpy(out, &m_packets, sizeof(m_packets));
        return sizeof(m_packets);
    }

private:
    EncoderJournal& m_journal;
    uint32_t m_packets = 0;
};

inline vnchost::ShareSoundEncoderFactory RecordingEncoders(EncoderJournal& journal)
{
    return [&journal](const WaveFormatEx&,
                      IConfigCenter*) -> std::unique_ptr<vnchost::IShareSoundEncoder>
    {
        journal.CountMade();
        return std::make_unique<RecordingEncoder>(journal);
    };
}

class CountingSink final : public IAudioDataSink
{
public:
    int32_t OnAudioData(const void*, uint32_t length, uint64_t userValue) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back({length, userValue});
        return 0;
    }
    struct Call
    {
        uint32_t length;
        uint64_t userValue;
    };
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// The monitor captures a source opened: the one open now, if any, with what it was opened with.
class MonitorLedger
{
public:
    struct Opened
    {
        platform::PcmFormat format;
        uint32_t blockBytes = 0;
    };

    vnchost::SoundSourceParts Parts(vnchost::SoundSourceParts parts)
    {
        parts.monitor = [this](const platform::PcmFormat& format, uint32_t blockBytes,
                               platform::ISoundCapture::BlockCallback onBlock) {
            return std::make_unique<Capture>(*this, Opened{format, blockBytes}, std::move(onBlock));
        };
        return parts;
    }
    int OpenCount()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_open;
    }
    std::vector<Opened> History()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_history;
    }
    // Delivers a block as the capture thread would; false with no capture open.
    bool Deliver(const std::vector<uint8_t>& block)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_current)
            return false;
        m_current->onBlock(block.data(), static_cast<uint32_t>(block.size()));
        return true;
    }

private:
    struct Capture final : platform::ISoundCapture
    {
        Capture(MonitorLedger& ledger, Opened opened, BlockCallback callback)
            : owner(ledger), onBlock(std::move(callback))
        {
            std::lock_guard<std::mutex> guard(owner.m_mutex);
            ++owner.m_open;
            owner.m_history.push_back(opened);
            owner.m_current = this;
        }
        ~Capture() override
        {
            std::lock_guard<std::mutex> guard(owner.m_mutex);
            --owner.m_open;
            if (owner.m_current == this)
                owner.m_current = nullptr;
        }
        MonitorLedger& owner;
        BlockCallback onBlock;
    };

    std::mutex m_mutex;
    int m_open = 0;
    std::vector<Opened> m_history;
    Capture* m_current = nullptr;
};

} // namespace vnchost_test
