// The global device manager over a camera list and capture objects the test controls, and once
// over the real camera list and capture object on a fake camera.
#include "AudioDeviceHarness.h"
#include "WVideo/VideoModuleFixture.h"
#include "fakes/FakeAudioManager.h"
#include "fakes/FakeCamera.h"

#include "WAVDevice/GlobalDeviceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using av_device::CGlobalDeviceManager;
using av_device::IVideoCapture;
using av_device::VideoCapDevItem;

// The fixture installs this as the audio engine's factory. Its single fake device, named "mic", is
// what the microphone count of 1 and the four-character name buffer in the first test rest on.
waudio::CAudioManagerBase* MakeDeviceManagerAudio()
{
    return new fakes::ManagerOnFakes({fakes::FakeSoundDevice{"mic", 1, 1, {{16000, 1}}}});
}

using devtest::IdentityFramework;

// What happened to the fake capture objects, kept beyond their deletion.
struct CaptureRecord
{
    // The manager's calls to StopCapture and Release are counted here by the object itself;
    // detaches are counted by the fixture's seam instead.
    int stops = 0;
    int releases = 0;
    int detaches = 0;
};

// A capture object that does nothing but count stops and releases and answer StartCapture with a
// result fixed at construction. The counters live in a record held by reference, because the
// object is gone once it has been released.
class RecordingCapture final : public IVideoCapture
{
public:
    // The start result is copied, so a test that changes the fixture's startResult affects only
    // the capture objects made afterwards.
    RecordingCapture(CaptureRecord& record, HRESULT startResult) : m_record(record), m_start(startResult) {}
    HRESULT StartCapture(const Video_CapEnc_Param*, IVideoDataSink*) override { return m_start; }
    HRESULT StopCapture() override { return ++m_record.stops, S_OK; }
    HRESULT SetUseExternalImageData(bool) override { return S_OK; }
    HRESULT SetVideoBitRate(uint32_t) override { return S_OK; }
    HRESULT SetVideoMinBitrate(uint32_t) override { return S_OK; }
    HRESULT SetAdaptationListener(IBandwidthAdaptationRangeChange*) override { return S_OK; }
    HRESULT SetParam(const Video_CapEnc_Param*) override { return S_OK; }
    HRESULT GetParam(Video_CapEnc_Param*) override { return S_OK; }
    HRESULT ShowPropertyPage(void*) override { return S_OK; }
    HRESULT ShowConfigPage(void*) override { return S_OK; }
    HRESULT ShowCrossbar(void*) override { return S_OK; }
    int32_t GetVideoInputCount() override { return 0; }
    HRESULT GetVideoInputInfo(int32_t, wchar_t*, int32_t, int32_t*) override { return E_FAIL; }
    HRESULT GetVideoColor(int32_t, int32_t*) override { return E_FAIL; }
    HRESULT SetVideoColor(int32_t, int32_t) override { return E_FAIL; }
    HRESULT SetVideoInput(int32_t, int32_t, bool) override { return E_FAIL; }
    HRESULT SetText(const wchar_t*) override { return S_OK; }
    HRESULT SetText2(const wchar_t*, uint32_t, int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT SetText3(int32_t, const wchar_t*, uint32_t, int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT SetRawDataCallback(void*, WVideo::VideoRawCallback) override { return S_OK; }
    HRESULT EnableEncode(bool) override { return S_OK; }
    HRESULT GetCapabilities(uint32_t* capabilities) override { return *capabilities = 1, S_OK; }
    HRESULT WriteVideoSample(const uint8_t*, uint32_t, double) override { return S_OK; }
    // There is no reference count: the first call deletes the object, so a second one would touch
    // freed memory. The record is updated before the delete, while the reference to it can still
    // be read.
    HRESULT Release() override
    {
        ++m_record.releases;
        delete this;
        return S_OK;
    }
    HRESULT AdjustVideoParamByWndSize(int32_t, int32_t) override { return S_OK; }
    HRESULT StartRecordCapEnc() override { return S_OK; }
    HRESULT StopRecordCapEnc() override { return S_OK; }

private:
    CaptureRecord& m_record;
    HRESULT m_start;
};

// A plugin known only by its type number, which the tests choose to make a list entry equal to or
// different from the cameras' type 0.
class TypedPlugin final : public av_device::IVideoCapturePlugin
{
public:
    explicit TypedPlugin(int32_t type) : m_type(type) {}
    int32_t GetType() override { return m_type; }
    HRESULT ShowPropertyPage(void*) override { return S_OK; }
    HRESULT StartStop(int32_t, bool) override { return S_OK; }
    HRESULT SetSampleCallback(int32_t, av_device::PluginSampleCallback, void*) override { return S_OK; }
    HRESULT SetFormat(int32_t, const void*, uint32_t) override { return S_OK; }
    HRESULT GetFormat(int32_t, void*, uint32_t) override { return E_NOTIMPL; }

private:
    int32_t m_type;
};

// Accepts samples and drops them. It exists because CreateVideoCapture answers E_POINTER for a
// null sink.
class NoFrames final : public IVideoDataSink
{
public:
    HRESULT OnVideoData(uint64_t, const void*, uint32_t, bool) override { return S_OK; }
};

// Puts the manager on seams that read this fixture's members. A test fills cameras and
// startResult, calls Create, and then reads the counters in record.
class GlobalDeviceManagerTest : public wvideo_test::VideoModuleFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first; the audio factory and the seams must be in place before a
        // test calls Create, which builds the manager on them.
        VideoModuleFixture::SetUp();
        WAudioSetCreateForTesting(&MakeDeviceManagerAudio);
        CGlobalDeviceManager::Seams seams;
        // Returns a copy of the list as it stands at the moment of the call, so a later re-read
        // sees whatever the test has put there by then.
        seams.cameras = [this] { return cameras; };
        // The device id is ignored, and the objects made here all share one record, so its counts
        // add up over a whole test.
        seams.makeCapture = [this](uint32_t) -> IVideoCapture* { return new RecordingCapture(record, startResult); };
        seams.detachPlugin = [this](IVideoCapture*) { ++record.detaches; };
        CGlobalDeviceManager::SetSeamsForTesting(seams);
    }
    void TearDown() override
    {
        // The manager is let go before the seams are cleared, and the base fixture is torn down
        // last. A test that released the manager itself sets unknown to null, which skips this
        // step.
        if (unknown)
            unknown->NonDelegatingRelease();
        CGlobalDeviceManager::SetSeamsForTesting({});
        WAudioSetCreateForTesting(nullptr);
        VideoModuleFixture::TearDown();
    }
    // Makes the manager and keeps one reference in unknown for TearDown to give back. The checks
    // here do not stop the test, so callers assert that the result is not null.
    CGlobalDeviceManager* Create()
    {
        HRESULT hr = E_FAIL;
        unknown = CGlobalDeviceManager::CreateInstance(nullptr, &framework, &hr);
        EXPECT_EQ(hr, S_OK);
        // The module entry's reference.
        if (unknown)
            unknown->NonDelegatingAddRef();
        return static_cast<CGlobalDeviceManager*>(unknown);
    }
    // A list entry with no capture object attached: the fourth field stays null.
    static VideoCapDevItem Camera(int32_t id, int32_t type, av_device::IVideoCapturePlugin* plugin = nullptr)
    {
        return VideoCapDevItem{id, type, plugin, nullptr, L"id", L"cam", L"desc"};
    }

    IdentityFramework framework;
    FRAMEWORKSDK::INonDelegatingUnknown* unknown = nullptr;
    std::vector<VideoCapDevItem> cameras;
    CaptureRecord record;
    HRESULT startResult = S_OK;
};

TEST_F(GlobalDeviceManagerTest, IsOneObjectAndServesItsInterface)
{
    CGlobalDeviceManager* first = Create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CGlobalDeviceManager::GetInstance(), first);
    HRESULT hr = E_FAIL;
    // Asking again yields the same object. Create took a single reference and the single release
    // further down makes GetInstance null, so this call must not leave a reference behind.
    EXPECT_EQ(CGlobalDeviceManager::CreateInstance(nullptr, &framework, &hr), unknown);
    EXPECT_EQ(hr, S_OK);
    IAVDevManager* manager = nullptr;
    ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IAVDevManager, reinterpret_cast<void**>(&manager)), S_OK);
    EXPECT_EQ(manager, static_cast<IAVDevManager*>(first));
    manager->Release();
    // Microphones come from the engine, which the manager told to read its devices.
    EXPECT_EQ(manager->GetAudioCapDevCount(), 1);
    wchar_t name[4] = {L'#', L'#', L'#', L'#'};
    // "mic" needs four characters with its terminator. A buffer of three is refused and left
    // untouched, which the '#' filling makes visible.
    EXPECT_EQ(manager->GetAudioCapDevInfo(0, name, 3), E_OUTOFMEMORY);
    EXPECT_EQ(name[0], L'#');
    ASSERT_EQ(manager->GetAudioCapDevInfo(0, name, 4), S_OK);
    EXPECT_EQ(std::wstring(name), L"mic");
    // Without a framework there is no manager.
    unknown->NonDelegatingRelease();
    // The reference is already given back; without this TearDown would release it a second time.
    unknown = nullptr;
    EXPECT_EQ(CGlobalDeviceManager::GetInstance(), nullptr);
    EXPECT_EQ(CGlobalDeviceManager::CreateInstance(nullptr, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(CGlobalDeviceManager::CreateInstance(nullptr, &framework, nullptr), nullptr);
}

// Switching between devices needs a new capture object when their types differ or when the old
// device is not in the list.
TEST_F(GlobalDeviceManagerTest, NeedRecreateVideoCapture)
{
    TypedPlugin plugin(513);
    cameras = {Camera(0, 0), Camera(1, 0), Camera(3, 513, &plugin)};
    CGlobalDeviceManager* manager = Create();
    ASSERT_NE(manager, nullptr);
    struct Case
    {
        uint32_t from;
        uint32_t to;
        bool recreate;
    };
    // Devices 0 and 1 are both type 0, so 0 to 1 keeps the object, while 3 has type 513 and forces
    // a new one either way. Ids 2, 5 and 7 are not listed: the same id twice and an unlisted
    // target give false, an unlisted source gives true.
    for (const Case& c : {Case{2, 2, false}, Case{0, 1, false}, Case{0, 5, false}, Case{7, 1, true},
                          Case{0, 3, true}, Case{3, 1, true}})
        EXPECT_EQ(manager->NeedRecreateVideoCapture(c.from, c.to), c.recreate) << c.from << " -> " << c.to;
}

TEST_F(GlobalDeviceManagerTest, VideoPluginsJoinTheListUntilTheNextDeviceChange)
{
    cameras = {Camera(0, 0)};
    CGlobalDeviceManager* manager = Create();
    ASSERT_NE(manager, nullptr);
    TypedPlugin plugin(7);
    // Adding the same plugin twice succeeds both times but makes one entry: one camera and one
    // plugin give the count of 2 below.
    EXPECT_EQ(manager->AddVideoPlugin(&plugin, L"plug"), S_OK);
    EXPECT_EQ(manager->AddVideoPlugin(&plugin, L"plug"), S_OK);
    EXPECT_EQ(manager->AddVideoPlugin(nullptr, L"plug"), E_POINTER);
    EXPECT_EQ(manager->AddVideoPlugin(&plugin, nullptr), E_POINTER);
    VideoCapDevInfo records[4];
    ASSERT_EQ(manager->GetVideoCapDevInfo(records, 4), 2u);
    // Plugins follow the cameras in the list and carry -1 in place of a device id.
    EXPECT_EQ(records[1].nDevID, -1);
    EXPECT_EQ(records[1].pPlugin, &plugin);
    EXPECT_EQ(std::wstring(records[1].szName), L"plug");
    EXPECT_TRUE(manager->FindCapDevItem(&plugin));

    // An array too small is filled as far as it goes.
    EXPECT_EQ(manager->GetVideoCapDevInfo(records, 0), 0u);
    EXPECT_EQ(manager->GetVideoCapDevInfo(records, 1), 1u);

    // The list is read again from the cameras seam, which knows only camera 0, so the added plugin
    // drops out and the count falls from 2 to 1.
    EXPECT_EQ(manager->NotifyCapDeviceChange(), S_OK);
    EXPECT_FALSE(manager->FindCapDevItem(&plugin));
    EXPECT_EQ(manager->GetVideoCapDevInfo(records, 4), 1u);
    EXPECT_EQ(manager->RemoveVideoPlugin(nullptr), E_POINTER);
    // Removing a plugin that is no longer listed still succeeds.
    EXPECT_EQ(manager->RemoveVideoPlugin(&plugin), S_OK);
    EXPECT_FALSE(manager->QueryVideoCapDevice(0));
}

TEST_F(GlobalDeviceManagerTest, CaptureObjectsAreMadeStartedAndLetGo)
{
    CGlobalDeviceManager* manager = Create();
    ASSERT_NE(manager, nullptr);
    const Video_CapEnc_Param param = kes_fakes::CaptureTestParam(320, 240);
    NoFrames sink;
    // A non-null marker that is never dereferenced, so that the failed start below can be seen to
    // set the pointer to null.
    IVideoCapture* capture = reinterpret_cast<IVideoCapture*>(1);
    EXPECT_EQ(manager->CreateVideoCapture(1, nullptr, &sink, &capture), E_POINTER);
    EXPECT_EQ(manager->CreateVideoCapture(1, &param, nullptr, &capture), E_POINTER);
    EXPECT_EQ(manager->CreateVideoCapture(1, &param, &sink, nullptr), E_POINTER);

    // A failing result with its high bit set, hence the cast to the signed HRESULT. The manager
    // must pass it on unchanged and stop and release the half-made object once each.
    startResult = static_cast<HRESULT>(0x80070005);
    EXPECT_EQ(manager->CreateVideoCapture(1, &param, &sink, &capture), startResult);
    EXPECT_EQ(capture, nullptr);
    EXPECT_EQ(record.stops, 1);
    EXPECT_EQ(record.releases, 1);

    startResult = S_OK;
    ASSERT_EQ(manager->CreateVideoDisableCapture(2, &param, &sink, &capture), S_OK);
    ASSERT_NE(capture, nullptr);
    // The record still holds the release from the failed start, so this one makes 2; destroying
    // null adds nothing.
    manager->DestroyVideoCapture(capture);
    manager->DestroyVideoCapture(nullptr);
    EXPECT_EQ(record.releases, 2);
}

TEST_F(GlobalDeviceManagerTest, RemovingAVideoPluginDetachesItFromItsCaptureObject)
{
    TypedPlugin plugin(9);
    // The listed object gets a record of its own, because the detach is counted by the seam in the
    // fixture's record.
    CaptureRecord listed;
    auto* capture = new RecordingCapture(listed, S_OK);
    cameras = {Camera(0, 0), VideoCapDevItem{-1, 9, &plugin, capture, L"", L"plug", L""}};
    CGlobalDeviceManager* manager = Create();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->RemoveVideoPlugin(&plugin), S_OK);
    EXPECT_EQ(record.detaches, 1);
    EXPECT_FALSE(manager->FindCapDevItem(&plugin));
    // Removing the plugin detaches it but leaves the capture object alive, so the test deletes it
    // here.
    capture->Release();
}

TEST_F(GlobalDeviceManagerTest, RealCameraListAndCaptureObjectOnAFakeCamera)
{
    // Drops the seams SetUp installed, before Create, so that the manager works with the real list
    // and capture object.
    CGlobalDeviceManager::SetSeamsForTesting({});
    auto camera = std::make_shared<kes_fakes::FakeCamera>("cam", std::vector<platform::CameraSize>{{320, 240}});
    kes_fakes::ScopedCameraList list({camera});
    CGlobalDeviceManager* manager = Create();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetVideoCapDevCount(), 1u);
    VideoCapDevInfo records[2];
    ASSERT_EQ(manager->GetVideoCapDevInfo(records, 2), 1u);
    EXPECT_EQ(records[0].nDevID, 0);
    EXPECT_EQ(std::wstring(records[0].szName), L"cam");
    wchar_t name[64];
    EXPECT_EQ(manager->GetVideoCapDevInfo(0, name, 64), S_OK);
    EXPECT_EQ(manager->GetVideoCapDevInfo(0, nullptr, 64), E_INVALIDARG);
    EXPECT_EQ(manager->GetVideoCapDevInfo(0, name, 0), E_INVALIDARG);

    const Video_CapEnc_Param param = kes_fakes::CaptureTestParam(320, 240);
    NoFrames sink;
    IVideoCapture* capture = nullptr;
    ASSERT_EQ(manager->CreateVideoCapture(4, &param, &sink, &capture), S_OK);
    ASSERT_NE(capture, nullptr);
    capture->StopCapture();
    manager->DestroyVideoCapture(capture);

    camera->FailStarts(platform::CameraError::Busy);
    // The variable still holds the address of the object destroyed above, so the null check that
    // follows proves the failed call overwrote it.
    EXPECT_LT(manager->CreateVideoCapture(5, &param, &sink, &capture), 0);
    EXPECT_EQ(capture, nullptr);
}

TEST(GlobalDeviceManagerIdTest, CountsUpAndStaysDistinctAcrossThreads)
{
    // Other tests of this program make devices and sources first: the sequence goes on from there.
    const uint32_t first = CGlobalDeviceManager::GenerateID();
    EXPECT_GE(first, 1u);
    std::vector<std::vector<uint32_t>> got(8);
    std::vector<std::thread> threads;
    // Each thread appends to its own vector, so no lock is needed. The outer vector has its final
    // size already, which keeps the captured references valid.
    for (auto& ids : got)
        threads.emplace_back([&ids] {
            for (int i = 0; i < 1000; ++i)
                ids.push_back(CGlobalDeviceManager::GenerateID());
        });
    // The vectors may be read only after every thread has finished.
    for (auto& thread : threads)
        thread.join();
    std::set<uint32_t> all;
    for (const auto& ids : got)
        all.insert(ids.begin(), ids.end());
    // 8 threads of 1000 ids give 8000 distinct values. With the lowest at first + 1 and the
    // highest at first + 8000 there is no gap either: if first is 5, they are exactly 6 to 8005.
    EXPECT_EQ(all.size(), 8000u);
    EXPECT_EQ(*all.begin(), first + 1);
    EXPECT_EQ(*all.rbegin(), first + 8000);
}

} // namespace
