// Other participants' requests for the local devices' parameters, answered by the in-meeting
// action from the stored settings and the fake devices; the replies are checked as sent.
#include "MeetingFixture.h"

#include "meetingcore/confctrl/actions/ConfMainAction.h"

namespace {

using conftest::MeetingTest;
using Texts = std::vector<std::string>;

// Each test arranges the stored settings and cameras, calls the action's request handlers directly
// with a requester and an addressee, and compares the XML texts returned by Sent(). Replies are
// told apart by their inner msg id: 6719 for audio, 6720 for video and 6709 for cameras. Where
// components are created, the order matters: settings first, then CreateComponent, then a bare
// Sent() to drop earlier texts, then the requests. The expected strings are the wire format, so a
// changed default or element order shows up here as a failed comparison.
constexpr uint32_t kAsker = 600;

class DeviceParamRequestsTest : public MeetingTest
{
protected:
    void SetUp() override
    {
        MeetingTest::SetUp();
        AddLocalUser();
        // Both names come back as Input entries in every paramitem of the video reply.
        components.settings.video.inputs = {L"Composite", L"S-Video"};
    }
    void UseCameras(int count)
    {
        components.settings.video.cameras.clear();
        // The first value starts at 10 while the names start at 0, so a reply that gives CapDevId
        // 0 for Cam 0 is reporting the position in the list, not this stored number.
        for (int i = 0; i < count; ++i)
            components.settings.video.cameras.push_back({10 + i, L"Cam " + std::to_wstring(i)});
    }

    CConfMainAction action{&container};
};

TEST_F(DeviceParamRequestsTest, WithoutDevicesAudioAndCameraAreNotAnsweredAndVideoIsEmpty)
{
    action.OnAudioParamReq(kAsker, kLocalUser);
    action.OnCameraParamReq(kAsker, kLocalUser);
    // This is the one request of the three that produces a text, so a size of 1 below also proves
    // that the two before it stayed silent.
    action.OnVideoParamReq(kAsker, kLocalUser);
    const Texts sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], R"(<cmd id="6700"><SrcUserID val="501"/><DstUserID val="600"/><msg id="6720">)"
                       R"(<MaxVideoWidth val="0"/><MaxVideoHeight val="0"/><MaxQulity val="0"/><MaxBitRate val="0"/>)"
                       R"(<MaxFrameRate val="0"/><IndexCur val="0"/><EnableQos val="0"/></msg></cmd>)");
}

TEST_F(DeviceParamRequestsTest, RepliesCarryTheStoredSettingsAndDeviceNames)
{
    UseCameras(8);
    container.CreateComponent();
    ASSERT_TRUE(container.StartAudioDevices());
    // Drops whatever was sent during start-up; otherwise sent[0] would not be the audio answer.
    Sent();
    action.OnAudioParamReq(kAsker, kLocalUser);
    // Video is asked before cameras, which fixes the indexes below: sent[1] is video and sent[2]
    // is cameras.
    action.OnVideoParamReq(kAsker, kLocalUser);
    action.OnCameraParamReq(kAsker, kLocalUser);
    const Texts sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // The answers go from the addressee back to the requester.
    EXPECT_EQ(sent[0],
              R"(<cmd id="6700"><SrcUserID val="501"/><DstUserID val="600"/><msg id="6719">)"
              R"(<PlayDevice val="Speaker 0"/><PlayDevice val="Speaker 1"/><CapDevice val="Mic 0"/><CapDevice val="Mic 1"/>)"
              R"(<CapDevId val="255"/><PlayDevId val="255"/><CapInput val="0"/><CapVolume val="100"/><PlayVolume val="100"/>)"
              R"(<CapVolumeAutoAdjust val="1"/><EncoderID val="6"/><AEC val="1"/><ANS val="1"/><FEC val="1"/><AGC val="0"/>)"
              R"(<VAD val="1"/><AutoAdjust val="1"/><AudioEngine val="1"/></msg></cmd>)");

    // Eight cameras, at most six channels: six items, each with its camera's name and inputs.
    const std::string item = R"(<paramitem><CapDevice val="Cam N"/><VideoInputList><Input val="Composite"/>)"
                             R"(<Input val="S-Video"/></VideoInputList><EncoderID val="3"/><EncoderMode val="2"/>)"
                             R"(<FrameRate val="10"/><VBRQuality val="70"/><Bitrate val="307200"/>)"
                             R"(<KeyFrameInterval val="20"/><CapDevId val="N"/><Width val="352"/><Heigth val="288"/>)"
                             R"(<VideoInput val="0"/><VideoStandand val="1"/><AutoAdjust val="0"/><Denoise val="1"/>)"
                             R"(<VSlip val="0"/><ShowSysTime val="0"/><ShowUserName val="1"/><DefCamera val="0"/>)"
                             R"(</paramitem>)";
    std::string video = R"(<cmd id="6700"><SrcUserID val="501"/><DstUserID val="600"/><msg id="6720">)"
                        R"(<MaxVideoWidth val="640"/><MaxVideoHeight val="480"/><MaxQulity val="100"/>)"
                        R"(<MaxBitRate val="800"/><MaxFrameRate val="25"/><IndexCur val="0"/><EnableQos val="0"/>)";
    // Stops at Cam 5; Cam 6 and Cam 7 are stored but must not appear in the reply.
    for (int i = 0; i < 6; ++i)
    {
        std::string numbered = item;
        // Searching from the start again ends because the replacement no longer matches: for i = 2
        // the 7 characters val="N" become val="2". The quoted "Cam N" is not hit here and is
        // handled by the next loop.
        for (size_t at = numbered.find("val=\"N\""); at != std::string::npos; at = numbered.find("val=\"N\""))
            numbered.replace(at, 7, "val=\"" + std::to_string(i) + "\"");
        for (size_t at = numbered.find("Cam N"); at != std::string::npos; at = numbered.find("Cam N"))
            numbered.replace(at, 5, "Cam " + std::to_string(i));
        video += numbered;
    }
    video += "</msg></cmd>";
    EXPECT_EQ(sent[1], video);

    // One video device: one camera item, named after the camera its channel uses.
    EXPECT_EQ(sent[2], R"(<cmd id="6700"><SrcUserID val="501"/><DstUserID val="600"/><msg id="6709"><ParamItem>)"
                       R"(<Name val="Cam 0"/><MediaID val="0"/><DevIndex val="0"/><Type val="0"/><Port val="0"/>)"
                       R"(<BaudRate val="9600"/><AddrCode val="1"/></ParamItem></msg></cmd>)");
}

TEST_F(DeviceParamRequestsTest, AVerticalCameraReportsPortraitSizes)
{
    UseCameras(1);
    ClientConfig product;
    // Read, change two fields and write back, so the rest of the product configuration keeps its
    // values.
    container.m_pConfConfig->ReadClientConfig(product);
    product.bCameraVerticalMode = 1;
    product.config.bEnableMultiVideo = 1;
    container.m_pConfConfig->WriteClientConfig(product);
    container.CreateComponent();
    Sent();
    action.OnVideoParamReq(kAsker, kLocalUser);
    const Texts sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Width and height trade places compared with the test above: 640x480 becomes 480x640, and the
    // item's 352x288 becomes 288x352. Searching for fragments leaves the other fields of the reply
    // unchecked.
    EXPECT_NE(sent[0].find(R"(<MaxVideoWidth val="480"/><MaxVideoHeight val="640"/>)"), std::string::npos);
    // With multi-video enabled in this configuration the index is -1, where the other tests expect
    // 0.
    EXPECT_NE(sent[0].find(R"(<IndexCur val="-1"/>)"), std::string::npos);
    EXPECT_NE(sent[0].find(R"(<Width val="288"/><Heigth val="352"/>)"), std::string::npos);
}

} // namespace
