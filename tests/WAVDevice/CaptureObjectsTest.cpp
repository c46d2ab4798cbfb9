// The two capture objects: the built-in one over the capture-and-encode source (a fake camera
// of the platform layer behind it) and the plug-in one over its own processor, with a fake
// plug-in that records what it is asked and delivers samples on the test's thread.
#include "WVideo/VideoModuleFixture.h"
#include "fakes/FakeCamera.h"
#include "TempDir.h"

#include "WAVDevice/PluginVideoCapture.h"
#include "WAVDevice/VideoCapture.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

using av_device::CPluginVideoCapture;
using av_device::CVideoCapture;
using av_device::PluginVideoFormat;
using av_device::PluginVideoSample;
using kes_fakes::FakeCamera;
using kes_fakes::ScopedCameraList;

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor opendir
// itself holds, so the total is a fixed amount too high. Compare two results rather than reading
// one alone. If the folder can't be opened the result is 0.
int OpenDescriptorCount()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++n;
        closedir(dir);
    }
    return n;
}

class NullSink final : public IVideoDataSink
{
public:
    // Takes every frame and drops it, for tests that look at calls, logs or files instead of the
    // stream.
    HRESULT OnVideoData(uint64_t, const void*, uint32_t, bool) override { return S_OK; }
};

// Each call adds one line to calls, so a test can compare both what was asked and in what order.
// Nothing here is locked, so calls and Deliver belong on the test's own thread.
class FakePlugin final : public av_device::IVideoCapturePlugin
{
public:
    explicit FakePlugin(int32_t type) : m_type(type) {}

    int32_t GetType() override { return m_type; }
    HRESULT ShowPropertyPage(void*) override
    {
        calls.push_back("page");
        // An unusual result, so a test can tell that the capture object hands back the plug-in's
        // own answer and not one it made up.
        return 0x1234;
    }
    HRESULT StartStop(int32_t kind, bool start) override
    {
        calls.push_back("startstop " + std::to_string(kind) + " " + std::to_string(start));
        return S_OK;
    }
    HRESULT SetSampleCallback(int32_t kind, av_device::PluginSampleCallback cb, void* context) override
    {
        // A null callback is logged as "cleared", which is how the detach test sees the callback
        // being taken away.
        calls.push_back("callback " + std::to_string(kind) + (cb ? " set" : " cleared"));
        callback = cb;
        this->context = context;
        return S_OK;
    }
    HRESULT SetFormat(int32_t kind, const void* format, uint32_t size) override
    {
        calls.push_back("setformat " + std::to_string(kind) + " " + std::to_string(size));
        // The copy takes a whole PluginVideoFormat; size goes only into the log, where the tests
        // check it to be 28.
        std::memcpy(&requested, format, sizeof(requested));
        // The request is granted unchanged, so GetFormat reads back exactly what SetFormat was
        // given.
        inForce = requested;
        return S_OK;
    }
    HRESULT GetFormat(int32_t kind, void* format, uint32_t size) override
    {
        calls.push_back("getformat " + std::to_string(kind) + " " + std::to_string(size));
        std::memcpy(format, &inForce, sizeof(inForce));
        return S_OK;
    }

    // One I420 frame of the format given, through the registered callback.
    void Deliver(const PluginVideoFormat* format, uint32_t formatSize, uint32_t width, uint32_t height)
    {
        // The buffer follows width and height, not the record, so a test can send data that
        // disagrees with its format. For 320 × 240 it is 115200 bytes. It lives only until Deliver
        // returns.
        std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2, 100);
        PluginVideoSample sample;
        sample.format = format;
        sample.formatSize = formatSize;
        sample.timestampMs = 2000;
        sample.data = frame.data();
        sample.length = frame.size();
        // In a helper this leaves Deliver only; the calling test runs on with the failure
        // recorded.
        ASSERT_NE(callback, nullptr);
        // Runs on the caller's thread, so whatever the capture object does before its callback
        // returns can be checked straight after Deliver.
        callback(context, &sample);
    }

    std::vector<std::string> calls;
    PluginVideoFormat requested{};
    PluginVideoFormat inForce{};
    av_device::PluginSampleCallback callback = nullptr;
    void* context = nullptr;

private:
    const int32_t m_type;
};

// The video module initialised with its log kept, and the dump folder put back after each test.
class CaptureObjectsTest : public wvideo_test::VideoModuleFixture
{
protected:
    void TearDown() override
    {
        av_device::SetCaptureDumpFolder("");
        VideoModuleFixture::TearDown();
    }
};

TEST_F(CaptureObjectsTest, CapabilitiesTellTheKindsApart)
{
    auto* builtIn = new CVideoCapture(1);
    FakePlugin plugin(0);
    auto* fromPlugin = new CPluginVideoCapture(2, &plugin);
    // Starts at a value neither object reports, so the check for 1 shows that the first call wrote
    // it, and the check for 0 that the second did too.
    uint32_t capabilities = 7;
    EXPECT_EQ(builtIn->GetCapabilities(&capabilities), S_OK);
    EXPECT_EQ(capabilities, 1u);
    EXPECT_EQ(fromPlugin->GetCapabilities(&capabilities), S_OK);
    EXPECT_EQ(capabilities, 0u);
    EXPECT_EQ(builtIn->GetCapabilities(nullptr), E_POINTER);
    EXPECT_EQ(fromPlugin->GetCapabilities(nullptr), E_POINTER);
    EXPECT_EQ(builtIn->Release(), S_OK);
    EXPECT_EQ(fromPlugin->Release(), S_OK);
}

TEST_F(CaptureObjectsTest, TheBuiltInKindWithoutASourceFailsEveryForwardingSlot)
{
    // StartCapture is deliberately not called: without it there is no source to forward to.
    auto* capture = new CVideoCapture(1);
    Video_CapEnc_Param param;
    int32_t value = 0;
    wchar_t name[64];
    // A braced list is evaluated in order, so the index in a failure message names the call: slot
    // #0 is SetUseExternalImageData, slot #5 is GetParam.
    const HRESULT results[] = {
        capture->SetUseExternalImageData(true),
        capture->SetVideoBitRate(100000),
        capture->SetVideoMinBitrate(100000),
        capture->SetAdaptationListener(nullptr),
        capture->SetParam(&param),
        capture->GetParam(&param),
        capture->ShowPropertyPage(nullptr),
        capture->ShowConfigPage(nullptr),
        capture->ShowCrossbar(nullptr),
        capture->GetVideoInputInfo(0, name, 64, &value),
        capture->GetVideoColor(0, &value),
        capture->SetVideoColor(0, 1),
        capture->SetVideoInput(0, 0, true),
        capture->SetText(L"x"),
        capture->SetText2(L"x", 0, 1, 2, 0, 0),
        capture->SetText3(1, L"x", 0, 1, 2, 0, 0),
        capture->SetRawDataCallback(nullptr, nullptr),
        capture->EnableEncode(true),
        capture->WriteVideoSample(nullptr, 0, 0),
        capture->AdjustVideoParamByWndSize(320, 240),
    };
    for (size_t i = 0; i < std::size(results); ++i)
        EXPECT_EQ(results[i], E_FAIL) << "slot #" << i;
    // This returns a count and not an HRESULT, so having no source shows as 0 and it can't join
    // the table above.
    EXPECT_EQ(capture->GetVideoInputCount(), 0);
    capture->Release();
}

TEST_F(CaptureObjectsTest, ACameraThatCannotBeOpenedFailsTheBuiltInStart)
{
    auto camera = std::make_shared<FakeCamera>("cam", std::vector<platform::CameraSize>{{320, 240}});
    // Has to be set before StartCapture, which is where the camera gets opened.
    camera->FailStarts(platform::CameraError::Busy);
    ScopedCameraList list({camera});
    auto* capture = new CVideoCapture(3);
    NullSink sink;
    const Video_CapEnc_Param param = kes_fakes::CaptureTestParam(320, 240);
    EXPECT_LT(capture->StartCapture(&param, &sink), 0);
    // The failed start leaves no source behind: the object answers as one that was never started,
    // and stopping it still succeeds.
    EXPECT_EQ(capture->SetVideoBitRate(100000), E_FAIL);
    EXPECT_EQ(capture->StopCapture(), S_OK);
    capture->Release();
}

TEST_F(CaptureObjectsTest, TheDumpGoesToTheDumpFolderAndASecondStartClosesTheFirstFile)
{
    auto camera = std::make_shared<FakeCamera>("cam", std::vector<platform::CameraSize>{{320, 240}});
    ScopedCameraList list({camera});
    kes_test::TempDir dir("capture-dump");
    auto* capture = new CVideoCapture(3);
    NullSink sink;
    const Video_CapEnc_Param param = kes_fakes::CaptureTestParam(320, 240);
    ASSERT_EQ(capture->StartCapture(&param, &sink), S_OK);

    // A folder that doesn't exist, so the dump file can't be created; the failure must not leave a
    // path behind.
    av_device::SetCaptureDumpFolder((dir.Path() / "missing").string());
    EXPECT_EQ(capture->StartRecordCapEnc(), E_FAIL);
    EXPECT_TRUE(capture->DumpPath().empty());

    av_device::SetCaptureDumpFolder(dir.Path().string());
    // Taken while the capture is already running, so its own descriptors are in the baseline and
    // only the dump file can move the count.
    const int before = OpenDescriptorCount();
    ASSERT_EQ(capture->StartRecordCapEnc(), S_OK);
    const std::string first = capture->DumpPath();
    // rfind with position 0 can match only at the start, so this tests that the path begins with
    // the folder.
    EXPECT_EQ(first.rfind(dir.Path().string(), 0), 0u);
    EXPECT_NE(first.find("-320x240.264"), std::string::npos);
    ASSERT_EQ(capture->StartRecordCapEnc(), S_OK);
    // Two starts but one more descriptor: before + 2 would mean the first file was still open.
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
    EXPECT_EQ(capture->StopRecordCapEnc(), S_OK);
    EXPECT_EQ(OpenDescriptorCount(), before);
    EXPECT_TRUE(capture->DumpPath().empty());
    capture->Release();
}

TEST_F(CaptureObjectsTest, ThePluginKindStartsStopsAndDetachesThePlugin)
{
    FakePlugin plugin(0);
    auto* capture = new CPluginVideoCapture(9, &plugin);
    NullSink sink;
    const Video_CapEnc_Param param = kes_fakes::CaptureTestParam(320, 240);
    EXPECT_EQ(capture->StartCapture(nullptr, &sink), E_POINTER);
    EXPECT_EQ(capture->StartCapture(&param, nullptr), E_POINTER);
    ASSERT_EQ(capture->StartCapture(&param, &sink), S_OK);
    // The format is set and read back before the callback goes in, and the plug-in starts last, so
    // no sample can come before the format is known. The numbers are the kind, 2, and the record's
    // 28 bytes. The two refused starts above left no entry, so their null checks come before any
    // call to the plug-in.
    const std::vector<std::string> started{"setformat 2 28", "getformat 2 28", "callback 2 set", "startstop 2 1"};
    EXPECT_EQ(plugin.calls, started);
    EXPECT_EQ(plugin.requested.size, 28u);
    EXPECT_EQ(plugin.requested.fourcc, 0x30323449u);
    EXPECT_EQ(plugin.requested.frameRate, 15u);
    EXPECT_EQ(plugin.requested.width, 320u);
    EXPECT_EQ(plugin.requested.height, 240u);
    EXPECT_EQ(plugin.requested.bitsPerPixel, 12u);
    // Agrees with the 12 bits per pixel: 320 × 240 × 12 / 8 = 115200 bytes.
    EXPECT_EQ(plugin.requested.imageSize, 320u * 240 * 3 / 2);
    Video_CapEnc_Param got;
    EXPECT_EQ(capture->GetParam(&got), S_OK);
    EXPECT_EQ(got.encParam.nBitRate, 1500000);
    EXPECT_EQ(capture->GetParam(nullptr), E_POINTER);
    EXPECT_EQ(capture->ShowPropertyPage(nullptr), 0x1234);

    // Drops the start's entries so that the next comparison sees only what detaching does.
    plugin.calls.clear();
    // Detaching stops the plug-in before clearing its callback and gives the same pointer back.
    // From then on calls that need the plug-in answer E_NOINTERFACE, while StopCapture still
    // succeeds.
    EXPECT_EQ(capture->DetachPlugin(), &plugin);
    const std::vector<std::string> stopped{"startstop 2 0", "callback 2 cleared"};
    EXPECT_EQ(plugin.calls, stopped);
    EXPECT_EQ(capture->ShowPropertyPage(nullptr), E_NOINTERFACE);
    EXPECT_EQ(capture->SetParam(&param), E_NOINTERFACE);
    EXPECT_EQ(capture->StartCapture(&param, &sink), E_NOINTERFACE);
    EXPECT_EQ(capture->StopCapture(), S_OK);
    capture->Release();
    // Releasing after a detach must not reach the plug-in again; its owner may already have
    // destroyed it.
    EXPECT_EQ(plugin.calls, stopped);
}

TEST_F(CaptureObjectsTest, ThePluginKindIgnoresWhatItCannotDo)
{
    FakePlugin plugin(0);
    auto* capture = new CPluginVideoCapture(9, &plugin);
    NullSink sink;
    const Video_CapEnc_Param param = kes_fakes::CaptureTestParam(320, 240);
    ASSERT_EQ(capture->StartCapture(&param, &sink), S_OK);
    // Cleared after the start, so an empty list further down proves that none of the ignored calls
    // got through to the plug-in.
    plugin.calls.clear();
    const uint32_t reconfigures = capture->Reconfigures();
    std::vector<uint8_t> frame(320 * 240 * 3 / 2);
    // The calls in this group report success yet change nothing: the bit rate read back is still
    // 1500000, not 64000. The later group answers E_NOTIMPL instead, so callers can tell the two
    // apart.
    EXPECT_EQ(capture->SetVideoBitRate(64000), S_OK);
    EXPECT_EQ(capture->WriteVideoSample(frame.data(), static_cast<uint32_t>(frame.size()), 0), S_OK);
    EXPECT_EQ(capture->SetVideoMinBitrate(1), S_OK);
    EXPECT_EQ(capture->StartRecordCapEnc(), S_OK);
    Video_CapEnc_Param got;
    capture->GetParam(&got);
    EXPECT_EQ(got.encParam.nBitRate, 1500000);
    EXPECT_TRUE(plugin.calls.empty());
    EXPECT_EQ(capture->Reconfigures(), reconfigures);
    EXPECT_EQ(capture->ShowConfigPage(nullptr), E_NOTIMPL);
    EXPECT_EQ(capture->ShowCrossbar(nullptr), E_NOTIMPL);
    EXPECT_EQ(capture->GetVideoInputInfo(0, nullptr, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(capture->SetVideoInput(0, 0, true), E_NOTIMPL);
    EXPECT_EQ(capture->GetVideoInputCount(), 0);
    capture->Release();
}

TEST_F(CaptureObjectsTest, AFixedSizePluginIsNotResizedForTheWindow)
{
    // Type 513 is the fixed-size one. Adding the type to 40 gives stream ids 553 and 40, so each
    // round counts only its own log lines.
    for (int32_t type : {513, 0}) {
        FakePlugin plugin(type);
        auto* capture = new CPluginVideoCapture(40 + type, &plugin);
        NullSink sink;
        const Video_CapEnc_Param param = kes_fakes::CaptureTestParam(640, 480);
        ASSERT_EQ(capture->StartCapture(&param, &sink), S_OK);
        // Succeeds for both types, which leaves the log as the only sign of whether the resize
        // went further.
        EXPECT_EQ(capture->AdjustVideoParamByWndSize(800, 600), S_OK);
        const std::string reached = "SetWndSize stmid[" + std::to_string(40 + type) + "]";
        EXPECT_EQ(wvideo_test::LoggedCount(reached), type == 513 ? 0u : 1u) << type;
        capture->Release();
    }
}

TEST_F(CaptureObjectsTest, APluginSampleOfANewFormatReconfiguresBeforeItIsWritten)
{
    FakePlugin plugin(0);
    auto* capture = new CPluginVideoCapture(11, &plugin);
    NullSink sink;
    const Video_CapEnc_Param param = kes_fakes::CaptureTestParam(320, 240);
    ASSERT_EQ(capture->StartCapture(&param, &sink), S_OK);
    // Read after the start, so the checks below measure only what the delivered samples cause.
    const uint32_t start = capture->Reconfigures();

    PluginVideoFormat same = plugin.inForce;
    plugin.Deliver(&same, 28, 320, 240);
    EXPECT_EQ(capture->Reconfigures(), start);

    PluginVideoFormat smaller = plugin.inForce;
    smaller.width = 160;
    smaller.height = 120;
    smaller.imageSize = 160 * 120 * 3 / 2;
    plugin.Deliver(&smaller, 28, 160, 120);
    // One sample with a 160 × 120 record brings exactly one reconfiguration, and its 28800 bytes
    // then fit the new size.
    EXPECT_EQ(capture->Reconfigures(), start + 1);
    // Written after the reconfiguration: the processor took its size.
    EXPECT_EQ(wvideo_test::LoggedCount("Invalid video sample size"), 0u);

    // A record of another size is not read at all: no reconfiguration, no write.
    PluginVideoFormat other = smaller;
    other.width = 320;
    // Both checks below could fail here: the width of 320 differs from the 160 in force, and the
    // 115200 bytes would be logged as a wrong size if written. The record size of 24 instead of 28
    // is what stops the sample.
    plugin.Deliver(&other, 24, 320, 240);
    EXPECT_EQ(capture->Reconfigures(), start + 1);
    EXPECT_EQ(wvideo_test::LoggedCount("Invalid video sample size"), 0u);

    // A sample without a record is written as it is; this one has the old size.
    plugin.Deliver(nullptr, 0, 320, 240);
    // 115200 bytes against the 28800 now expected. This also shows that the message does get
    // logged, which gives the zero counts above their meaning.
    EXPECT_EQ(wvideo_test::LoggedCount("Invalid video sample size"), 1u);
    capture->Release();
}

} // namespace
