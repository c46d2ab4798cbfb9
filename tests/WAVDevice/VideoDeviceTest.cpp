// The video device component over capture objects that record what they are asked: its default
// parameters, demand-driven capture, parameter custody, the sink fan-out, its events and the
// answers to bad input.
#include "CaptureLogMgr.h"
#include "VideoDeviceHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using av_device::CVideoDevice;
using vdtest::VideoDeviceFixture;
using Calls = std::vector<std::string>;
using Events = std::vector<std::pair<uint32_t, uint64_t>>;

// Keeps what it is handed.
class FrameKeeper final : public IVideoDataSink
{
public:
    // Copies the bytes, since the buffer belongs to the caller. There is no lock, so frames must
    // come on the thread that reads the list, as they do when a test calls Encoded itself.
    HRESULT OnVideoData(uint64_t userValue, const void* data, uint32_t length, bool keyFrame) override
    {
        seen.push_back({userValue, std::string(static_cast<const char*>(data), length), keyFrame});
        return S_OK;
    }
    struct Frame
    {
        uint64_t userValue;
        std::string bytes;
        bool keyFrame;
        // Lets a whole list of frames be compared with an expected list in one check.
        bool operator==(const Frame&) const = default;
    };
    std::vector<Frame> seen;
};

bool IgnoreNotice(uint32_t, void*, uint64_t, uint32_t, void*)
{
    return true;
}

WBASE_NOTIFY PreviewNotify()
{
    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.pfnNotify = &IgnoreNotice;
    return n;
}

// The default mode is 4, so an entry ending in "mode1" shows that the device replaced the caller's
// mode before starting.
Video_CapEnc_Param CameraParam(int32_t index, int32_t width, int32_t mode = 4)
{
    Video_CapEnc_Param p;
    p.capParam.nCapDevIndex = index;
    p.capParam.nWidth = width;
    p.encParam.nEncoderMode = mode;
    return p;
}

// One edge case: what the test does, what the capture objects were asked and which events came.
struct EdgeCase
{
    // Also becomes the generated test's name, so it must be unique and made of letters and digits.
    const char* name;
    // Gets the fixture as well as the device, for cases that look at the event log during the run.
    std::function<void(VideoDeviceFixture&, CVideoDevice&)> run;
    Calls calls;
    Events events;
    // Set before the device is made.
    bool setParamStarts = false;
};

void PrintTo(const EdgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoDeviceEdge : public VideoDeviceFixture, public ::testing::WithParamInterface<EdgeCase>
{
protected:
    void Configure(IConfigCenter& centre) override
    {
        // Runs before the device is made. Cases without the flag leave the key unset and so see
        // the default behaviour.
        if (GetParam().setParamStarts)
            centre.Set("avcore.video.capture.a2", "true");
    }
};

// Serves the cases only as an identity to add and remove. No case plays a frame, so nothing
// collects in it between tests.
FrameKeeper g_edgeSink;

// The expected calls and events end when run returns, before TearDown. A case that leaves capture
// running therefore lists no "stop" or "release".
const EdgeCase kEdgeCases[] = {
    {"DefaultsWithoutCapture",
     [](VideoDeviceFixture&, CVideoDevice& d) {
         // The odd values of 1 must be overwritten: GetParam fills in the stored defaults even
         // though it answers E_FAIL when nothing is capturing.
         Video_CapEnc_Param p;
         p.capParam.nWidth = 1;
         p.encParam.nBitRate = 1;
         EXPECT_EQ(d.GetParam(&p), E_FAIL);
         EXPECT_EQ(p.capParam.nWidth, 320);
         EXPECT_EQ(p.capParam.nHeight, 240);
         EXPECT_EQ(p.capParam.nFrameRate, 15);
         EXPECT_EQ(p.encParam.nEncoderID, 3);
         EXPECT_EQ(p.encParam.nBitRate, 256000);
         EXPECT_EQ(p.encParam.nKeyFrameInterval, 15);
     },
     {},
     {}},
    {"RenderThenSinkStartsOnceAndLastConsumerStops",
     [](VideoDeviceFixture&, CVideoDevice& d) {
         const WBASE_NOTIFY n = PreviewNotify();
         uint32_t render = 0;
         // The preview alone starts capture, without encoding. Adding the sink only turns encoding
         // on, and removing it turns encoding off while the preview keeps the object running.
         // Removing the preview then stops and releases it.
         ASSERT_EQ(d.AddRender(nullptr, &n, &render), S_OK);
         EXPECT_EQ(d.AddDataSink(&g_edgeSink, 1), S_OK);
         EXPECT_EQ(d.RemoveDataSink(&g_edgeSink), S_OK);
         EXPECT_EQ(d.RemoveDataSink(&g_edgeSink), S_OK) << "an unknown sink";
         EXPECT_EQ(d.RemoveRender(render), S_OK);
     },
     {"start dev0 mode1", "listener none", "raw set", "encode on", "encode off", "stop", "release"},
     {{0x1004, 0}, {0x1005, 0}}},
    {"SinkTwiceIsOneConsumer",
     [](VideoDeviceFixture&, CVideoDevice& d) {
         // Registrations of one sink are not counted: two adds are undone by a single remove,
         // which ends capture.
         d.AddDataSink(&g_edgeSink, 1);
         d.AddDataSink(&g_edgeSink, 2);
         d.RemoveDataSink(&g_edgeSink);
     },
     // The new object encodes at once for the first sink, and every registration asks again.
     {"start dev0 mode1", "listener none", "raw set", "encode on", "encode on", "encode on", "stop", "release"},
     {{0x1004, 0}, {0x1005, 0}}},
    {"SetParamWhileIdleStoresTheRecord",
     [](VideoDeviceFixture&, CVideoDevice& d) {
         // Goes in with mode 4 and reads back as 1, while the width of 640 is kept. The E_FAIL
         // only says that no capture object exists.
         Video_CapEnc_Param p = CameraParam(1, 640);
         EXPECT_EQ(d.SetParam(&p), S_OK);
         Video_CapEnc_Param back;
         EXPECT_EQ(d.GetParam(&back), E_FAIL);
         EXPECT_EQ(back.capParam.nWidth, 640);
         EXPECT_EQ(back.encParam.nEncoderMode, 1) << "average bitrate on every change";
     },
     {},
     {}},
    {"SetParamWhileIdleStartsUnderTheKey",
     [](VideoDeviceFixture&, CVideoDevice& d) {
         // The same call as in the case before, but with the key set it starts capture on camera
         // 1. This start raises no event, hence the empty event list.
         Video_CapEnc_Param p = CameraParam(1, 640);
         EXPECT_EQ(d.SetParam(&p), S_OK);
         Video_CapEnc_Param back;
         EXPECT_EQ(d.GetParam(&back), S_OK) << "live parameters";
         EXPECT_EQ(back.capParam.nWidth, 640);
     },
     {"start dev1 mode1", "listener none", "raw set"},
     {},
     true},
    {"SetParamOnTheSameKindOfCameraKeepsTheObject",
     [](VideoDeviceFixture&, CVideoDevice& d) {
         // Cameras 0 and 1 are both of type 0, so the running object takes the new parameters
         // through SetParam. No stop or second start event follows.
         Video_CapEnc_Param first = CameraParam(0, 320);
         ASSERT_EQ(d.StartCapture(&first), S_OK);
         Video_CapEnc_Param next = CameraParam(1, 640);
         EXPECT_EQ(d.SetParam(&next), S_OK);
     },
     {"start dev0 mode1", "listener none", "raw set", "setparam dev1 w640"},
     {{0x1004, 0}}},
    {"SetParamOnACameraNeedingANewObjectRestarts",
     [](VideoDeviceFixture&, CVideoDevice& d) {
         // Camera 2 is of type 5, so the object for camera 0 cannot be kept. The old one is
         // stopped and released before the new one starts, and the second start event carries the
         // new camera index, 2.
         Video_CapEnc_Param first = CameraParam(0, 320);
         ASSERT_EQ(d.StartCapture(&first), S_OK);
         Video_CapEnc_Param next = CameraParam(2, 640);
         EXPECT_EQ(d.SetParam(&next), S_OK);
     },
     {"start dev0 mode1", "listener none", "raw set", "stop", "release", "start dev2 mode1", "listener none",
      "raw set"},
     {{0x1004, 0}, {0x1005, 0}, {0x1004, 2}}},
    {"InputChosenByTypeIsReappliedToTheNextObject",
     [](VideoDeviceFixture&, CVideoDevice& d) {
         // The call fails but its type is remembered. The next start applies it right after
         // StartCapture as "input 0 5 0": the 5 survives, and the 3 is replaced by 0.
         EXPECT_EQ(d.SetVideoInput(3, 5, false), E_FAIL) << "no capture object";
         Video_CapEnc_Param p;
         ASSERT_EQ(d.StartCapture(&p), S_OK);
     },
     {"start dev0 mode1", "input 0 5 0", "listener none", "raw set"},
     {{0x1004, 0}}},
    {"InputChosenByIndexIsStored",
     [](VideoDeviceFixture&, CVideoDevice& d) {
         // With true as the last argument the 5 lands in the parameter record as the input index.
         // The object gets it with the start parameters, so no separate input call appears.
         d.SetVideoInput(3, 5, true);
         Video_CapEnc_Param back;
         d.GetParam(&back);
         EXPECT_EQ(back.capParam.nVideoInputIndex, 5);
         ASSERT_EQ(d.Enable(true), S_OK);
     },
     {"start dev0 mode1", "listener none", "raw set"},
     {{0x1004, 0}}},
    {"WindowSizeWhileIdle",
     [](VideoDeviceFixture& f, CVideoDevice& d) {
         // The event is raised even though the call fails for want of a capture object. 0x10280
         // does not fit in 16 bits and loses its top bit, leaving 0x280, which is 640.
         EXPECT_EQ(d.AdjustVideoParamByWndSize(0x10280, 360), E_FAIL);
         EXPECT_EQ(f.events.lastSize, (0x280u << 16) | 360u) << "both taken as 16 bits";
     },
     {},
     {{0x1002, 0}}},
    {"LowBandwidthCarriesTheStream",
     [](VideoDeviceFixture& f, CVideoDevice& d) {
         EXPECT_EQ(d.NotifyLowBandwidth(), S_OK);
         // The stream id is known only at run time, so the event is checked here instead of in the
         // table. Taking it also empties the log, which is why the expected list is empty.
         const Events events = f.events.Take();
         ASSERT_EQ(events.size(), 1u);
         EXPECT_EQ(events[0], std::make_pair(0x1003u, static_cast<uint64_t>(d.GetStreamId())));
     },
     {},
     {}},
    {"EventsOnlyInMode5",
     [](VideoDeviceFixture& f, CVideoDevice& d) {
         // Keeps the log's callback but changes the mode, so an event raised by mistake would
         // still be seen. The refused null does not bring events back: capture starts and stops
         // with none recorded.
         WBASE_NOTIFY other = f.events.Target();
         other.nNotifyMode = WBASE_NOTIFYMODE_SYSVQUEUE;
         other.nThreadID = -1;
         EXPECT_EQ(d.SetEventNotify(&other), S_OK);
         EXPECT_EQ(d.SetEventNotify(nullptr), E_FAIL);
         Video_CapEnc_Param p;
         d.StartCapture(&p);
         d.NotifyLowBandwidth();
         d.StopCapture();
     },
     {"start dev0 mode1", "listener none", "raw set", "stop", "release"},
     {}},
};

TEST_P(VideoDeviceEdge, Case)
{
    // Two cameras of one type and one of another, which the SetParam cases use to tell a kept
    // object from a replaced one.
    cameras = {Camera(0, 0), Camera(1, 0), Camera(2, 5)};
    CVideoDevice& device = Device();
    // The list was still empty when SetUp made the manager, so the change is announced after
    // filling it.
    device.NotifyCapDeviceChange();
    // Discards whatever the preparation caused, so the comparison covers the case's own calls.
    journal.Take();
    // A failed ASSERT inside run leaves only that function, so the two comparisons below are still
    // made.
    GetParam().run(*this, device);
    EXPECT_EQ(journal.Take(), GetParam().calls);
    EXPECT_EQ(events.Take(), GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(Table, VideoDeviceEdge, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoDeviceFixture, SinksGetEncodedFramesInOrderUntilSendingIsDisabled)
{
    CVideoDevice& device = Device();
    FrameKeeper first;
    FrameKeeper second;
    device.AddDataSink(&first, 11);
    device.AddDataSink(&second, 22);
    // A second registration of the same sink. It must neither deliver frames twice nor replace the
    // value 11 with 33.
    device.AddDataSink(&first, 33);
    ASSERT_NE(Last(), nullptr);
    // Played on the test's own thread. The checks below do not wait, so they rely on the sinks
    // being called before Encoded returns.
    Last()->Encoded("key", 3, true);
    EXPECT_EQ(device.SetSendEnabled(false), S_OK);
    Last()->Encoded("dropped", 7, false);
    device.SetSendEnabled(true);
    // Removed after sending is enabled again, so the missing "delta" in the second list is due to
    // the removal alone.
    device.RemoveDataSink(&second);
    Last()->Encoded("delta", 5, false);
    EXPECT_EQ(first.seen, (std::vector<FrameKeeper::Frame>{{11, "key", true}, {11, "delta", false}}))
        << "the first user value stays";
    EXPECT_EQ(second.seen, (std::vector<FrameKeeper::Frame>{{22, "key", true}}));
}

TEST_F(VideoDeviceFixture, ForwardingWithoutACaptureObjectFails)
{
    frametest::CaptureLogMgr log;
    CVideoDevice& device = Device();
    int32_t value = 0;
    wchar_t name[8];
    // Starts at 9 to show that the call really writes 0, as its S_OK alone would not tell.
    uint32_t caps = 9;
    // With no capture object, calls that need one answer E_FAIL. Stopping and asking for
    // capabilities still succeed, and the input count is 0.
    EXPECT_EQ(device.SetUseExternalImageData(), E_FAIL);
    EXPECT_EQ(device.StartRecordCapEnc(), E_FAIL);
    EXPECT_EQ(device.StopRecordCapEnc(), E_FAIL);
    EXPECT_EQ(log.Count("ERR:CVideoDevice::StartRecordCapEnc capture not start!"), 1u);
    EXPECT_EQ(device.SetVideoMinBitrate(100000), E_FAIL);
    EXPECT_EQ(device.SetVideoBitRate(100000), E_FAIL);
    EXPECT_EQ(device.WriteVideoSample(nullptr, 0, 0.0), E_FAIL);
    EXPECT_EQ(device.GetVideoInputCount(), 0);
    EXPECT_EQ(device.GetVideoColor(1, &value), E_FAIL);
    EXPECT_EQ(device.GetVideoInputInfo(0, name, 8, &value), E_FAIL);
    EXPECT_EQ(device.StopCapture(), S_OK);
    EXPECT_EQ(device.GetCapabilities(&caps), S_OK);
    EXPECT_EQ(caps, 0u);
    // The listener is kept for the next capture object even so.
    EXPECT_EQ(device.SetAdaptationListener(reinterpret_cast<IBandwidthAdaptationRangeChange*>(&value)), E_FAIL);
    Video_CapEnc_Param p;
    ASSERT_EQ(device.StartCapture(&p), S_OK);
    // "listener set" shows that the listener refused earlier was handed to the new object. Taking
    // the list here leaves only the later calls for the final check.
    EXPECT_EQ(journal.Take(), (Calls{"start dev0 mode1", "listener set", "raw set"}));
    EXPECT_EQ(device.StartRecordCapEnc(), S_OK);
    EXPECT_EQ(device.StopRecordCapEnc(), S_OK);
    EXPECT_EQ(device.GetCapabilities(&caps), S_OK);
    EXPECT_EQ(caps, 1u);
    EXPECT_EQ(device.GetVideoInputCount(), 3);
    EXPECT_EQ(device.AdjustVideoParamByWndSize(640, 360), S_OK);
    // The capability and input count queries reached the object too, but JournalCapture does not
    // record them.
    EXPECT_EQ(journal.Take(), (Calls{"record start", "record stop", "wndsize 640x360"}));
}

TEST_F(VideoDeviceFixture, NullPointersAreRefused)
{
    CVideoDevice& device = Device();
    int32_t value = 0;
    wchar_t name[8];
    // No capture is running, so E_POINTER here rather than E_FAIL shows that the pointer is
    // checked before the capture state.
    EXPECT_EQ(device.GetParam(nullptr), E_POINTER);
    EXPECT_EQ(device.SetParam(nullptr), E_POINTER);
    EXPECT_EQ(device.StartCapture(nullptr), E_POINTER);
    EXPECT_EQ(device.GetCapabilities(nullptr), E_POINTER);
    EXPECT_EQ(device.GetVideoColor(0, nullptr), E_POINTER);
    EXPECT_EQ(device.GetVideoInputInfo(0, nullptr, 8, &value), E_POINTER);
    EXPECT_EQ(device.GetVideoInputInfo(0, name, 8, nullptr), E_POINTER);
    EXPECT_EQ(device.GetState(1, nullptr), E_POINTER);
    EXPECT_EQ(device.GetDrawRect(1, nullptr), E_POINTER);
    uint32_t render = 0;
    const WBASE_NOTIFY n = PreviewNotify();
    // AddRender answers a missing notify record or id pointer with E_FAIL, unlike the E_POINTER of
    // the calls above. A null render target is accepted by other tests.
    EXPECT_EQ(device.AddRender(nullptr, nullptr, &render), E_FAIL);
    EXPECT_EQ(device.AddRender(nullptr, &n, nullptr), E_FAIL);
    // Counts objects ever made, so one that was created and released again would be noticed too.
    EXPECT_EQ(journal.made, 0) << "nothing started";
}

TEST_F(VideoDeviceFixture, AFailedStartLeavesTheDeviceIdleAndUsable)
{
    frametest::CaptureLogMgr log;
    CVideoDevice& device = Device();
    // Differs from E_FAIL, so getting this value back shows that the capture object's own code is
    // passed through unchanged.
    journal.startResult = static_cast<HRESULT>(0x80040001);
    Video_CapEnc_Param p = CameraParam(1, 640);
    EXPECT_EQ(device.StartCapture(&p), static_cast<HRESULT>(0x80040001));
    EXPECT_EQ(log.Count("CVideoDevice::StartCapture InternalStartCapture fail"), 1u);
    EXPECT_EQ(log.Count("ERR:CVideoDevice::InternalStartCapture Create Capture Fail"), 1u);
    EXPECT_EQ(journal.alive, 0) << "the failed object went";
    Video_CapEnc_Param back;
    EXPECT_EQ(device.GetParam(&back), E_FAIL) << "idle";
    EXPECT_EQ(back.capParam.nWidth, 640) << "the new parameters are kept";

    const WBASE_NOTIFY n = PreviewNotify();
    uint32_t render = 0;
    // The first preview has to start capture, so it meets the same failure and returns the same
    // code.
    EXPECT_EQ(device.AddRender(nullptr, &n, &render), static_cast<HRESULT>(0x80040001));
    EXPECT_EQ(log.Count("ERR::CVideoDevice::AddRender, Chech device failed"), 1u);

    journal.startResult = S_OK;
    EXPECT_EQ(device.StartCapture(&p), S_OK);
    // Exactly one object is alive after the retry, so the two failed starts left none behind.
    EXPECT_EQ(journal.alive, 1);
    EXPECT_EQ(device.GetParam(&back), S_OK);
}

TEST_F(VideoDeviceFixture, ReleasingTheDeviceStopsCapture)
{
    CVideoDevice& device = Device();
    FrameKeeper sink;
    device.AddDataSink(&sink, 0);
    ASSERT_EQ(journal.alive, 1);
    // Drops the entries of the start, leaving only what the release of the device causes.
    journal.Take();
    // Gives back the fixture's reference with the sink still registered. Capture must end all the
    // same, by stop and then release.
    DropDevice();
    EXPECT_EQ(journal.alive, 0);
    EXPECT_EQ(journal.Take(), (Calls{"stop", "release"}));
}

TEST_F(VideoDeviceFixture, FrameworkExitStopsCaptureAndPreviews)
{
    // A framework for the device alone, so the exit is not run on the one the manager was made
    // with.
    devtest::IdentityFramework own;
    CVideoDevice& device = Device(&own);
    FrameKeeper sink;
    device.AddDataSink(&sink, 0);
    uint32_t render = 0;
    const WBASE_NOTIFY n = PreviewNotify();
    ASSERT_EQ(device.AddRender(nullptr, &n, &render), S_OK);
    // Succeeds before the exit, so the E_FAIL from the same call afterwards can only come from the
    // exit.
    ASSERT_EQ(device.Show(render, true), S_OK);
    ASSERT_EQ(journal.alive, 1);
    FRAMEWORKSDK::CFrameUnknown::RunFrameExit(&own);
    EXPECT_EQ(journal.alive, 0) << "capture stopped";
    EXPECT_EQ(device.Show(render, true), E_FAIL) << "the previews are gone with their threads";
    // Dropped here and not in TearDown, because the framework it was made for is a local that ends
    // with this test.
    DropDevice();
}

// The dump of the encoded stream is started and stopped while capture starts and stops on
// another thread: the record calls never reach a capture object that stopping deleted.
TEST_F(VideoDeviceFixture, RecordCallsRaceCaptureStops)
{
    CVideoDevice& device = Device();
    std::atomic<bool> done{false};
    std::thread recorder([&] {
        while (!done.load())
        {
            // The results are ignored: whether a capture object exists at that moment depends on
            // timing, and E_FAIL is a normal answer when it does not.
            device.StartRecordCapEnc();
            device.StopRecordCapEnc();
        }
    });
    Video_CapEnc_Param p;
    // Each pass makes a capture object and deletes it again, which gives the recorder 300 chances
    // to meet one on its way out.
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_EQ(device.StartCapture(&p), S_OK);
        ASSERT_EQ(device.StopCapture(), S_OK);
    }
    done.store(true);
    // Joined before the count is read, so no record call is still running when the test ends.
    recorder.join();
    EXPECT_EQ(journal.alive, 0);
}

TEST_F(VideoDeviceFixture, AnswersItsThreeInterfaces)
{
    CVideoDevice& device = Device();
    void* out = nullptr;
    ASSERT_EQ(device.QueryInterface(IID_IVideoEncSource, &out), S_OK);
    // The device has several interface bases at different addresses, so the returned pointer must
    // equal the cast to the one that was asked for.
    EXPECT_EQ(out, static_cast<IVideoEncSource*>(&device));
    // Balances the reference the query added. Without it the device would outlive the fixture's
    // release.
    static_cast<IVideoEncSource*>(out)->Release();
    ASSERT_EQ(device.QueryInterface(IID_IVideoRenderManager, &out), S_OK);
    EXPECT_EQ(out, static_cast<IVideoRenderManager*>(&device));
    static_cast<IVideoRenderManager*>(out)->Release();
    ASSERT_EQ(device.QueryInterface(IID_IVideoDevice, &out), S_OK);
    static_cast<IVideoDevice*>(out)->Release();
    EXPECT_EQ(device.QueryInterface(IID_IVideoDevice, nullptr), E_POINTER);
    EXPECT_GT(device.GetStreamId(), 0u);
    // Another method than GetStreamId above, differing only in the case of the last letter. This
    // one takes an argument and answers 0.
    EXPECT_EQ(device.GetStreamID(1), 0u);
    EXPECT_EQ(device.SetSyncTime(1, nullptr), E_NOTIMPL);
    EXPECT_EQ(device.Write(1, nullptr, 0), E_NOTIMPL);
}

} // namespace
