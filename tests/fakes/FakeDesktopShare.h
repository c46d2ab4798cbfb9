// A desktop-share host and viewer without a share server: each records its calls and answers
// the results the test set. Each keeps the settings it was started or set with and gives them
// back from GetConfig; the viewer raises its events from a thread of its own.
#pragma once

#include "FakeComponentSet.h"

#include "WVncMP/IVncHostMP.h"
#include "WVncMP/IVncViewMP.h"
#include "WVncMP/VncViewConfig.h"
#include "vnchost/VncHostConfig.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace fakes {

class FakeVncHost : public IVncHostMP
{
public:
    static constexpr const char* kClassName = "VncHostMP";
    explicit FakeVncHost(FakeComponentSet& set) : m_name(set.NameFor(kClassName, true)), m_calls(&set.log, m_name)
    {
        m_calls.SetResults(set.ResultsFor(kClassName));
    }
    virtual ~FakeVncHost() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = iid == IID_IVncHostMP ? static_cast<IVncHostMP*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    HRESULT Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify, IMultiAVMP* avmp,
                       IAudioDevice* audio) override
    {
        return m_calls.Call("Initialize", sessionManager, notify ? notify->nMsgID : 0u, avmp, audio);
    }
    HRESULT StartHost(const GUID* shareId, uint32_t localUserId, uint32_t checkCode, uint16_t appId,
                      const char* serverAddr, const VncHostConfig* config) override
    {
        if (config)
            held = *config;
        return m_calls.Call("StartHost", shareId ? shareId->Data1 : 0u, localUserId, checkCode, appId, serverAddr,
                            config);
    }
    HRESULT SetConfig(const VncHostConfig* config) override
    {
        if (config)
            held = *config;
        return m_calls.Call("SetConfig");
    }
    HRESULT GetConfig(VncHostConfig* config) override
    {
        if (config)
            *config = held;
        return m_calls.Call("GetConfig");
    }
    HRESULT SetAudioVolume(int32_t volume) override { return m_calls.Call("SetAudioVolume", volume); }
    HRESULT GetAudioVolume(int32_t*) override { return m_calls.Call("GetAudioVolume"); }
    HRESULT StopHost() override { return m_calls.Call("StopHost"); }
    HRESULT InputVideoData(const void*, uint32_t length) override { return m_calls.Call("InputVideoData", length); }
    HRESULT InputAudioData(const void*, uint32_t length) override { return m_calls.Call("InputAudioData", length); }

    std::string m_name;
    VncHostConfig held{};

private:
    CallRecorder m_calls;
};

class FakeVncView : public IVncViewMP
{
public:
    static constexpr const char* kClassName = "VncViewMP";
    explicit FakeVncView(FakeComponentSet& set) : m_name(set.NameFor(kClassName, true)), m_calls(&set.log, m_name)
    {
        m_calls.SetResults(set.ResultsFor(kClassName));
    }
    virtual ~FakeVncView() { StopReporting(); }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = iid == IID_IVncViewMP ? static_cast<IVncViewMP*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    HRESULT Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify) override
    {
        if (notify)
            m_notify = *notify;
        return m_calls.Call("Initialize", sessionManager, notify ? notify->nMsgID : 0u);
    }
    HRESULT StartView(const GUID* shareId, uint32_t localUserId, uint32_t remoteUserId, uint32_t checkCode,
                      uint16_t appId, const char* serverAddr, const VncViewConfig* config) override
    {
        if (config)
            started = held = *config;
        return m_calls.Call("StartView", shareId ? shareId->Data1 : 0u, localUserId, remoteUserId, checkCode, appId,
                            serverAddr, config);
    }
    HRESULT SetConfig(const VncViewConfig* config) override
    {
        if (config)
            held = *config;
        return m_calls.Call("SetConfig");
    }
    HRESULT GetConfig(VncViewConfig* config) override
    {
        if (config)
            *config = held;
        return m_calls.Call("GetConfig");
    }
    // As the viewer does, its reporting thread has ended when StopView returns.
    HRESULT StopView() override
    {
        StopReporting();
        return m_calls.Call("StopView");
    }
    HRESULT SetViewOption(uintptr_t) override { return m_calls.Call("SetViewOption"); }

    // Calls the notification the viewer was initialised with from a thread of its own, as the
    // viewer's thread does: once (the thread has ended on return), or with times 0 again and
    // again until StopView. Event 5 carries width << 16 | height as its second value.
    void Raise(uint32_t event, uint64_t second, int times = 1)
    {
        StopReporting();
        m_stop = false;
        m_reporter = std::thread([this, event, second, times] {
            for (int i = 0; (times == 0 || i < times) && !m_stop; ++i)
            {
                if (m_notify.pfnNotify)
                    m_notify.pfnNotify(m_notify.nMsgID, nullptr, second, event, m_notify.pUserData);
                // A viewer reports per decoded frame, not in a tight loop.
                if (times == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        if (times != 0)
            m_reporter.join();
    }
    void RaiseSize(uint32_t width, uint32_t height, int times = 1)
    {
        Raise(VNCVIEW_NOTIFY_VIEW_CHANGED, (static_cast<uint64_t>(width) << 16) | height, times);
    }
    const WBASE_NOTIFY& Notify() const { return m_notify; }

    std::string m_name;
    // The settings the viewer was started with, and those it holds now.
    VncViewConfig started{};
    VncViewConfig held{};

private:
    void StopReporting()
    {
        m_stop = true;
        if (m_reporter.joinable())
            m_reporter.join();
    }

    CallRecorder m_calls;
    WBASE_NOTIFY m_notify{};
    std::atomic<bool> m_stop{false};
    std::thread m_reporter;
};

} // namespace fakes
