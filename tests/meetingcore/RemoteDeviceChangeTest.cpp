// Remote changes of the local devices' parameters, remote camera control and desktop-share
// control arrive as relays that the room server stamps with their sender: only the cells of the
// gate's table may reach the window and the devices, a refusal leaves the stored configuration
// as it was, and the requested video width is snapped to the standard sizes.
#include "MeetingFixture.h"

#include "meetingcore/config/VideoParamUtil.h"
#include "meetingcore/confctrl/actions/ConfMainAction.h"

#include <fstream>
#include <sstream>

namespace {

using conftest::MeetingTest;

// Plays relayed requests from users of different standing into the main action and checks which of
// them reach the window and the stored configuration. The fixture fills the user manager with one
// user for each role and registers a window that records what it is asked and gives a preset
// answer. A request to change audio or video has two hurdles: the sender's right, and then the
// window's consent. Later tests check how the parameters are altered before the window sees them.
constexpr uint32_t kDeviceChair = 601;
constexpr uint32_t kSpeaker = 602;
constexpr uint32_t kDeviceAttender = 603;
// Has the chair's right but is marked as gone, which shows that the right alone is not enough.
constexpr uint32_t kOffline = 604;
// Is not added to the user manager, so a lookup finds nobody.
constexpr uint32_t kDeviceUnknown = 4242;
constexpr uint32_t kOtherAddressee = 605;
constexpr uint32_t kSharer = 606;

// Records each request before it answers, so a refused request still counts as asked. For camera
// and desktop control it keeps just the sender.
struct AskingWindow : IConfMainNotify
{
    bool OnSetAudioParamByRemote(const AudioParam& param) override
    {
        audio.push_back(param);
        return answer;
    }
    bool OnSetVideoParamByRemote(const VideoParam& param) override
    {
        video.push_back(param);
        return answer;
    }
    void OnControlCamera(uint32_t src, uint32_t, uint8_t, uint8_t) override { camera.push_back(src); }
    void OnVNCControlState(uint32_t src, uint32_t, uint8_t) override { desktop.push_back(src); }
    bool answer = true;
    std::vector<AudioParam> audio;
    std::vector<VideoParam> video;
    std::vector<uint32_t> camera;
    std::vector<uint32_t> desktop;
};

class RemoteDeviceChangeTest : public MeetingTest
{
protected:
    // The base fixture must be set up first, because the users go into its container. The window
    // is registered last, before any test sends a relay.
    void SetUp() override
    {
        MeetingTest::SetUp();
        AddLocalUser();
        Add(kDeviceChair, RoomUserInfo::RIGHT_CHAIR, 0, 0);
        Add(kSpeaker, RoomUserInfo::RIGHT_ATTENDER, RoomUserInfo::STATE_DONE, 0);
        Add(kDeviceAttender, RoomUserInfo::RIGHT_ATTENDER, 0, 0);
        Add(kOffline, RoomUserInfo::RIGHT_CHAIR, 0, 1); // a chair who left
        Add(kOtherAddressee, RoomUserInfo::RIGHT_ATTENDER, 0, 0);
        Add(kSharer, RoomUserInfo::RIGHT_ATTENDER, 0, 0, kSharing);
        action.SetNotify(&window);
    }
    void Add(uint32_t id, uint8_t right, uint8_t dataState, uint8_t userState, uint8_t vncState = 0)
    {
        RoomUserInfo user;
        user.dwUserID = id;
        user.bUserRight = right;
        user.bDataState = dataState;
        user.bUserState = userState;
        user.bVNCState = vncState;
        container.m_userManager.AddUser(user);
    }
    static constexpr uint8_t kSharing = 2;
    // A file that does not exist reads as empty text, so a comparison before and after also holds
    // when no file has been written.
    std::string UserFileText() const
    {
        std::ifstream in(UserFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Reads the whole record and changes one field, so that writing it back leaves the other
    // product settings alone.
    void SetVertical(bool vertical)
    {
        ClientConfig product;
        container.m_pConfConfig->ReadClientConfig(product);
        product.bCameraVerticalMode = vertical ? 1 : 0;
        container.m_pConfConfig->WriteClientConfig(product);
    }

    AskingWindow window;
    CConfMainAction action{&container};
};

// One sender and what it may do. Columns differ because the relays have different rules: an
// ordinary attender may change camera parameters but may not steer the camera.
struct GateRow
{
    const char* name;
    uint32_t src;
    // Chooses the addressee: the local user, or another member, in which case the relay must be
    // dropped whatever the sender's right is.
    bool toLocal;
    bool audioVideoAsked; // the chair and the main speaker only, camera control alike
    bool cameraTaken;     // any online participant
    bool desktopHeard;    // a participant sharing its desktop
};

TEST_F(RemoteDeviceChangeTest, EachRelayReachesTheWindowOnlyFromASenderWithItsRight)
{
    const std::vector<GateRow> rows = {
        {"chair", kDeviceChair, true, true, true, false},
        {"main speaker", kSpeaker, true, true, true, false},
        {"attender", kDeviceAttender, true, false, true, false},
        {"desktop sharer", kSharer, true, false, true, true},
        {"offline member", kOffline, true, false, false, false},
        {"unknown", kDeviceUnknown, true, false, false, false},
        {"chair to another", kDeviceChair, false, false, false, false},
        {"main speaker to another", kSpeaker, false, false, false, false},
        {"attender to another", kDeviceAttender, false, false, false, false},
        {"desktop sharer to another", kSharer, false, false, false, false},
        {"unknown to another", kDeviceUnknown, false, false, false, false},
    };
    for (const GateRow& row : rows)
        for (const bool answer : {true, false})
        {
            SCOPED_TRACE(std::string(row.name) + (answer ? ", window yes" : ", window no"));
            // Assigning a new value empties the records but keeps the object's address, so the
            // action's pointer to the window stays valid.
            window = AskingWindow{};
            window.answer = answer;
            const uint32_t dst = row.toLocal ? kLocalUser : kOtherAddressee;

            AudioParam stored;
            // Read again in each pass, because an accepted change stays: after the chair's first
            // pass the stored value is one higher, and the next pass starts from there.
            container.m_pConfConfig->ReadAudioParam(stored);
            NetworkParam netBefore;
            container.GetLoginNetworkParamFromCache(netBefore);
            const std::string fileBefore = UserFileText();

            AudioParam audio = stored;
            // One more than the stored value, so an applied change always differs from a dropped
            // one.
            audio.nAEC = stored.nAEC + 1;
            action.OnSetAudioParam(row.src, dst, audio);
            VideoParam video;
            video.nWidth = 640;
            video.nBitrate = 123000;
            // Sends the opposite of the current setting for the same reason: if it is on, the
            // relay asks for off.
            action.OnSetVideoParam(row.src, dst, static_cast<int8_t>(!netBefore.bEnableQos), video);
            action.OnSetCameraParam(row.src, dst, RemoteCameraParam{});
            action.OnControlCamera(row.src, dst, 3, 0);
            action.OnVNCControlState(row.src, dst, 1);

            EXPECT_EQ(window.audio.size(), row.audioVideoAsked ? 1u : 0u);
            EXPECT_EQ(window.camera, row.audioVideoAsked ? std::vector<uint32_t>{row.src} : std::vector<uint32_t>{});
            EXPECT_EQ(window.desktop, row.desktopHeard ? std::vector<uint32_t>{row.src} : std::vector<uint32_t>{});
            EXPECT_EQ(window.video.size(), row.audioVideoAsked ? 1u : 0u);
            // Both conditions are needed: an attender is stopped before the window is asked, while
            // a chair is asked and can still be turned down.
            const bool applied = row.audioVideoAsked && answer;
            AudioParam after;
            container.m_pConfConfig->ReadAudioParam(after);
            EXPECT_EQ(after.nAEC, applied ? audio.nAEC : stored.nAEC);
            NetworkParam netAfter;
            container.GetLoginNetworkParamFromCache(netAfter);
            EXPECT_EQ(netAfter.bEnableQos, applied ? !netBefore.bEnableQos : netBefore.bEnableQos);
            // The file is compared only for changes that were not applied, since an accepted one
            // may rewrite it.
            if (!applied)
            {
                EXPECT_EQ(UserFileText(), fileBefore);
            }
            // The camera change itself does nothing yet; what the gate drops is logged.
            const std::vector<std::string> lines = log->Lines();
            const bool cameraDropped = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.starts_with("OnSetCameraParam from");
            });
            // Camera parameters have no visible effect to check, so the log line stands for the
            // refusal: it must appear exactly when the sender is not entitled.
            EXPECT_EQ(cameraDropped, !row.cameraTaken);
            // Otherwise a refusal logged in this pass would be counted in the next one.
            log->Clear();
        }
}

// While the local user shares its desktop, its viewers' control states reach the window; a
// participant who has left does not count as a viewer.
TEST_F(RemoteDeviceChangeTest, ViewersOfTheLocalShareSendControlStates)
{
    RoomUserInfo local = Local();
    local.bVNCState = kSharing;
    // The manager holds its own record of the user, so the changed copy has to be written back
    // before the relays are sent.
    ASSERT_TRUE(container.m_userManager.ModifyUser(kLocalUser, local));
    // The attender and the chair were refused in the table above, where the local user was not
    // sharing. Now both pass, while the absent and the unknown user stay out.
    for (uint32_t src : {kDeviceAttender, kDeviceChair, kOffline, kDeviceUnknown})
        action.OnVNCControlState(src, kLocalUser, 1);
    action.OnVNCControlState(kDeviceAttender, kOtherAddressee, 1);
    EXPECT_EQ(window.desktop, (std::vector<uint32_t>{kDeviceAttender, kDeviceChair}));
}

TEST_F(RemoteDeviceChangeTest, TheWindowIsAskedWithLocalDevicesKeptAndAKnownEncoder)
{
    // Pairs of the encoder id sent and the id shown to the window: the unknown 9 is replaced by 6,
    // while 7 and 0 pass unchanged.
    for (const auto& [sent, asked] : std::vector<std::pair<int32_t, int32_t>>{{9, 6}, {7, 7}, {0, 0}})
    {
        window = AskingWindow{};
        AudioParam audio;
        audio.nEncoderID = sent;
        audio.nCapDevIndex = 1;
        audio.nPlayDevIndex = 1;
        action.OnSetAudioParam(kDeviceChair, kLocalUser, audio);
        ASSERT_EQ(window.audio.size(), 1u);
        EXPECT_EQ(window.audio[0].nEncoderID, asked) << sent;
        // The sender's device index 1 must not select a local device; the window sees 255 instead.
        EXPECT_EQ(window.audio[0].nCapDevIndex, 255);
        EXPECT_EQ(window.audio[0].nPlayDevIndex, 255);
    }
}

TEST_F(RemoteDeviceChangeTest, RequestedWidthsSnapToTheStandardSizes)
{
    struct Row
    {
        int32_t width;
        bool vertical;
        int32_t askedWidth;
        int32_t askedHeight;
    };
    // The expected sizes come from the table itself, so a new row at either end does not break the
    // test.
    const VideoDefaultParam* table = VideoParamUtil::GetParamsTable();
    const int last = VideoParamUtil::GetParamsCount() - 1;
    int row640 = 0;
    for (int i = 0; i <= last; ++i)
        if (table[i].width == 640)
            row640 = i;
    auto w = [&](int i) { return static_cast<int32_t>(table[i].width); };
    auto h = [&](int i) { return static_cast<int32_t>(table[i].height); };
    // If no row has this width, the index is still 0 and the test stops here unless the first row
    // happens to match.
    ASSERT_EQ(w(row640), 640);
    // Widths beyond the ends take the first or last row: 300 gives row 0 and 5000 the last. In
    // vertical mode the two sides change places, so 800 asks for the 640 row with 640 as its
    // height.
    const std::vector<Row> rows = {
        {800, false, 640, h(row640)},
        {300, false, w(0), h(0)},
        {5000, false, w(last), h(last)},
        {800, true, h(row640), 640},
        {5000, true, h(last), w(last)},
    };
    // The window refuses, so no request changes the stored configuration and each row starts from
    // the same state.
    window.answer = false;
    for (const Row& row : rows)
    {
        // Only the list is cleared; replacing the whole window would set its answer back to yes.
        window.video.clear();
        SetVertical(row.vertical);
        VideoParam video;
        video.nWidth = row.width;
        // An impossible height, which shows that the one sent is ignored and the table's is used.
        video.nHeigth = 1;
        action.OnSetVideoParam(kDeviceChair, kLocalUser, 0, video);
        ASSERT_EQ(window.video.size(), 1u);
        EXPECT_EQ(window.video[0].nWidth, row.askedWidth) << row.width << (row.vertical ? " vertical" : "");
        EXPECT_EQ(window.video[0].nHeigth, row.askedHeight) << row.width << (row.vertical ? " vertical" : "");
    }
}

} // namespace
