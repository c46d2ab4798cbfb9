// The fake components of one test, as the framework creates them by class id: what each is
// (the settings below, read when a fake is created), which creations fail, what each operation
// answers, and the one call log they all record into. The set installs itself as the current
// one for its lifetime; the fake module's create functions reach it through Current().
#pragma once

#include "CallLog.h"
#include "FakeAudioDevice.h"
#include "FakeVideoDevice.h"

#include "framework/FrameUnknown.h"
#include "wmultiavmp/IMultiAVMP.h"

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace fakes {

// What the file manager's Login was given; the test decides what follows (posting the login
// result, say).
struct FakeFileLogin
{
    uint16_t appId = 0;
    std::string serverAddr;
    std::string roomNodeId;
    int32_t terminalType = 0;
    int32_t roomId = 0;
    uint8_t loginNameType = 0;
    std::string userNodeId;
    std::wstring userName;
    std::string userPassword;
    std::string roomPassword;
    bool hasNotify = false;
};

struct FakeComponentSettings
{
    // Class names ("MultiAVMP", "VideoDevice" ...) whose creation fails.
    std::set<std::string> failCreate;
    // Per class name, the result of an operation by its name ("Initialize" -> E_FAIL).
    std::map<std::string, std::map<std::string, HRESULT>> results;
    FakeAudioDeviceSettings audio;
    FakeVideoDeviceSettings video;
    // The media processor's login report through the notify target, from a thread of its
    // own: 1 logged in, 0 failed, -1 never.
    int32_t avmpLoginReport = 1;
    uint32_t mixerUserID = 0;
    std::function<void(const FakeFileLogin&)> onFileLogin;
    // The media processor's loss statistics, read at every query (main thread).
    MultiAVQosState qos;
};

class FakeComponentSet
{
public:
    FakeComponentSet() { CurrentSlot().store(this); }
    ~FakeComponentSet() { CurrentSlot().store(nullptr); }
    FakeComponentSet(const FakeComponentSet&) = delete;
    FakeComponentSet& operator=(const FakeComponentSet&) = delete;

    static FakeComponentSet* Current() { return CurrentSlot().load(); }

    // Names a new object of the class: the class name with 1, 2, ... for every class that may
    // exist more than once at a time, the bare class name otherwise.
    std::string NameFor(const std::string& className, bool numbered)
    {
        if (!numbered)
            return className;
        return className + std::to_string(++m_ordinals[className]);
    }
    std::map<std::string, HRESULT> ResultsFor(const std::string& className) const
    {
        auto it = settings.results.find(className);
        return it == settings.results.end() ? std::map<std::string, HRESULT>{} : it->second;
    }

    CallLog log;
    FakeComponentSettings settings;

private:
    static std::atomic<FakeComponentSet*>& CurrentSlot()
    {
        static std::atomic<FakeComponentSet*> current{nullptr};
        return current;
    }

    std::map<std::string, int> m_ordinals;
};

// A fake as a framework component: counted like every component, answering the fake's own
// interfaces, and recording "<name>.Released" when the last reference goes.
template <typename Fake>
class FrameworkFake final : public FRAMEWORKSDK::CFrameUnknown, public Fake
{
public:
    FrameworkFake(IUnknown* outer, IUnknown* framework, FakeComponentSet& set)
        : CFrameUnknown("FakeComponent", outer, framework), Fake(set), m_pLog(&set.log), m_name(Fake::m_name)
    {
    }
    ~FrameworkFake() override { m_pLog->Add(m_name + ".Released"); }

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown)
            return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
        const HRESULT hr = Fake::QueryInterface(iid, out);
        // Counted through the interface handed out, which reaches this object's count.
        if (SUCCEEDED(hr) && out && *out)
            static_cast<IUnknown*>(*out)->AddRef();
        return hr;
    }
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

private:
    CallLog* m_pLog;
    std::string m_name;
};

// The create function of a fake's class row. A fake names its class in kClassName.
template <typename Fake>
FRAMEWORKSDK::INonDelegatingUnknown* CreateFake(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    if (!hr)
        return nullptr;
    FakeComponentSet* set = FakeComponentSet::Current();
    if (!set || set->settings.failCreate.count(Fake::kClassName))
    {
        if (set)
            set->log.Add(std::string(Fake::kClassName) + ".CreateFailed");
        *hr = E_FAIL;
        return nullptr;
    }
    *hr = S_OK;
    return static_cast<FRAMEWORKSDK::CFrameUnknown*>(new FrameworkFake<Fake>(outer, framework, *set));
}

// The audio and video devices and the remote render manager of the set: the media fakes with
// the set's names, cameras and results.
class SetAudioDevice : public FakeAudioDevice
{
public:
    static constexpr const char* kClassName = "AudioDevice";
    explicit SetAudioDevice(FakeComponentSet& set) : FakeAudioDevice(1), m_name(kClassName)
    {
        Attach(&set.log, m_name, set.ResultsFor(kClassName));
        Configure(set.settings.audio);
    }
    std::string m_name;
};

class SetVideoDevice : public FakeVideoDevice
{
public:
    static constexpr const char* kClassName = "VideoDevice";
    explicit SetVideoDevice(FakeComponentSet& set)
        : FakeVideoDevice(0), m_name(set.NameFor(kClassName, true))
    {
        Attach(&set.log, m_name, set.ResultsFor(kClassName));
        Configure(set.settings.video);
        EnablePreview();
    }
    std::string m_name;
};

class SetRenderManager : public FakeRenderManager
{
public:
    static constexpr const char* kClassName = "VideoRenderManager";
    explicit SetRenderManager(FakeComponentSet& set) : m_name(set.NameFor(kClassName, true))
    {
        Attach(&set.log, m_name);
    }
    std::string m_name;
};

} // namespace fakes
