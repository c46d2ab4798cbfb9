// The data container adaptor over a started container whose framework makes the fake meeting
// components: the application step of every state, the initial video parameters as the user file
// holds them, the settings window's video and audio parameters at the fake devices, the group
// rooms, the current room and the start of the core.
#include "bridge/container/BridgeDataContainer.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/converters/MediaParamConverters.h"
#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "meetingcore/MeetingFixture.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ContainerCalls = std::vector<std::string>;

// The product's limits as the meeting fixture sets them.
constexpr uint32_t kProductMaxWidth = 640;
// In kbit/s, while the expected bitrates in the table below are in bit/s. 800 becomes 800000, well
// above the default rows' 359000, so the cap shows only in rows that lower it: 200 gives 200000,
// 300 gives 300000.
constexpr uint32_t kProductMaxKbps = 800;

// The adaptor member is built before SetUp runs and is handed no container. What joins it to the
// fixture's container is the scope object that SetUp creates, so adaptor calls belong between
// SetUp and TearDown.
class ConfDataContainerAdaptorTest : public conftest::MeetingTest
{
protected:
    void SetUp() override
    {
        conftest::MeetingTest::SetUp();
        m_useContainer.emplace(&container);
    }
    void TearDown() override
    {
        // Ends the scope before the base class tears down, the reverse of SetUp, so the bridge
        // does not go on pointing at a container that is being taken apart.
        m_useContainer.reset();
        conftest::MeetingTest::TearDown();
    }

    // Reads from the user file itself rather than through the container, so a check covers what
    // was really written. XPath's string() yields an empty text for a missing element, so an
    // absent key fails a comparison with a value instead of raising an error.
    std::string UserKey(const std::string& path)
    {
        return kes_test::XPath(UserFile(), "string(/Root/" + path + ")");
    }
    // Reads the whole product record, lets the caller change it and writes it back, so fields the
    // caller does not touch keep the values the fixture gave them.
    void SetProduct(const std::function<void(ClientConfig&)>& change)
    {
        ClientConfig product;
        container.m_pConfConfig->ReadClientConfig(product);
        change(product);
        container.m_pConfConfig->WriteClientConfig(product);
    }

    ConfDataContainerAdaptor adaptor;

private:
    // Optional so that the scope can begin in SetUp, once the base fixture is ready, and end in
    // TearDown rather than in the destructor.
    std::optional<ScopedBridgeDataContainer> m_useContainer;
};

TEST_F(ConfDataContainerAdaptorTest, TheApplicationStepOfEveryState)
{
    // Pairs of state id and expected step. Only 2, 3, 5 and 6 lead to a step of their own; the
    // other listed states give 0, and so does 42, which lies outside the run of the rest.
    const std::pair<int, int> steps[] = {{0, 0}, {2, 1}, {3, 2}, {4, 0}, {5, 3},
                                         {6, 4}, {7, 0}, {8, 0}, {9, 0}, {42, 0}};
    for (const auto& [state, step] : steps)
    {
        container.GetStateController()->SetCurStateID(state);
        EXPECT_EQ(adaptor.getAppStep(), step) << "state " << state;
    }
}

// The rows below fill this by position, so the order of the members is part of the table: swapping
// two neighbouring flags would still compile and silently change what a row tests.
struct InitialVideoCase
{
    const char* what;
    uint32_t broadcastCount = 16;
    bool dualDisplay = false;
    uint32_t maxWidth = kProductMaxWidth;
    uint32_t maxKbps = kProductMaxKbps;
    bool vertical = false;
    bool roomSetting = false;
    // Takes precedence over the room setting: the first row sets both flags and still expects the
    // stored records unchanged.
    bool sameUserAndRoom = false;
    // Expected in every one of the six records.
    int32_t width, height, frameRate, bitrate, encoder, encoderMode, vbrQuality;
};

// The stored records before the choice: what a case that leaves them shows. The default rows
// take encoder, mode and quality from the default record (kFromDefaults).
constexpr int32_t kFromDefaults = -1;
// These values differ from the results of the other rows (7 frames against 10 or 15, 99000 bit/s
// against 200000 and more), so a record that was wrongly left alone cannot pass for a computed
// one.
constexpr int32_t kStoredWidth = 1280, kStoredHeight = 720, kStoredRate = 7, kStoredBitrate = 99000;
constexpr int32_t kStoredEncoder = 3, kStoredMode = 1, kStoredQuality = 4;

// The lower 10 frames and 239000 bit/s need two broadcasts and a single display together; two with
// dual display get the same 15 and 359000 as four. The room rows expect mode 2 and 15 frames,
// although the test sets neither in the room's settings and the stored record holds 1 and 7.
const InitialVideoCase kInitialVideoCases[] = {
    {"same user and room: untouched", 16, false, kProductMaxWidth, kProductMaxKbps, false, true, true,
     kStoredWidth, kStoredHeight, kStoredRate, kStoredBitrate, kStoredEncoder, kStoredMode, kStoredQuality},
    // The room's 1280 x 720 at 500 kbit/s within 640 x 480 and 800 kbit/s.
    {"room setting", 16, false, kProductMaxWidth, kProductMaxKbps, false, true, false, 640, 480, 15, 500000, 6, 2, 8},
    {"room setting capped bitrate", 16, false, kProductMaxWidth, 300, false, true, false, 640, 480, 15, 300000, 6, 2, 8},
    {"two broadcasts on one display", 2, false, kProductMaxWidth, kProductMaxKbps, false, false, false,
     640, 480, 10, 239000, kFromDefaults, kFromDefaults, kFromDefaults},
    {"two broadcasts with dual display", 2, true, kProductMaxWidth, kProductMaxKbps, false, false, false,
     640, 480, 15, 359000, kFromDefaults, kFromDefaults, kFromDefaults},
    {"more broadcasts", 4, false, kProductMaxWidth, kProductMaxKbps, false, false, false,
     640, 480, 15, 359000, kFromDefaults, kFromDefaults, kFromDefaults},
    {"bitrate capped", 16, false, kProductMaxWidth, 200, false, false, false,
     640, 480, 15, 200000, kFromDefaults, kFromDefaults, kFromDefaults},
    // 300 x 480 turns landscape (480 x 300) and snaps to the smallest size.
    {"maximum width 300", 16, false, 300, kProductMaxKbps, false, false, false,
     352, 288, 15, 359000, kFromDefaults, kFromDefaults, kFromDefaults},
    {"portrait camera", 16, false, kProductMaxWidth, kProductMaxKbps, true, false, false,
     480, 640, 15, 359000, kFromDefaults, kFromDefaults, kFromDefaults},
};

// All cases run on one container, and each call may rewrite the six records and the last user and
// room. The loop therefore sets the product limits, the room flag, the records and the last
// configuration anew for each row.
TEST_F(ConfDataContainerAdaptorTest, InitialVideoParametersAsTheUserFileHoldsThem)
{
    constexpr uint32_t kRoom = 101;
    AddLocalUser();
    container.m_curRoomInfo.dwRoomID = kRoom;
    container.m_roomAVSetting.nEncoderID = 6;
    container.m_roomAVSetting.nVBRQuality = 8;
    container.m_roomAVSetting.nBitrate = 500; // kbit/s
    container.m_roomAVSetting.nWidth = 1280;
    container.m_roomAVSetting.nHeigth = 720;
    for (const InitialVideoCase& c : kInitialVideoCases)
    {
        SCOPED_TRACE(c.what);
        // Sets all five inputs in each pass, even those equal to the defaults, so that a limit
        // lowered by one row, such as 300 kbit/s, does not reach the next.
        SetProduct([&c](ClientConfig& product) {
            product.config.dwVideoBrdCount = c.broadcastCount;
            product.config.bEnableDualDisp = c.dualDisplay;
            product.config.dwVideoWidth = c.maxWidth;
            product.config.dwVideoBitrate = c.maxKbps;
            product.bCameraVerticalMode = c.vertical;
        });
        container.m_curRoomInfo.bUserSrvAVSetting = c.roomSetting;
        for (uint8_t media = 0; media < 6; ++media)
        {
            VideoParam stored;
            stored.nWidth = kStoredWidth;
            stored.nHeigth = kStoredHeight;
            stored.nFrameRate = kStoredRate;
            stored.nBitrate = kStoredBitrate;
            stored.nEncoderID = kStoredEncoder;
            stored.nEncoderMode = kStoredMode;
            stored.nVBRQuality = kStoredQuality;
            // Not a column of the table; the expected text below uses it to tell whether a result
            // began from the stored record or from the default one.
            stored.nKeyFrameInterval = 30;
            container.m_pConfConfig->WriteVideoParam(stored, media);
        }
        UserLastConfigInfo last;
        last.dwUserID = kLocalUser;
        // The user matches in all rows; the room alone decides. With 101 the call leaves the
        // records alone, with 102 it has to choose parameters afresh.
        last.dwRoomID = c.sameUserAndRoom ? kRoom : kRoom + 1;
        container.m_pConfConfig->WriteUserLastConfigInfo(last);

        adaptor.initVideoParam();

        VideoParam defaults;
        container.m_pConfConfig->GetDefaultVideoParam(defaults);
        auto orDefault = [](int32_t expected, int32_t fallback) { return expected == kFromDefaults ? fallback : expected; };
        // Eight values joined by blanks, in the same order as the concat() below; a field added to
        // one must be added to the other. The row "room setting" gives "640 480 15 500000 6 2 8
        // 30". The untouched row gets its 30 here because it also sets the room flag.
        std::string expected = std::to_string(c.width) + " " + std::to_string(c.height) + " " +
                               std::to_string(c.frameRate) + " " + std::to_string(c.bitrate) + " " +
                               std::to_string(orDefault(c.encoder, defaults.nEncoderID)) + " " +
                               std::to_string(orDefault(c.encoderMode, defaults.nEncoderMode)) + " " +
                               std::to_string(orDefault(c.vbrQuality, defaults.nVBRQuality)) + " " +
                               std::to_string(c.roomSetting ? 30 : defaults.nKeyFrameInterval);
        for (int media = 0; media < 6; ++media)
        {
            // The room setting starts from the stored record (key-frame interval 30), the default
            // rows from the default record.
            const std::string video = "/Root/Video" + std::to_string(media) + "/";
            EXPECT_EQ(kes_test::XPath(UserFile(), "concat(" + video + "VideoWidth,' '," + video + "VideoHeight,' '," +
                                                      video + "FrameRate,' '," + video + "Bitrate,' '," + video +
                                                      "VideoEncoder,' '," + video + "EncoderMode,' '," + video +
                                                      "VBRQuality,' '," + video + "KeyFrameInterval)"),
                      expected)
                << "medium " << media;
        }
        // After the call the file names the current user and room in all cases, also where it held
        // room 102 before. A second call for the same room would thus meet the untouched case.
        EXPECT_EQ(UserKey("UserLastConfigInfo/UserID"), std::to_string(kLocalUser));
        EXPECT_EQ(UserKey("UserLastConfigInfo/RoomID"), std::to_string(kRoom));
    }
}

TEST_F(ConfDataContainerAdaptorTest, AppliedVideoParametersKeepTheStoredEncoderSettings)
{
    // The number 2 ties the parts together: it is the camera's index, the id of the user's
    // channel, the number of the stored record and the capture device index in the request.
    components.settings.video.cameras = {{2, L"Cam"}};
    AddLocalUser();
    RoomUserInfo local = Local();
    VideoChannel closed;
    closed.bID = 2;
    local.vclMgr.AddChannel(closed);
    container.m_userManager.ModifyUser(kLocalUser, local);
    container.CreateComponent();
    // Each of these four differs from what the request asks for (45 against 99, 1 against 3, 7
    // against 9, 0 against 1), so the checks can tell which side won.
    VideoParam stored;
    stored.nKeyFrameInterval = 45;
    stored.nEncoderMode = 1;
    stored.nEncoderID = 7;
    stored.bAutoAdjust = 0;
    container.m_pConfConfig->WriteVideoParam(stored, 2);

    auto param = std::make_shared<VideoParamObj>();
    param->nCapDevIndex = 2;
    param->nWidth = 320;
    param->nHeigth = 240;
    param->nFrameRate = 15;
    param->nBitrate = 256000;
    param->nKeyFrameInterval = 99;
    param->nEncoderMode = 3;
    param->nEncoderID = 9;
    param->bAutoAdjust = 1;
    // Drops calls logged during the setup, so the comparison sees just what applying the
    // parameters causes.
    components.log.Clear();
    EXPECT_TRUE(adaptor.applyVideoParam(param));
    // Size, frame rate and bitrate come from the request; key-frame interval, encoder and mode
    // come from the stored record. The comparison is with a whole list, so a second start of the
    // device would fail it too.
    EXPECT_EQ(CallsOf({"VideoDevice1.Start"}),
              (ContainerCalls{"VideoDevice1.StartCapture(\"dev=2 320x240 fps=15/15 key=45 bps=256000 enc=7 mode=1\")"}));
    // The applied record is stored with the stored auto-adjust switch.
    EXPECT_EQ(UserKey("Video2/AutoAdjust"), "0");
    EXPECT_EQ(UserKey("Video2/VideoWidth"), "320");
    // The caller's object holds what was applied.
    EXPECT_EQ(param->nKeyFrameInterval, 45);
    EXPECT_EQ(param->nEncoderMode, 1);
    EXPECT_EQ(param->nEncoderID, 7);
    EXPECT_EQ(param->bAutoAdjust, 0);
    EXPECT_FALSE(adaptor.applyVideoParam(nullptr));
}

// A device that fails to start does not make applyAudioParam return false; the failure shows in
// the last error code alone, 256 for capture and 257 for playback.
TEST_F(ConfDataContainerAdaptorTest, AFailedAudioStartLeavesItsErrorCode)
{
    struct Failure
    {
        const char* call;
        int32_t capture, playback; // the device that changes, and so restarts
        uint32_t code;
    };
    const Failure failures[] = {{"StartCapture", 1, 0, 256}, {"StartPlay", 0, 1, 257}};
    for (const Failure& failure : failures)
    {
        SCOPED_TRACE(failure.call);
        AddLocalUser();
        // Removes the failure set by the previous pass; otherwise StartCapture would still fail
        // while StartPlay is being tested.
        components.settings.results.clear();
        components.settings.results["AudioDevice"][failure.call] = E_FAIL;
        container.m_deviceDataManager.CreateAudioDevice();
        AudioParam saved;
        container.m_pConfConfig->ReadAudioParam(saved);
        saved.nCapDevIndex = 0;
        saved.strLastCapDevName = "Mic 0";
        saved.nPlayDevIndex = 0;
        saved.strLastPlayDevName = "Speaker 0";
        container.m_pConfConfig->WriteAudioParam(saved);
        auto param = std::make_shared<AudioParamObj>();
        // Starting from a converted copy of the saved record leaves the two device indices as the
        // sole possible differences. In the first row capture goes from 0 to 1 and playback stays
        // at 0.
        ASSERT_TRUE(CPPTOOC_AudioParam(saved, param));
        param->nCapDevIndex = failure.capture;
        param->nPlayDevIndex = failure.playback;
        // Neither 0 nor an expected code, so the check proves that the call itself wrote the
        // value.
        container.m_nLastErrorCode = 99;
        EXPECT_TRUE(adaptor.applyAudioParam(param));
        EXPECT_EQ(container.m_nLastErrorCode, failure.code);
        adaptor.resetErrorCode();
        EXPECT_EQ(container.m_nLastErrorCode, 0u);
        // Undoes the device and the user made in this pass, since the next one creates both again.
        container.m_deviceDataManager.ReleaseAudioDevice();
        container.m_userManager.Clear();
    }
    EXPECT_FALSE(adaptor.applyAudioParam(nullptr));
}

// Node, address and token are derived from the id, so a mix-up of rooms shows: 12 gives node-12,
// port 7012 and token-12. The remaining fields are the same for all rooms, apart from the theme,
// which tells two rooms with one id apart.
std::shared_ptr<GroupRoomInfoObj> GroupRoomObject(quint64 id, const char* theme)
{
    auto room = std::make_shared<GroupRoomInfoObj>();
    room->dwRoomID = id;
    room->dwCreator = 501;
    room->dwLocalTime = 1000;
    room->dwDuration = 30;
    room->dwMaxUserCount = 8;
    room->bEnableJoin = 1;
    room->bEnableLeave = 0;
    room->strTheme = QString::fromUtf8(theme);
    room->strRoomSrvNodeID = QStringLiteral("node-%1").arg(id);
    room->strSrvAddr = QStringLiteral("TCP:127.0.0.1:%1;").arg(7000 + id);
    room->strToken = QStringLiteral("token-%1").arg(id);
    auto member = std::make_shared<GroupRoomUserObj>();
    member->dwUserID = 502;
    member->bUserRight = 3;
    room->mapUser = GroupRoomUserObjMap{{502, member}};
    return room;
}

TEST_F(ConfDataContainerAdaptorTest, GroupRoomsAreAddedRemovedUpdatedAndFound)
{
    // The null entry must be skipped without losing the rooms after it, and the repeated id 11
    // must be kept as a second entry, which the removal below relies on.
    adaptor.addGroupRoom({GroupRoomObject(11, "first"), nullptr, GroupRoomObject(12, "Gruppe \xC3\xBC"),
                          GroupRoomObject(11, "second")});
    // The first of the two rooms 11 goes; an unknown id is skipped.
    adaptor.delGroupRoom({11, 99});
    auto found = std::make_shared<GroupRoomInfoObj>();
    ASSERT_TRUE(adaptor.getGroupRoomInfo(11, found));
    EXPECT_EQ(found->strTheme, QStringLiteral("second"));
    ASSERT_TRUE(adaptor.getGroupRoomInfo(12, found));
    EXPECT_EQ(found->dwRoomID, 12u);
    EXPECT_EQ(found->dwCreator, 501u);
    EXPECT_EQ(found->dwLocalTime, 1000u);
    EXPECT_EQ(found->dwDuration, 30u);
    EXPECT_EQ(found->dwMaxUserCount, 8u);
    EXPECT_EQ(found->bEnableJoin, 1);
    EXPECT_EQ(found->bEnableLeave, 0);
    EXPECT_EQ(found->strTheme, QString::fromUtf8("Gruppe \xC3\xBC"));
    EXPECT_EQ(found->strRoomSrvNodeID, QStringLiteral("node-12"));
    EXPECT_EQ(found->strSrvAddr, QStringLiteral("TCP:127.0.0.1:7012;"));
    EXPECT_EQ(found->strToken, QStringLiteral("token-12"));
    // The member map is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(found->mapUser.has_value());
    ASSERT_EQ(found->mapUser->size(), 1);
    EXPECT_EQ(found->mapUser->value(502)->bUserRight, 3);
    EXPECT_FALSE(adaptor.getGroupRoomInfo(13, found));

    // A known room takes only its server node, address and token.
    auto update = GroupRoomObject(12, "changed");
    // The theme and duration of this object differ from the stored room as well, so the checks
    // below also show that "changed" and 90 are not taken over.
    update->strRoomSrvNodeID = QStringLiteral("node-new");
    update->strSrvAddr = QStringLiteral("TCP:127.0.0.1:7999;");
    update->strToken = QStringLiteral("token-new");
    update->dwDuration = 90;
    adaptor.updateGroupRoomInfo(update);
    ASSERT_TRUE(adaptor.getGroupRoomInfo(12, found));
    EXPECT_EQ(found->strRoomSrvNodeID, QStringLiteral("node-new"));
    EXPECT_EQ(found->strSrvAddr, QStringLiteral("TCP:127.0.0.1:7999;"));
    EXPECT_EQ(found->strToken, QStringLiteral("token-new"));
    EXPECT_EQ(found->strTheme, QString::fromUtf8("Gruppe \xC3\xBC"));
    EXPECT_EQ(found->dwDuration, 30u);
    // An unknown one is appended whole.
    adaptor.updateGroupRoomInfo(GroupRoomObject(14, "new"));
    ASSERT_TRUE(adaptor.getGroupRoomInfo(14, found));
    EXPECT_EQ(found->strTheme, QStringLiteral("new"));

    // No room session: the switch into a group room is refused.
    EXPECT_FALSE(adaptor.readySwitchGroupRoom(12));
    EXPECT_FALSE(adaptor.readySwitchMainRoom());
    EXPECT_FALSE(adaptor.isGroupRoomMode());
}

TEST_F(ConfDataContainerAdaptorTest, TheCurrentRoomFromTheListOrByItsId)
{
    auto listed = std::make_shared<RoomInfoObj>();
    listed->dwRoomID = 101;
    listed->wRoomAppID = 31;
    listed->strRoomName = QStringLiteral("Weekly");
    listed->strRoomNodeID = QStringLiteral("room-node-1");
    adaptor.addRoomListInfo({nullptr, listed});
    // The list entry is picked by room id and node id; the name and application id 31 checked
    // below can come only from that entry, as the call does not pass them.
    adaptor.setCurrentRoomInfo(101, QStringLiteral("room-node-1"));
    auto current = std::make_shared<RoomInfoObj>();
    ASSERT_TRUE(adaptor.getCurrentRoomInfo(current));
    EXPECT_EQ(current->dwRoomID, 101u);
    EXPECT_EQ(current->wRoomAppID, 31u);
    EXPECT_EQ(current->strRoomName, QStringLiteral("Weekly"));

    // By id: no node id, the product's room application id (12).
    adaptor.setCurrentRoomInfoByID(205);
    // A fresh object, so that values left from room 101 cannot satisfy the checks for 205.
    current = std::make_shared<RoomInfoObj>();
    ASSERT_TRUE(adaptor.getCurrentRoomInfo(current));
    EXPECT_EQ(current->dwRoomID, 205u);
    EXPECT_EQ(current->wRoomAppID, 12u);
    EXPECT_TRUE(container.m_curRoomInfo.strRoomNodeID.empty());

    EXPECT_FALSE(adaptor.getCurrentRoomInfo(nullptr));
    EXPECT_FALSE(adaptor.getRoomConfig(nullptr));
    container.m_roomConfig.dwVideoBrdCount = 6;
    auto config = std::make_shared<RoomConfigObj>();
    ASSERT_TRUE(adaptor.getRoomConfig(config));
    EXPECT_EQ(config->dwVideoBrdCount, 6u);
    // Outside a meeting there is no media processor.
    EXPECT_FALSE(adaptor.startRecvVideo(502, 1, 0));
}

TEST_F(ConfDataContainerAdaptorTest, TheRoomFileListIsAppendedInOrder)
{
    WFILELISTITEM first{};
    first.dwFileSize = 10;
    WFILELISTITEM second{};
    second.dwFileSize = 20;
    container.m_lstRoomFile = {first, second};
    // Begins with one element to show that the call appends rather than replaces: one existing
    // plus two from the container makes three, and the new ones start at index 1.
    QList<std::shared_ptr<FileListItemObj>> files{std::make_shared<FileListItemObj>()};
    adaptor.getRooFilemList(&files);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[1]->dwFileSize, 10u);
    EXPECT_EQ(files[2]->dwFileSize, 20u);
}

} // namespace
