// A media processor without a media server: records every call, and reports each login
// through the given notify target from a thread of its own, as the real control session does
// (1 logged in, 0 failed, or nothing, as the test set). It feeds its registered data sinks from a
// thread of its own, out of one buffer that it reuses for every block, as a media thread does.
#pragma once

#include "FakeComponentSet.h"

#include "wbase/WNotify.h"
#include "wmultiavmp/IMediaDataSink.h"
#include "wmultiavmp/IMultiAVMP.h"

#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace fakes {

// The real class id: the fake stands in for the real component.
inline constexpr const CLSID& CLSID_FakeMultiAVMP = wmultiavmp::CLSID_MultiAVMP;

class FakeMultiAVMP : public IMultiAVMP
{
public:
    static constexpr const char* kClassName = "MultiAVMP";
    explicit FakeMultiAVMP(FakeComponentSet& set)
        : m_name(kClassName), m_calls(&set.log, kClassName), m_nLoginReport(set.settings.avmpLoginReport),
          m_nMixerUserID(set.settings.mixerUserID), m_qos(&set.settings.qos)
    {
        m_calls.SetResults(set.ResultsFor(kClassName));
    }
    virtual ~FakeMultiAVMP()
    {
        JoinReporter();
        WaitFed();
    }

    // Starts a thread that hands each block, in order, to every data sink set for that media
    // type and id (user id 0 or the block's user), each time copied into the same buffer.
    void Feed(uint8_t type, uint8_t id, uint32_t user, std::vector<std::vector<uint8_t>> blocks)
    {
        WaitFed();
        m_feeder = std::thread([this, type, id, user, blocks = std::move(blocks)] {
            std::vector<uint8_t> buffer;
            for (const std::vector<uint8_t>& block : blocks)
            {
                buffer.assign(block.begin(), block.end());
                for (const auto& [sink, value] : SinksFor(type, id, user))
                    sink->OnMediaData(type, id, buffer.data(), static_cast<uint32_t>(buffer.size()), user, value);
                // What the sink was given is gone once it returns.
                std::memset(buffer.data(), 0xDD, buffer.size());
            }
        });
    }
    void WaitFed()
    {
        if (m_feeder.joinable())
            m_feeder.join();
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = iid == IID_IMultiAVMP ? static_cast<IMultiAVMP*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    HRESULT Initialize(IUnknown* audio, IUnknown* render, IUnknown* sessions) override
    {
        return m_calls.Call("Initialize", audio, render, sessions);
    }
    HRESULT Initialize(IUnknown* audio, IUnknown* render, IUnknown* sessions, IConfigCenter*) override
    {
        return m_calls.Call("Initialize", audio, render, sessions);
    }
    HRESULT Login(const GUID& guid, uint32_t userId, uint32_t checkCode, uint16_t appId, const char* addr,
                  const WBASE_NOTIFY* notify) override
    {
        const HRESULT hr = m_calls.Call("Login", guid.Data1, userId, checkCode, appId, addr, notify);
        if (SUCCEEDED(hr) && notify)
            StartReporter(*notify);
        return hr;
    }
    HRESULT Login2(const GUID& guid, uint32_t userId, uint32_t checkCode, uint16_t appId, const char* addr,
                   const WBASE_NOTIFY* notify, bool reliable) override
    {
        const HRESULT hr = m_calls.Call("Login2", guid.Data1, userId, checkCode, appId, addr, notify, reliable);
        if (SUCCEEDED(hr) && notify)
            StartReporter(*notify);
        return hr;
    }
    HRESULT Logout() override
    {
        JoinReporter();
        return m_calls.Call("Logout");
    }
    HRESULT AddSource(uint8_t type, int32_t id, IUnknown* source) override
    {
        return m_calls.Call("AddSource", type, id, source);
    }
    HRESULT AddSource(uint8_t type, int32_t id, IUnknown* source, int32_t mode) override
    {
        return m_calls.Call("AddSource", type, id, source, mode);
    }
    HRESULT RemoveSource(uint8_t type, int32_t id) override { return m_calls.Call("RemoveSource", type, id); }
    HRESULT RemoveAllSources() override { return m_calls.Call("RemoveAllSources"); }
    HRESULT EnableAutoAdjust(uint8_t type, uint8_t id, bool enable) override
    {
        return m_calls.Call("EnableAutoAdjust", type, id, enable);
    }
    HRESULT EnableAdaptiveBandwidth(uint8_t type, uint8_t id, bool enable) override
    {
        return m_calls.Call("EnableAdaptiveBandwidth", type, id, enable);
    }
    HRESULT SetVideoSourceMaxParam(uint8_t id, const VideoSourceMaxParam* p) override
    {
        if (!p)
            return m_calls.Call("SetVideoSourceMaxParam", id, p);
        return m_calls.Call("SetVideoSourceMaxParam", id, p->nWidth, p->nHeight, p->nFrameRate, p->nBitrate);
    }
    HRESULT EnableSend(uint8_t type, int32_t id, bool enable) override
    {
        return m_calls.Call("EnableSend", type, id, enable);
    }
    HRESULT StartRecvMedia(uint32_t user, uint8_t type, int32_t id, int32_t render) override
    {
        return m_calls.Call("StartRecvMedia", user, type, id, render);
    }
    HRESULT StartRecvMedia(uint32_t user, uint8_t type, int32_t id, int32_t render, int32_t mode) override
    {
        return m_calls.Call("StartRecvMedia", user, type, id, render, mode);
    }
    HRESULT StopRecvMedia(uint32_t user, uint8_t type, int32_t id) override
    {
        return m_calls.Call("StopRecvMedia", user, type, id);
    }
    HRESULT PauseRecvMedia(uint32_t user, uint8_t type, int32_t id, bool pause) override
    {
        return m_calls.Call("PauseRecvMedia", user, type, id, pause);
    }
    HRESULT SetDataSink(uint32_t user, uint64_t value, uint8_t type, uint8_t id, IMediaDataSink* sink) override
    {
        {
            std::lock_guard<std::mutex> guard(m_sinkMutex);
            std::erase_if(m_sinks, [&](const Sink& s) { return s.user == user && s.type == type && s.id == id; });
            if (sink)
                m_sinks.push_back(Sink{user, value, type, id, sink});
        }
        m_nLastSinkValue = value;
        return m_calls.Call("SetDataSink", user, type, id, sink);
    }
    // The value passed in is kept (not logged: the container asks it often); the set's mixer
    // user id is answered.
    HRESULT GetMixerUserID(int32_t* mixer) override
    {
        if (!mixer)
            return E_POINTER;
        m_nMixerQuery = static_cast<uint32_t>(*mixer);
        *mixer = static_cast<int32_t>(m_nMixerUserID);
        return m_calls.Result("GetMixerUserID");
    }
    uint32_t LastMixerQuery() const { return m_nMixerQuery; }
    // The user value of the last SetDataSink, which the log leaves out.
    uint64_t LastSinkValue() const { return m_nLastSinkValue; }
    HRESULT GetQosState(MultiAVQosState* state) override
    {
        if (!state)
            return E_POINTER;
        *state = *m_qos;
        return m_calls.Result("GetQosState");
    }
    HRESULT EnableReuseUdpPort(bool enable) override { return m_calls.Call("EnableReuseUdpPort", enable); }
    HRESULT WriteMediaSample(uint32_t user, uint8_t type, uint8_t id, const uint8_t*, uint32_t length) override
    {
        return m_calls.Call("WriteMediaSample", user, type, id, length);
    }
    HRESULT SimulationLogin(uint32_t user, uint8_t type, uint8_t id) override
    {
        return m_calls.Call("SimulationLogin", user, type, id);
    }

    std::string m_name;

private:
    struct Sink
    {
        uint32_t user;
        uint64_t value;
        uint8_t type;
        uint8_t id;
        IMediaDataSink* sink;
    };
    std::vector<std::pair<IMediaDataSink*, uint64_t>> SinksFor(uint8_t type, uint8_t id, uint32_t user)
    {
        std::lock_guard<std::mutex> guard(m_sinkMutex);
        std::vector<std::pair<IMediaDataSink*, uint64_t>> out;
        for (const Sink& s : m_sinks)
            if (s.type == type && s.id == id && (s.user == 0 || s.user == user))
                out.emplace_back(s.sink, s.value);
        return out;
    }

    void StartReporter(const WBASE_NOTIFY& notify)
    {
        JoinReporter();
        if (m_nLoginReport < 0)
            return;
        const uintptr_t report = static_cast<uintptr_t>(m_nLoginReport);
        m_reporter = std::thread([notify, report] {
            WBASELIB::DeliverNotify(notify, reinterpret_cast<void*>(report), 0);
        });
    }
    void JoinReporter()
    {
        if (m_reporter.joinable())
            m_reporter.join();
    }

    CallRecorder m_calls;
    int32_t m_nLoginReport;
    uint32_t m_nMixerUserID;
    uint32_t m_nMixerQuery = 0;
    uint64_t m_nLastSinkValue = 0;
    const MultiAVQosState* m_qos; // the set's, which outlives the fake
    std::thread m_reporter;
    std::mutex m_sinkMutex;
    std::vector<Sink> m_sinks;
    std::thread m_feeder;
};

} // namespace fakes
