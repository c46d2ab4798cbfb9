// A desktop-share host and viewer without a share server: each records its calls and answers
// the results the test set. The host keeps the settings it was started or set with and gives
// them back from GetConfig.
#pragma once

#include "FakeComponentSet.h"

#include "WVncMP/IVncHostMP.h"
#include "WVncMP/IVncViewMP.h"
#include "vnchost/VncHostConfig.h"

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
    virtual ~FakeVncView() = default;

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
        return m_calls.Call("Initialize", sessionManager, notify ? notify->nMsgID : 0u);
    }
    HRESULT StartView(const GUID* shareId, uint32_t localUserId, uint32_t remoteUserId, uint32_t checkCode,
                      uint16_t appId, const char* serverAddr, const VncViewConfig* config) override
    {
        return m_calls.Call("StartView", shareId ? shareId->Data1 : 0u, localUserId, remoteUserId, checkCode, appId,
                            serverAddr, config);
    }
    HRESULT SetConfig(const VncViewConfig*) override { return m_calls.Call("SetConfig"); }
    HRESULT GetConfig(VncViewConfig*) override { return m_calls.Call("GetConfig"); }
    HRESULT StopView() override { return m_calls.Call("StopView"); }
    HRESULT SetViewOption(uintptr_t) override { return m_calls.Call("SetViewOption"); }

    std::string m_name;

private:
    CallRecorder m_calls;
};

} // namespace fakes
