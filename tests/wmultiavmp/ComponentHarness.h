// The media processor component as the conference layer drives it, against the testbed's media
// server over the real session layer: created by its class's create function with a framework object
// whose timer service is the manual one (the 2000 ms tick costs no waiting), whose log centre is
// withheld (so the test's log capture sees every line), and whose component factory also makes a
// recording client-to-client component when a test asks for one. Its UDP listens are searched in
// the run's own port range, never in one another run on the machine searches too.
#pragma once

#include "FrameworkHome.h"
#include "MediaLogCapture.h"
#include "UdpPortRange.h"

#include "fakes/ManualTimerAllocator.h"
#include "frameclient/IComponentFactory.h"
#include "framework/ILogCenter.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/media/MediaTestServer.h"
#include "wmultiavmp/IC2CTransfer.h"
#include "wmultiavmp/IKvpAVMP.h"
#include "wmultiavmp/IMultiAVMP.h"
#include "wmultiavmp/MultiAVMPImpl.h"
#include "wmultiavmp/MultiAVMPModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace avmptest {

// Waits for a condition between bounded waits on the given lock's condition variable.
inline bool WaitUntil(std::mutex& mutex, std::condition_variable& cv, const std::function<bool()>& done,
                      int timeoutMs = 10000)
{
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

// Polls a condition owned by another thread in short steps; false after timeoutMs.
inline bool Poll(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The owner's mode-5 notification: keeps every wparam.
class LoginProbe
{
public:
    WBASE_NOTIFY Notify(uint32_t msgId = 203)
    {
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &LoginProbe::Proc;
        notify.nMsgID = msgId;
        notify.pUserData = this;
        return notify;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_results.clear();
    }
    std::vector<uint64_t> Results()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_results;
    }
    bool WaitCount(size_t n, int timeoutMs = 10000)
    {
        return WaitUntil(m_mutex, m_cv, [&] { return m_results.size() >= n; }, timeoutMs);
    }

private:
    static bool Proc(uint32_t msgId, void* p1, uint64_t, uint32_t, void* user)
    {
        auto* self = static_cast<LoginProbe*>(user);
        {
            std::lock_guard<std::mutex> guard(self->m_mutex);
            EXPECT_EQ(msgId, 203u);
            self->m_results.push_back(reinterpret_cast<uintptr_t>(p1));
        }
        self->m_cv.notify_all();
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<uint64_t> m_results;
};

// The client-to-client component "C2CTransfer" stand-in: records the calls made of it and lets
// the test raise its notifications.
class FakeC2CTransfer final : public IC2CTransfer
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IC2CTransfer || iid == IID_IUnknown)
        {
            *out = static_cast<IC2CTransfer*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override { return --m_refs; }

    HRESULT Start(const GUID*, uint32_t userId, const char* addr, uint16_t port, IC2CTransferNotify* notify) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        calls.push_back("Start " + std::to_string(userId) + " " + addr + ":" + std::to_string(port));
        m_notify = notify;
        return S_OK;
    }
    HRESULT Stop() override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        calls.push_back("Stop");
        m_notify = nullptr;
        return S_OK;
    }
    HRESULT AddStream(uint32_t userId, uint8_t type, uint8_t id) override
    {
        return Record("AddStream", userId, type, id);
    }
    HRESULT RemoveStream(uint32_t userId, uint8_t type, uint8_t id) override
    {
        return Record("RemoveStream", userId, type, id);
    }
    HRESULT SendData(uint32_t userId, uint8_t type, uint8_t id, const uint8_t*, uint16_t) override
    {
        return Record("SendData", userId, type, id);
    }

    IC2CTransferNotify* Notify()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_notify;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return calls;
    }
    uint32_t Refs() const { return m_refs.load(); }

private:
    HRESULT Record(const char* what, uint32_t userId, uint8_t type, uint8_t id)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        calls.push_back(std::string(what) + " " + std::to_string(userId) + " " + std::to_string(type) + " " +
                        std::to_string(id));
        return S_OK;
    }

    std::mutex m_mutex;
    std::vector<std::string> calls;
    IC2CTransferNotify* m_notify = nullptr;
    std::atomic<uint32_t> m_refs{0};
};

// The framework object the component is created with.
class TestFramework final : public IComponentFactory
{
public:
    TestFramework(IComponentFactory* real, ITimerAllocator* timers) : m_real(real), m_timers(timers) {}

    FakeC2CTransfer* c2c = nullptr; // made for CLSID_C2CTransfer when set
    IUnknown* logCenterOwner = nullptr; // answers the log centre when set

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_ITimerAllocator)
            return m_timers->QueryInterface(iid, out);
        if (iid == IID_IComponentFactory)
        {
            *out = static_cast<IComponentFactory*>(this);
            return S_OK;
        }
        if (iid == IID_ILogCenter)
            return logCenterOwner ? logCenterOwner->QueryInterface(iid, out) : E_NOINTERFACE;
        return m_real->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, void** out) override
    {
        if (c2c && clsid == CLSID_C2CTransfer)
            return c2c->QueryInterface(iid, out);
        return m_real->CreateComponent(clsid, iid, outer, out);
    }
    HRESULT EnumComponent(const GUID* category, EnumComponentProc callback, void* context) override
    {
        return m_real->EnumComponent(category, callback, context);
    }

private:
    IComponentFactory* m_real;
    ITimerAllocator* m_timers;
};

// The server and the client's session layer, shared by the components of one test.
class ComponentFixture : public ::testing::Test
{
protected:
    static constexpr uint16_t kMediaApp = 31;

    void SetUp() override
    {
        ASSERT_NE(kes_test::RunUdpPorts().first, 0) << "no UDP port range of the run's own";
        ASSERT_TRUE(m_home.Start("multiavmp"));
        ASSERT_TRUE(m_server.Start(m_home.Factory(), kMediaApp));
        StartMoreServers();
        ASSERT_EQ(m_home.Factory()->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                                    reinterpret_cast<void**>(&m_client)),
                  S_OK);
        ASSERT_EQ(m_client->Start(false), S_OK);
        m_framework = std::make_unique<TestFramework>(m_home.Factory(), &m_timers);
        // Last: the modules created above attach their own loggers.
        m_log = std::make_unique<MediaLogCapture>();
    }
    void TearDown() override
    {
        for (IMultiAVMP* avmp : m_components)
        {
            avmp->Logout();
            avmp->Release();
        }
        m_components.clear();
        if (m_client)
        {
            m_client->Stop();
            m_client->Release();
        }
        StopMoreServers();
        m_server.Stop();
        m_framework.reset();
        m_log.reset();
        m_home.Stop();
    }

    // Servers a test needs besides the main one, started before the log capture (their session
    // layer attaches its own logger) and stopped after every component is gone.
    virtual void StartMoreServers() {}
    virtual void StopMoreServers() {}

    // A component created through the module entry and initialised with the session layer.
    IMultiAVMP* Create(IUnknown* audioDevice = nullptr, IUnknown* renderManager = nullptr)
    {
        // The class table's create function: the module entry's first call loads the process-wide
        // adaptation thresholds, which the module's own test watches.
        HRESULT hr = E_FAIL;
        FRAMEWORKSDK::INonDelegatingUnknown* object =
            wmultiavmp::CMultiAVMPImpl::CreateInstance(nullptr, m_framework.get(), &hr);
        EXPECT_EQ(hr, S_OK);
        void* out = nullptr;
        if (object)
        {
            EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IMultiAVMP, &out), S_OK);
        }
        auto* avmp = static_cast<IMultiAVMP*>(out);
        if (!avmp)
            return nullptr;
        const kes_test::UdpPortRange ports = kes_test::RunUdpPorts();
        Impl(avmp)->SetUdpListenPortsForTesting(ports.first, ports.last);
        EXPECT_EQ(avmp->Initialize(audioDevice, renderManager, m_client), S_OK);
        m_components.push_back(avmp);
        return avmp;
    }
    static wmultiavmp::CMultiAVMPImpl* Impl(IMultiAVMP* avmp) { return static_cast<wmultiavmp::CMultiAVMPImpl*>(avmp); }
    // Releases a component early; TearDown then leaves it alone.
    void Destroy(IMultiAVMP* avmp)
    {
        std::erase(m_components, avmp);
        avmp->Release();
    }

    static GUID TestGuid(uint8_t last)
    {
        return GUID{0xA1B2C3D4, 0xE5F6, 0x0718, {0x29, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F, last}};
    }
    // The Guid text the component sends: braced and lower case.
    static std::string GuidText(uint8_t last)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "{a1b2c3d4-e5f6-0718-293a-4b5c6d7e8f%02x}", last);
        return text;
    }

    // Polls, moving the manual clock a tick each second without success: a media session's login
    // lost on a datagram link is sent again on that clock, as in the field.
    bool PollTicking(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        auto last = std::chrono::steady_clock::now();
        return Poll(
            [&] {
                if (done())
                    return true;
                if (std::chrono::steady_clock::now() - last > std::chrono::seconds(1))
                {
                    last = std::chrono::steady_clock::now();
                    Tick();
                }
                return false;
            },
            timeoutMs);
    }
    // Moves the manual clock by whole ticks.
    void Tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            m_timers.Advance(wmultiavmp::kReconnectTickMs);
    }

    FrameworkHome m_home;
    // Outlives every component: their release still calls it.
    FakeC2CTransfer m_c2c;
    // The owners' notifications; they outlive the components that call them.
    LoginProbe m_probes[2];
    std::unique_ptr<MediaLogCapture> m_log;
    testbed::media::MediaTestServer m_server;
    ISessionManager2* m_client = nullptr;
    fakes::ManualTimerAllocator m_timers;
    std::unique_ptr<TestFramework> m_framework;
    std::vector<IMultiAVMP*> m_components;
};

} // namespace avmptest
