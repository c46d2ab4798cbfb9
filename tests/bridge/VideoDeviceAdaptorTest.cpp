// The video device adaptor against the fake camera: every method's operation and arguments as
// the fake records them, the sixteen capture-and-encode fields both ways with the record's other
// fields untouched, camera ids by index (13 cameras: indexes 12 and 13), overlay texts cut to 255
// characters, and, once the container has released the device, the "no device" answers with the
// out-arguments untouched and the released device not called.
#include "MediaAdaptorFixture.h"

#include "bridge/media/VideoDeviceAdaptor.h"

#include "QStringPrinter.h"

#include "WVideo/IVideoDataSink.h"
#include "WVideo/VideoCapEncParam.h"
#include "fakes/FakeVideoDevice.h"

#include <gtest/gtest.h>

#include <functional>

namespace videodevicetest {

using namespace mediatest;

// Plays both sides: the adaptor asks it for a sink and gets the same object back, so the device
// receives a real pointer, logged as "ptr".
class SinkObject final : public IVideoDataSinkAdaptor, public IVideoDataSink
{
public:
    IVideoDataSink* getVideoDataSink() override { return this; }
    HRESULT OnVideoData(uint64_t, const void*, uint32_t, bool) override { return S_OK; }
};

// Sixteen distinct values, one per carried field.
std::shared_ptr<Video_CapEnc_ParamObj> Distinct()
{
    auto param = std::make_shared<Video_CapEnc_ParamObj>();
    // Both nested objects are dereferenced right after construction, so Video_CapEnc_ParamObj has
    // to create them itself.
    Video_Capture_ParamObj& c = *param->videoCaptureParamObj;
    c.nCapDevIndex = 1;
    c.nWidth = 640;
    c.nHeight = 480;
    c.nFrameRate = 25;
    c.nVideoInputIndex = 2;
    c.nVideoStandand = 3;
    c.bVideoDenoise = 1;
    c.bVFlip = 1;
    c.nVideoCsp = 4;
    Video_Encoder_ParamObj& e = *param->videoEncoderParamObj;
    e.nEncoderID = 5;
    e.nEncoderMode = 6;
    // Differs from the capture rate of 25, so swapped rates would show as 24/25 in the log.
    e.nFrameRate = 24;
    e.nVBRQuality = 7;
    e.nQuality = 8;
    e.nBitRate = 512000;
    e.nKeyFrameInterval = 48;
    return param;
}

// Start values that a test can recognise, to see whether a call wrote to its out-arguments. The
// number has a bit above the low 32, so the 4 in the logged calls proves that only the low half
// went in.
struct Outs
{
    QString name = QStringLiteral("untouched");
    qint64 value = 0x100000004ll;
    std::shared_ptr<Video_CapEnc_ParamObj> param = std::make_shared<Video_CapEnc_ParamObj>();
};

// One table serves two tests: with a device the log and withDevice are compared, after its release
// withoutDevice is. A row that leaves out withDevice expects 0.
struct Row
{
    const char* what;
    std::function<qint64(VideoDeviceAdaptor&, Outs&)> call;
    Calls logged;
    qint64 withoutDevice;
    qint64 withDevice = 0;
};

class VideoDeviceAdaptorTest : public MediaAdaptorTest
{
protected:
    void SetUp() override
    {
        MediaAdaptorTest::SetUp();
        components.settings.video.recordQueries = true;
        // Two cameras and two inputs give the counts of 2 in the rows. Index 1 is used for
        // lookups, so an answer taken from the first entry (id 10, "Cam A") would be noticed.
        components.settings.video.cameras = {{10, L"Cam A"}, {11, L"Cam B"}};
        components.settings.video.inputs = {L"Composite", L"S-Video"};
    }

    // Some lambdas capture this to pass the address of a fixture member, so the rows must not
    // outlive the test.
    std::vector<Row> Rows()
    {
        using V = VideoDeviceAdaptor;
        const std::string described = "\"dev=1 640x480 fps=25/24 key=48 bps=512000 enc=5 mode=6\"";
        // Without a device, stopping and the two sink calls answer 1 and the id lookup -1, while
        // the rest answer 0. The lengths 9 and 0 given by the caller do not reach the device,
        // which is asked with 256. The colour 0x100000009 is cut to 9, but the second sink
        // argument stays 64 bits wide: 0x100000002 is logged as 4294967298.
        return {
            {"count", [](V& v, Outs&) { return v.getCapDevicesCount(); }, {"VideoDevice1.GetCapDevicesCount()"}, 0, 2},
            {"name", [](V& v, Outs& o) { return v.getCapDeviceInfo(1, &o.name, 9); },
             {"VideoDevice1.GetCapDeviceInfo(1,256)"}, 0},
            {"id", [](V& v, Outs&) { return v.GetCapDeviceIDByIndex(1); },
             {"VideoDevice1.GetCapDevicesCount()", "VideoDevice1.GetCapDeviceList(2)"}, -1, 11},
            {"start", [](V& v, Outs&) { return v.startCapture(Distinct()); },
             {"VideoDevice1.StartCapture(" + described + ")"}, 0},
            {"stop", [](V& v, Outs&) { return v.stopCapture(); }, {"VideoDevice1.StopCapture()"}, 1},
            {"add sink", [this](V& v, Outs&) { return v.addDataSink(&m_sink, 0x100000002ull); },
             {"VideoDevice1.AddDataSink(ptr,4294967298)"}, 1},
            {"remove sink", [this](V& v, Outs&) { return v.removeDataSink(&m_sink); },
             {"VideoDevice1.RemoveDataSink(ptr)"}, 1},
            {"set", [](V& v, Outs&) { return v.setParam(Distinct()); }, {"VideoDevice1.SetParam(" + described + ")"}, 0},
            {"get", [](V& v, Outs& o) { return v.getParam(o.param); }, {"VideoDevice1.GetParam()"}, 0},
            {"property page", [this](V& v, Outs&) { return v.showPropertyPage(&m_window); },
             {"VideoDevice1.ShowPropertyPage(ptr)"}, 0},
            {"config page", [this](V& v, Outs&) { return v.showConfigPage(&m_window); },
             {"VideoDevice1.ShowConfigPage(ptr)"}, 0},
            {"crossbar", [this](V& v, Outs&) { return v.showCrossbar(&m_window); }, {"VideoDevice1.ShowCrossbar(ptr)"}, 0},
            {"inputs", [](V& v, Outs&) { return v.getVideoInputCount(); }, {"VideoDevice1.GetVideoInputCount()"}, 0, 2},
            {"input", [](V& v, Outs& o) { return v.getVideoInputInfo(1, &o.name, 0, &o.value); },
             {"VideoDevice1.GetVideoInputInfo(1,256,4)"}, 0},
            {"get colour", [](V& v, Outs& o) { return v.getVideoColor(2, &o.value); }, {"VideoDevice1.GetVideoColor(2,4)"},
             0},
            {"set colour", [](V& v, Outs&) { return v.setVideoColor(2, 0x100000009ll); },
             {"VideoDevice1.SetVideoColor(2,9)"}, 0},
            {"input set", [](V& v, Outs&) { return v.setVideoInput(3, -1, true); },
             {"VideoDevice1.SetVideoInput(3,-1,true)"}, 0},
            {"text", [](V& v, Outs&) { return v.setText(QStringLiteral("abc")); }, {"VideoDevice1.SetText(\"abc\")"}, 0},
            {"text 2", [](V& v, Outs&) { return v.setText2(QStringLiteral("t"), 0xFF00FF, 1, 2, 3, 4); },
             {"VideoDevice1.SetText2(\"t\",16711935,1,2,3,4)"}, 0},
            {"text 3", [](V& v, Outs&) { return v.setText3(1, QStringLiteral("u"), 5, 6, 7, 8, 9); },
             {"VideoDevice1.SetText3(1,\"u\",5,6,7,8,9)"}, 0},
            {"enable", [](V& v, Outs&) { return v.enable(true); }, {"VideoDevice1.Enable(true)"}, 0},
            {"sample",
             [](V& v, Outs&) {
                 // The bytes live only until the lambda returns, and the log shows just pointer,
                 // length and time. The time is the adaptor's first argument but the device's
                 // last.
                 const uint8_t bytes[4] = {1, 2, 3, 4};
                 return v.writeVideoSample(1.5, bytes, 4);
             },
             {"VideoDevice1.WriteVideoSample(ptr,4,1.5)"}, 0},
        };
    }

    fakes::FakeVideoDevice* Device()
    {
        // Null when there is no device at index 0 or it is not the fake, so a test asserts the
        // result before using it.
        return dynamic_cast<fakes::FakeVideoDevice*>(container.GetVideoDevice(0));
    }

    SinkObject m_sink;
    // Only its address matters: it stands in for a window and is logged as "ptr".
    int m_window = 0;
};

TEST_F(VideoDeviceAdaptorTest, EachMethodCallsItsOperationWithItsArguments)
{
    // The container has to be created first, because initWithIndex gives null while there is no
    // device.
    Create();
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(adaptor, nullptr);
    EXPECT_EQ(adaptor->videoDevice(), container.GetVideoDevice(0));
    for (const Row& row : Rows())
    {
        SCOPED_TRACE(row.what);
        // Drops the calls of the previous row and of the set-up. The comparison below is exact, so
        // an extra call fails as much as a missing one.
        components.log.Clear();
        Outs outs;
        EXPECT_EQ(row.call(*adaptor, outs), row.withDevice);
        EXPECT_EQ(components.log.Calls(), row.logged);
    }
}

TEST_F(VideoDeviceAdaptorTest, TheDevicesAnswersReachTheOutArguments)
{
    Create();
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(adaptor, nullptr);
    Outs outs;
    // A length of 0 still yields the whole name, so this argument does not limit the text.
    adaptor->getCapDeviceInfo(1, &outs.name, 0);
    EXPECT_EQ(outs.name, QStringLiteral("Cam B"));
    // The type goes in as its low half and comes back sign-extended.
    adaptor->getVideoInputInfo(1, &outs.name, 0, &outs.value);
    EXPECT_EQ(outs.name, QStringLiteral("S-Video"));
    EXPECT_EQ(outs.value, -2);
    // Puts the high half back before the next call. If only the low 32 bits were then written, -7
    // would read as 0x1FFFFFFF9, that is 8589934585.
    outs.value = 0x100000004ll;
    adaptor->getVideoColor(2, &outs.value);
    EXPECT_EQ(outs.value, -7);
}

TEST_F(VideoDeviceAdaptorTest, TheSixteenFieldsTravelBothWaysAndTheOthersStay)
{
    Create();
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(adaptor, nullptr);
    ASSERT_NE(Device(), nullptr);
    ASSERT_EQ(adaptor->setParam(Distinct()), 0);
    // The device got a zeroed record with the sixteen fields set.
    const Video_CapEnc_Param sent = Device()->LastParam();
    EXPECT_EQ(sent.nProfile, 0);
    EXPECT_EQ(std::vector<int32_t>({sent.capParam.nCapDevIndex, sent.capParam.nWidth, sent.capParam.nHeight,
                                    sent.capParam.nFrameRate, sent.capParam.nVideoInputIndex,
                                    sent.capParam.nVideoStandand, sent.capParam.bVideoDenoise, sent.capParam.bVFlip,
                                    sent.capParam.nVideoCsp}),
              std::vector<int32_t>({1, 640, 480, 25, 2, 3, 1, 1, 4}));
    // The last three zeros are fields that the object does not carry. They are 0 because setParam
    // starts from a zeroed record.
    EXPECT_EQ(std::vector<int32_t>({sent.encParam.nEncoderID, sent.encParam.nEncoderMode, sent.encParam.nFrameRate,
                                    sent.encParam.nVBRQuality, sent.encParam.nQuality, sent.encParam.nBitRate,
                                    sent.encParam.nKeyFrameInterval, sent.encParam.nSliceMaxSize,
                                    sent.encParam.nSpeedLevel, sent.encParam.nRotation}),
              std::vector<int32_t>({5, 6, 24, 7, 8, 512000, 48, 0, 0, 0}));

    // Read back into a new object: every field as sent.
    auto back = std::make_shared<Video_CapEnc_ParamObj>();
    // Depends on the setParam call above: the fake hands back the record it was last given.
    ASSERT_EQ(adaptor->getParam(back), 0);
    const auto expected = Distinct();
    const Video_Capture_ParamObj& c = *back->videoCaptureParamObj;
    const Video_Encoder_ParamObj& e = *back->videoEncoderParamObj;
    EXPECT_EQ(std::vector<int32_t>({c.nCapDevIndex, c.nWidth, c.nHeight, c.nFrameRate, c.nVideoInputIndex,
                                    c.nVideoStandand, c.bVideoDenoise, c.bVFlip, c.nVideoCsp, e.nEncoderID,
                                    e.nEncoderMode, e.nFrameRate, e.nVBRQuality, e.nQuality, e.nBitRate,
                                    e.nKeyFrameInterval}),
              std::vector<int32_t>({1, 640, 480, 25, 2, 3, 1, 1, 4, 5, 6, 24, 7, 8, 512000, 48}));

    // The converter leaves the record's other fields as they are.
    Video_CapEnc_Param record;
    // Marks the four fields that the object has no counterpart for. The converter is called
    // directly because setParam supplies its own zeroed record, which could not show whether these
    // values survive.
    record.nProfile = 77;
    record.encParam.nSliceMaxSize = 1200;
    record.encParam.nSpeedLevel = 3;
    record.encParam.nRotation = 90;
    VideoDeviceAdaptor::Video_CapEnc_ParamObjToVideo_CapEnc_Param(expected, &record);
    EXPECT_EQ(record.nProfile, 77);
    EXPECT_EQ(record.encParam.nSliceMaxSize, 1200);
    EXPECT_EQ(record.encParam.nSpeedLevel, 3);
    EXPECT_EQ(record.encParam.nRotation, 90);
    EXPECT_EQ(record.encParam.nBitRate, 512000);
}

TEST_F(VideoDeviceAdaptorTest, CameraIdsByIndexOverThirteenCameras)
{
    // Removes the two cameras from SetUp. With them still in front, index 12 would give 110
    // instead of 112, and index 13 would exist.
    components.settings.video.cameras.clear();
    for (int32_t i = 0; i < 13; ++i)
        components.settings.video.cameras.push_back({100 + i, L"Cam"});
    Create();
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(adaptor, nullptr);
    EXPECT_EQ(adaptor->GetCapDeviceIDByIndex(0), 100);
    EXPECT_EQ(adaptor->GetCapDeviceIDByIndex(12), 112);
    // Thirteen cameras have indexes 0 to 12, so 13 is the first one past the end. It and a
    // negative index both give -1.
    EXPECT_EQ(adaptor->GetCapDeviceIDByIndex(13), -1);
    EXPECT_EQ(adaptor->GetCapDeviceIDByIndex(-1), -1);
}

TEST_F(VideoDeviceAdaptorTest, ACameraTheDeviceDidNotDescribeHasNoId)
{
    // Only the first of the two cameras is described. Index 1 still names a camera, so the answer
    // has to come from the descriptions received and not from the camera count alone.
    components.settings.video.reportedDescriptions = 1;
    Create();
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(adaptor, nullptr);
    EXPECT_EQ(adaptor->GetCapDeviceIDByIndex(0), 10);
    EXPECT_EQ(adaptor->GetCapDeviceIDByIndex(1), -1);
}

TEST_F(VideoDeviceAdaptorTest, OverlayTextsAreCutTo255Characters)
{
    Create();
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(adaptor, nullptr);
    components.log.Clear();
    adaptor->setText(QString(300, QChar('x')));
    // A null QString is still sent on, as an empty text, and is not skipped.
    adaptor->setText(QString());
    EXPECT_EQ(components.log.Calls(),
              (Calls{"VideoDevice1.SetText(\"" + std::string(255, 'x') + "\")", "VideoDevice1.SetText(\"\")"}));
}

TEST_F(VideoDeviceAdaptorTest, OnlyAnIndexWithADeviceGivesAnAdaptor)
{
    // Even index 0 gives nothing before Create, because no device exists yet.
    EXPECT_EQ(VideoDeviceAdaptor::initWithIndex(0), nullptr);
    Create();
    EXPECT_NE(VideoDeviceAdaptor::initWithIndex(0), nullptr);
    EXPECT_EQ(VideoDeviceAdaptor::initWithIndex(1), nullptr);
    // The low 32 bits of this index are 0, so cutting it before the range check would wrongly find
    // device 0.
    EXPECT_EQ(VideoDeviceAdaptor::initWithIndex(0x100000000ull), nullptr);
}

TEST_F(VideoDeviceAdaptorTest, OnceTheContainerReleasedTheDeviceEveryMethodAnswersItsNoDeviceValue)
{
    Create();
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(adaptor, nullptr);
    container.DestroyComponent();
    // Proves that the device is really gone while the adaptor is still held. The log is then
    // cleared, so the release itself is not taken for a call.
    ASSERT_TRUE(components.log.Has("VideoDevice1.Released"));
    components.log.Clear();
    for (const Row& row : Rows())
    {
        SCOPED_TRACE(row.what);
        Outs outs;
        // A marker for the "get" row: a getParam that filled the object without a device would
        // overwrite it.
        outs.param->videoCaptureParamObj->nWidth = 99;
        EXPECT_EQ(row.call(*adaptor, outs), row.withoutDevice);
        EXPECT_EQ(outs.name, QStringLiteral("untouched"));
        EXPECT_EQ(outs.value, 0x100000004ll);
        EXPECT_EQ(outs.param->videoCaptureParamObj->nWidth, 99);
    }
    // The log is not cleared inside the loop, so this one check covers every row.
    EXPECT_TRUE(components.log.Calls().empty());
}

} // namespace videodevicetest
