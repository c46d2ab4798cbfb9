// A video device over the global device manager with a camera list and capture objects the test
// controls: every capture object the manager makes records what it is asked, in one journal
// that outlives it, and can play frames into the device as its threads would.
#pragma once

#include "AudioDeviceHarness.h"
#include "WVideo/VideoModuleFixture.h"
#include "fakes/FakeAudioManager.h"

#include "WAVDevice/GlobalDeviceManager.h"
#include "WAVDevice/VideoDevice.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vdtest {

// What the test's capture objects were asked, in order, across their lifetimes.
struct CaptureJournal
{
    // Guards the call list and both counters, and the fixture's last pointer as well. It is not
    // recursive, so nothing holding it may call Add or construct a JournalCapture.
    std::mutex mutex;
    std::vector<std::string> calls;
    // Only ever rises, so zero proves that no object was made at all, not even one that was
    // released again.
    int made = 0;
    // Rises in the JournalCapture constructor and falls in Release, so zero means that each object
    // made has been given back.
    int alive = 0;
    // The answer of every StartCapture. A test sets it to a failure code before the start it wants
    // to fail, and back to S_OK afterwards.
    HRESULT startResult = S_OK;

    void Add(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    // Hands over the list and leaves it empty under one lock, so each call returns just what was
    // added since the previous one.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
};

// Lives on the heap and deletes itself in Release. It holds the journal by reference, so the
// journal has to outlive it.
class JournalCapture final : public av_device::IVideoCapture
{
public:
    explicit JournalCapture(CaptureJournal& journal) : m_journal(journal)
    {
        std::lock_guard lock(journal.mutex);
        ++journal.made;
        ++journal.alive;
    }
    HRESULT StartCapture(const Video_CapEnc_Param* param, IVideoDataSink* sink) override
    {
        // Kept as a copy, since GetParam hands it back later, when the caller's record may be
        // gone.
        m_param = *param;
        m_sink = sink;
        // Written before the result is returned, so a start that is told to fail still shows in
        // the journal. Device 0 in mode 1 gives "start dev0 mode1".
        m_journal.Add("start dev" + std::to_string(param->capParam.nCapDevIndex) + " mode" +
                      std::to_string(param->encParam.nEncoderMode));
        return m_journal.startResult;
    }
    HRESULT StopCapture() override { return Note("stop"); }
    HRESULT SetUseExternalImageData(bool) override { return Note("external"); }
    HRESULT SetVideoBitRate(uint32_t bitrate) override { return Note("bitrate " + std::to_string(bitrate)); }
    HRESULT SetVideoMinBitrate(uint32_t bitrate) override { return Note("minbitrate " + std::to_string(bitrate)); }
    HRESULT SetAdaptationListener(IBandwidthAdaptationRangeChange* listener) override
    {
        // Only the presence of a listener is noted. The pointer is never followed, so a test may
        // pass an address with no listener behind it.
        return Note(listener ? "listener set" : "listener none");
    }
    HRESULT SetParam(const Video_CapEnc_Param* param) override
    {
        m_param = *param;
        return Note("setparam dev" + std::to_string(param->capParam.nCapDevIndex) + " w" +
                    std::to_string(param->capParam.nWidth));
    }
    // Copies the record out and yields S_OK through the comma operator. Like the other plain
    // getters it adds no entry, so a test can read parameters without changing the call list it
    // expects.
    HRESULT GetParam(Video_CapEnc_Param* param) override { return *param = m_param, S_OK; }
    HRESULT ShowPropertyPage(void*) override { return Note("property"); }
    HRESULT ShowConfigPage(void*) override { return Note("config"); }
    HRESULT ShowCrossbar(void*) override { return Note("crossbar"); }
    int32_t GetVideoInputCount() override { return 3; }
    HRESULT GetVideoInputInfo(int32_t, wchar_t*, int32_t, int32_t*) override { return Note("inputinfo"); }
    HRESULT GetVideoColor(int32_t, int32_t* value) override { return *value = 50, S_OK; }
    HRESULT SetVideoColor(int32_t, int32_t) override { return Note("color"); }
    HRESULT SetVideoInput(int32_t index, int32_t type, bool byIndex) override
    {
        // The bool is promoted to an integer, so index 0, type 5 and false give "input 0 5 0".
        return Note("input " + std::to_string(index) + " " + std::to_string(type) + " " + std::to_string(byIndex));
    }
    HRESULT SetText(const wchar_t*) override { return Note("text"); }
    HRESULT SetText2(const wchar_t*, uint32_t, int32_t, int32_t, int32_t, int32_t) override { return Note("text2"); }
    HRESULT SetText3(int32_t, const wchar_t*, uint32_t, int32_t, int32_t, int32_t, int32_t) override
    {
        return Note("text3");
    }
    HRESULT SetRawDataCallback(void* context, WVideo::VideoRawCallback callback) override
    {
        // Context and callback are kept as a pair, because Processed has to hand the context back
        // as the first argument.
        m_rawContext = context;
        m_raw = callback;
        return Note(callback ? "raw set" : "raw none");
    }
    HRESULT EnableEncode(bool enable) override { return Note(enable ? "encode on" : "encode off"); }
    HRESULT GetCapabilities(uint32_t* capabilities) override { return *capabilities = 1, S_OK; }
    HRESULT WriteVideoSample(const uint8_t*, uint32_t size, double) override
    {
        return Note("sample " + std::to_string(size));
    }
    HRESULT Release() override
    {
        // Add takes the mutex itself, so it must finish before the block below locks the same
        // mutex for the counter.
        m_journal.Add("release");
        {
            std::lock_guard lock(m_journal.mutex);
            --m_journal.alive;
        }
        // The lock's block has closed by now and no member is touched after this line. The
        // caller's pointer is dead once Release returns.
        delete this;
        return S_OK;
    }
    HRESULT AdjustVideoParamByWndSize(int32_t w, int32_t h) override
    {
        return Note("wndsize " + std::to_string(w) + "x" + std::to_string(h));
    }
    HRESULT StartRecordCapEnc() override { return Note("record start"); }
    HRESULT StopRecordCapEnc() override { return Note("record stop"); }

    // As the encoder thread: one encoded frame into the device.
    void Encoded(const void* data, uint32_t length, bool keyFrame) { m_sink->OnVideoData(0, data, length, keyFrame); }
    // As the processing thread: one processed picture.
    void Processed(const BitmapInfoHeader* format, const uint8_t* data, uint32_t length)
    {
        // Needs a callback registered through SetRawDataCallback first, as the pointer starts out
        // null.
        m_raw(m_rawContext, format, data, length);
    }

private:
    // The shared path of calls that succeed whatever they are given: one journal entry, then S_OK.
    HRESULT Note(std::string call)
    {
        m_journal.Add(std::move(call));
        return S_OK;
    }

    CaptureJournal& m_journal;
    Video_CapEnc_Param m_param;
    // Null until StartCapture, so Encoded may only be used on an object that has been started.
    IVideoDataSink* m_sink = nullptr;
    void* m_rawContext = nullptr;
    WVideo::VideoRawCallback m_raw = nullptr;
};

inline waudio::CAudioManagerBase* MakeVideoDeviceAudio()
{
    return new fakes::ManagerOnFakes({fakes::FakeSoundDevice{"mic", 1, 1, {{16000, 1}}}});
}

// The events a device raised, in order.
struct EventLog
{
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint64_t>> events;
    // The window-size record, read during the call.
    uint32_t lastSize = 0;

    // Static, to fit the plain function pointer in the notify record. The log itself comes back
    // through the user pointer that Target filled in.
    static bool Notify(uint32_t, void* code, uint64_t wParam, uint32_t, void* user)
    {
        auto* log = static_cast<EventLog*>(user);
        // The event code arrives as a pointer-sized value rather than an address, so it is
        // converted back to a number and narrowed to 32 bits.
        const auto c = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code));
        std::lock_guard lock(log->mutex);
        if (c == av_device::CVideoDevice::kEventWindowSize)
        {
            // For this event wParam is the address of two 16-bit values. They are packed into one
            // number, first value high: 640 by 360 becomes 0x02800168.
            const auto* size = reinterpret_cast<const uint16_t*>(static_cast<uintptr_t>(wParam));
            log->lastSize = (static_cast<uint32_t>(size[0]) << 16) | size[1];
        }
        // The address of the size record differs from run to run, so 0 is stored in its place and
        // expected lists can be compared exactly.
        log->events.emplace_back(c, c == av_device::CVideoDevice::kEventWindowSize ? 0 : wParam);
        return true;
    }
    std::vector<std::pair<uint32_t, uint64_t>> Take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
    WBASE_NOTIFY Target()
    {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pfnNotify = &EventLog::Notify;
        n.nMsgID = 9;
        // The log's own address goes into the record, so the log must stay in place for as long as
        // a device can raise events to it.
        n.pUserData = this;
        return n;
    }
};

class VideoDeviceFixture : public wvideo_test::VideoModuleFixture
{
protected:
    // The manager's own capture objects over the camera list of the platform layer.
    explicit VideoDeviceFixture(bool real = false) : realCapture(real) {}

    void SetUp() override
    {
        VideoModuleFixture::SetUp();
        // The audio factory and the seams go in before the manager is created, so it is built with
        // the test's substitutes in place.
        WAudioSetCreateForTesting(&MakeVideoDeviceAudio);
        av_device::CGlobalDeviceManager::Seams seams;
        // Reads the member at each call, so a test can fill or change the camera list after SetUp
        // has run.
        seams.cameras = [this] { return cameras; };
        // With real capture the seam stays empty and the manager makes its own objects; journal
        // and last are then unused.
        if (!realCapture)
            seams.makeCapture = [this](uint32_t) -> av_device::IVideoCapture* {
                // Constructed before the lock is taken, because the constructor locks the same
                // mutex and would otherwise deadlock.
                auto* capture = new JournalCapture(journal);
                std::lock_guard lock(journal.mutex);
                last = capture;
                return capture;
            };
        av_device::CGlobalDeviceManager::SetSeamsForTesting(seams);
        HRESULT hr = E_FAIL;
        m_manager = av_device::CGlobalDeviceManager::CreateInstance(nullptr, &framework, &hr);
        ASSERT_EQ(hr, S_OK);
        m_manager->NonDelegatingAddRef();
    }
    void TearDown() override
    {
        // The device goes before the manager it works over, and the seams are cleared only after
        // both. The pointer is null if the test made no device or already dropped it.
        if (m_device)
            m_device->NonDelegatingRelease();
        if (m_manager)
            m_manager->NonDelegatingRelease();
        av_device::CGlobalDeviceManager::SetSeamsForTesting({});
        WAudioSetCreateForTesting(nullptr);
        VideoModuleFixture::TearDown();
    }

public:
    // A new device reporting to the event log; made for the fixture's framework unless another is given.
    av_device::CVideoDevice& Device(IUnknown* its = nullptr)
    {
        HRESULT hr = E_FAIL;
        // The fixture keeps one device at a time; drop the current one before asking for another,
        // or its reference is lost.
        m_device = av_device::CVideoDevice::CreateInstance(nullptr, its ? its : &framework, &hr);
        EXPECT_EQ(hr, S_OK);
        m_device->NonDelegatingAddRef();
        auto* device = static_cast<av_device::CVideoDevice*>(m_device);
        const WBASE_NOTIFY target = events.Target();
        device->SetEventNotify(&target);
        return *device;
    }
    void DropDevice()
    {
        m_device->NonDelegatingRelease();
        // Cleared so that TearDown does not release the same reference a second time.
        m_device = nullptr;
    }
    JournalCapture* Last()
    {
        std::lock_guard lock(journal.mutex);
        // Release does not clear this pointer, so use the result only while the newest capture
        // object is alive.
        return last;
    }
    static av_device::VideoCapDevItem Camera(int32_t id, int32_t type)
    {
        return av_device::VideoCapDevItem{id, type, nullptr, nullptr, L"id", L"cam", L"desc"};
    }

    const bool realCapture;
    devtest::IdentityFramework framework;
    std::vector<av_device::VideoCapDevItem> cameras;
    CaptureJournal journal;
    JournalCapture* last = nullptr; // under journal.mutex
    EventLog events;

private:
    FRAMEWORKSDK::INonDelegatingUnknown* m_manager = nullptr;
    FRAMEWORKSDK::INonDelegatingUnknown* m_device = nullptr;
};

} // namespace vdtest
