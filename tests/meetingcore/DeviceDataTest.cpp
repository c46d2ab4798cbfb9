// The device-data manager on the fake devices and media processor: matching the saved audio
// devices, applying audio parameters, the video record with its limits, creating the video
// devices for the cameras present, switching the camera, and the playback of remote audio.
#include "MeetingFixture.h"

namespace {

using conftest::MeetingTest;
using conftest::Switches;
using Calls = std::vector<std::string>;

// Checks that the container's device code keeps the audio and video devices, the saved
// configuration and the participant's record in step. A test configures the fakes through
// components.settings, prepares saved parameters or channels with the helpers, calls the
// container, and then compares the logged device calls, the commands sent to the room and the
// saved records. The call log accumulates, so it is cleared just before the step under test.
// Devices have to be created first: without them, starting fails and matching or listing names
// changes nothing.
class DeviceDataTest : public MeetingTest
{
protected:
    CDeviceDataManager& Devices() { return container.m_deviceDataManager; }
    AudioParam SavedAudio()
    {
        AudioParam saved;
        container.m_pConfConfig->ReadAudioParam(saved);
        return saved;
    }
    // Starts from the saved record, so volumes and the other audio settings survive and only the
    // device indexes and names are replaced.
    void SaveAudio(int32_t cap, const char* capName, int32_t play, const char* playName)
    {
        AudioParam param = SavedAudio();
        param.nCapDevIndex = cap;
        param.strLastCapDevName = capName;
        param.nPlayDevIndex = play;
        param.strLastPlayDevName = playName;
        container.m_pConfConfig->WriteAudioParam(param);
    }
    // The participant's record is changed in a copy, so the new channel takes effect only through
    // ModifyUser.
    void AddLocalCamera(uint8_t id, uint8_t state, const char* name)
    {
        RoomUserInfo local = Local();
        VideoChannel channel;
        channel.bID = id;
        channel.bState = state;
        channel.bHasVideo = 1;
        channel.strName = name;
        local.vclMgr.AddChannel(channel);
        container.m_userManager.ModifyUser(kLocalUser, local);
    }
};

TEST_F(DeviceDataTest, SavedAudioDevicesAreMatchedByName)
{
    struct Row
    {
        const char* name;
        const char* savedPlay;
        const char* savedCap;
        int32_t play;
        const char* playName;
        int32_t cap;
        const char* capName;
    };
    // Each direction is matched on its own: with the playback device gone, playback falls back to
    // 255 and the default name, while Mic 1 is still found at index 1. An empty saved name and the
    // default name itself end in the same fallback.
    const Row rows[] = {
        {"both present", "Speaker 1", "Mic 0", 1, "Speaker 1", 0, "Mic 0"},
        {"playback gone", "Old Speaker", "Mic 1", 255, "Default Output", 1, "Mic 1"},
        {"capture gone", "Speaker 0", "Old Mic", 0, "Speaker 0", 255, "Default Input"},
        {"nothing saved", "", "", 255, "Default Output", 255, "Default Input"},
        {"the defaults saved", "Default Output", "Default Input", 255, "Default Output", 255, "Default Input"},
    };
    Devices().CreateAudioDevice();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Index 3 is not among the expected results, so a row passes only if the index was worked
        // out from the name and written back.
        SaveAudio(3, row.savedCap, 3, row.savedPlay);
        Devices().SyncAudioDeviceIndexes();
        const AudioParam saved = SavedAudio();
        EXPECT_EQ(saved.nPlayDevIndex, row.play);
        EXPECT_EQ(saved.strLastPlayDevName, row.playName);
        EXPECT_EQ(saved.nCapDevIndex, row.cap);
        EXPECT_EQ(saved.strLastCapDevName, row.capName);
    }
    // Without a device nothing is matched and the saved names stay.
    Devices().ReleaseAudioDevice();
    // The audio device is released at this point, so the saved indexes and names must come through
    // the matching call untouched.
    SaveAudio(1, "Mic 1", 1, "Speaker 1");
    Devices().SyncAudioDeviceIndexes();
    EXPECT_EQ(SavedAudio().strLastPlayDevName, "Speaker 1");
    EXPECT_EQ(SavedAudio().nCapDevIndex, 1);
}

TEST_F(DeviceDataTest, AudioDevicesStartOnTheMatchedIndexesAndTakeTheParameters)
{
    EXPECT_FALSE(container.StartAudioDevices()); // no device yet
    // The failure message quotes the saved indexes, so they are read here to build the expected
    // text.
    const AudioParam before = SavedAudio();
    EXPECT_TRUE(Logged("Start Audio Device Failed,CapDev = " + std::to_string(before.nCapDevIndex) +
                       ",PlayDev = " + std::to_string(before.nPlayDevIndex) + ".\n"));
    Devices().CreateAudioDevice();
    // The saved index 0 disagrees with the name Mic 1 on purpose. The name wins, so the start call
    // below is expected with capture index 1 and playback index 0.
    SaveAudio(0, "Mic 1", 0, "Speaker 0");
    AudioParam param = SavedAudio();
    param.nCapVolume = 60;
    param.nPlayVolume = 0;
    // ANS, VAD, AGC and the encoder get the different values 2, 3, 4 and 8, so two parameters
    // swapped on their way to the device would show in the log.
    param.nAEC = 1;
    param.nANS = 2;
    param.nVAD = 3;
    param.nAGC = 4;
    param.nEncoderID = 8;
    param.bCapVolumeAutoAdjust = 1;
    param.bAudioEngine = 2;
    param.nCapInput = 5;
    container.m_pConfConfig->WriteAudioParam(param);
    components.log.Clear();
    ASSERT_TRUE(container.StartAudioDevices());
    // The whole log is compared, so the order counts too: the device is started first and
    // configured afterwards. Mute follows from the volume: capture at 60 gives SetCapMute(false),
    // playback at 0 gives SetPlayMute(true).
    EXPECT_EQ(components.log.Calls(),
              (Calls{"AudioDevice.StartAudioDevice(1,0)", "AudioDevice.SetAudioEngine(2)", "AudioDevice.SetCapInputType(5)",
                     "AudioDevice.SetCapVolume(60)", "AudioDevice.SetPlayVolume(0)", "AudioDevice.SetCapMute(false)",
                     "AudioDevice.SetPlayMute(true)", "AudioDevice.SetParam(4097,1,4)", "AudioDevice.SetParam(4098,2,4)",
                     "AudioDevice.SetParam(4099,3,4)", "AudioDevice.SetParam(4100,4,4)", "AudioDevice.SetParam(4102,8,4)",
                     "AudioDevice.SetParam(4103,1,1)"}));

    components.settings.results["AudioDevice"]["StartAudioDevice"] = E_FAIL;
    Devices().ReleaseAudioDevice();
    Devices().CreateAudioDevice();
    EXPECT_FALSE(container.StartAudioDevices());
    // The message names the matched indexes: capture is 1 here, although 0 was saved together with
    // Mic 1 above.
    EXPECT_TRUE(Logged("Start Audio Device Failed,CapDev = 1,PlayDev = 0.\n"));
}

TEST_F(DeviceDataTest, ApplyAudioParamRestartsOnlyTheChangedDevice)
{
    struct Row
    {
        const char* name;
        int32_t cap, play, capVolume, playVolume;
        bool hasAudio;
        const char* failStart; // "StartPlay", "StartCapture" or ""
        Calls restarts;        // the stop and start calls expected
        const char* mutes;     // the two mute calls expected
        uint32_t lastError;
        bool result;
    };
    // A restart that fails does not make the call fail: it still returns true and leaves 257
    // (playback) or 256 (capture) in m_nLastErrorCode. Only the row without local audio returns
    // false, and there no device is touched even though another capture index is asked for.
    const Row rows[] = {
        {"same devices", 0, 0, 50, 50, true, "", {}, "false,false", 0, true},
        {"other playback", 0, 1, 50, 50, true, "", {"AudioDevice.StopPlay()", "AudioDevice.StartPlay(1)"}, "false,false",
         0, true},
        {"other capture", 1, 0, 50, 50, true, "", {"AudioDevice.StopCapture()", "AudioDevice.StartCapture(1)"},
         "false,false", 0, true},
        {"volumes at zero", 0, 0, 0, 0, true, "", {}, "true,true", 0, true},
        {"playback fails", 0, 1, 50, 50, true, "StartPlay", {"AudioDevice.StopPlay()", "AudioDevice.StartPlay(1)"},
         "false,false", 257, true},
        {"capture fails", 1, 0, 50, 50, true, "StartCapture",
         {"AudioDevice.StopCapture()", "AudioDevice.StartCapture(1)"}, "false,false", 256, true},
        {"no local audio", 1, 0, 50, 50, false, "", {}, "false,false", 0, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AddLocalUser(0, row.hasAudio);
        components.settings.results.clear();
        if (*row.failStart)
            components.settings.results["AudioDevice"][row.failStart] = E_FAIL;
        Devices().CreateAudioDevice();
        SaveAudio(0, "Mic 0", 0, "Speaker 0");
        // Any earlier error has to be reset: rows without a failed start expect 0, so a leftover
        // 99 would show.
        container.m_nLastErrorCode = 99;
        // The restart depends on how this record differs from the saved one. Saved capture 0
        // against a requested 1 stops and starts capture only; equal indexes restart nothing, even
        // when the volumes differ.
        AudioParam param = SavedAudio();
        param.nCapDevIndex = row.cap;
        param.nPlayDevIndex = row.play;
        param.nCapVolume = row.capVolume;
        param.nPlayVolume = row.playVolume;
        components.log.Clear();
        sessions.ClearSent();
        EXPECT_EQ(container.ApplyAudioParam(param, 0), row.result);
        EXPECT_EQ(CallsOf({"AudioDevice.Stop", "AudioDevice.Start"}), row.restarts);
        const Calls mutes = CallsOf({"AudioDevice.SetCapMute", "AudioDevice.SetPlayMute"});
        // Fatal on purpose, as the next check indexes both entries.
        ASSERT_EQ(mutes.size(), 2u);
        // Cuts out the text between the brackets of each call and joins the two, capture first. In
        // AudioDevice.SetCapMute(false) the bracket is at 22 and the length is 29, so 29 - 22 - 2
        // = 5 characters remain: false.
        EXPECT_EQ(mutes[0].substr(mutes[0].find('(') + 1, mutes[0].size() - mutes[0].find('(') - 2) + "," +
                      mutes[1].substr(mutes[1].find('(') + 1, mutes[1].size() - mutes[1].find('(') - 2),
                  row.mutes);
        EXPECT_EQ(container.m_nLastErrorCode, row.lastError);
        // The record is saved with the names of the devices now used.
        const AudioParam saved = SavedAudio();
        // Holds for every row, including those with a failed start and the one that returned
        // false: the requested values are saved regardless.
        EXPECT_EQ(saved.nCapDevIndex, row.cap);
        EXPECT_EQ(saved.nPlayDevIndex, row.play);
        EXPECT_EQ(saved.nCapVolume, row.capVolume);
        EXPECT_EQ(saved.strLastPlayDevName, row.play == 1 ? "Speaker 1" : "Speaker 0");
        // A capture change is told to the room and kept in the participant's channel.
        const bool captureChanged = row.cap != 0 && row.hasAudio;
        EXPECT_EQ(Local().audioChannel.nCapDevIndex, captureChanged ? row.cap : 0);
        const std::vector<std::string> sent = Sent();
        EXPECT_EQ(sent.size(), captureChanged ? 1u : 0u);
        if (captureChanged)
        {
            EXPECT_NE(sent[0].find("<Audio><Operation val=\"2\"/>"), std::string::npos) << sent[0];
        }
        // Device and user list are torn down in each row, because the next row adds the local user
        // again with its own audio setting and creates its own device.
        Devices().ReleaseAudioDevice();
        container.m_userManager.Clear();
    }
}

TEST_F(DeviceDataTest, ARoomChangeWithoutDeviceIndexesKeepsTheSavedDevices)
{
    AddLocalUser();
    Devices().CreateAudioDevice();
    SaveAudio(1, "Mic 1", 1, "Speaker 1");
    AudioParam param = SavedAudio();
    // An index of -1 leaves the saved device as it is and restarts nothing, while the rest of the
    // record is still taken over: the playback volume of 0 is saved next to the unchanged index 1.
    param.nCapDevIndex = -1;
    param.nPlayDevIndex = -1;
    param.nPlayVolume = 0;
    components.log.Clear();
    EXPECT_TRUE(container.ApplyAudioParam(param, 77));
    EXPECT_TRUE(CallsOf({"AudioDevice.Stop", "AudioDevice.Start"}).empty());
    EXPECT_EQ(SavedAudio().nPlayDevIndex, 1);
    EXPECT_EQ(SavedAudio().nCapDevIndex, 1);
    EXPECT_EQ(SavedAudio().nPlayVolume, 0);
}

TEST_F(DeviceDataTest, VideoRecordIsBoundedByTheLimits)
{
    RoomConfig limits;
    limits.dwVideoWidth = 640;
    limits.dwVideoHeight = 480;
    limits.dwVideoFrameRate = 20;
    // This limit is in thousands, unlike the bitrate of the parameters: 800 here caps the record
    // at 800000.
    limits.dwVideoBitrate = 800;
    struct Row
    {
        const char* name;
        int32_t width, height, fps, key, bitrate, mode;
        bool limited;
        int32_t outWidth, outHeight, outFps, outKey, outBitrate, outMode;
    };
    // Lowering the frame rate scales the key frame interval with it, in whole numbers: 60 * 20 /
    // 30 = 40, and 10 * 20 / 29 = 6 with the fraction dropped. A width of -1 becomes a huge value
    // when read as unsigned, so it is cut to 640. Encoder mode 1 is kept, while 0 and 3 both turn
    // into 2.
    const Row rows[] = {
        {"within", 320, 240, 15, 30, 256000, 1, true, 320, 240, 15, 30, 256000, 1},
        {"too large", 1920, 1080, 15, 30, 2000000, 0, true, 640, 480, 15, 30, 800000, 2},
        {"frame rate above: key ratio kept", 320, 240, 30, 60, 256000, 3, true, 320, 240, 20, 40, 256000, 2},
        {"frame rate above: truncated", 320, 240, 29, 10, 256000, 1, true, 320, 240, 20, 6, 256000, 1},
        {"negative width compares unsigned", -1, 240, 15, 30, 256000, 1, true, 640, 240, 15, 30, 256000, 1},
        {"without limits", 1920, 1080, 60, 60, 4000000, 1, false, 1920, 1080, 60, 60, 4000000, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        VideoParam param;
        param.nWidth = row.width;
        param.nHeigth = row.height;
        param.nFrameRate = row.fps;
        param.nKeyFrameInterval = row.key;
        param.nBitrate = row.bitrate;
        param.nEncoderMode = row.mode;
        param.nEncoderID = 3;
        param.nVBRQuality = 70;
        param.nVideoInput = 2;
        param.bVSlip = 1;
        const Video_CapEnc_Param record = BuildCapEncParam(param, 12, row.limited ? &limits : nullptr);
        EXPECT_EQ(record.nProfile, 0);
        EXPECT_EQ(record.capParam.nCapDevIndex, 12);
        EXPECT_EQ(record.capParam.nWidth, row.outWidth);
        EXPECT_EQ(record.capParam.nHeight, row.outHeight);
        EXPECT_EQ(record.capParam.nFrameRate, row.outFps);
        EXPECT_EQ(record.encParam.nFrameRate, row.outFps); // the saved rate is both rates
        EXPECT_EQ(record.encParam.nKeyFrameInterval, row.outKey);
        EXPECT_EQ(record.encParam.nBitRate, row.outBitrate);
        EXPECT_EQ(record.encParam.nEncoderMode, row.outMode);
        // The quality of 100 is not taken from the parameters set above, whereas the VBR quality
        // of 70 is passed through.
        EXPECT_EQ(record.encParam.nQuality, 100);
        EXPECT_EQ(record.encParam.nVBRQuality, 70);
        EXPECT_EQ(record.capParam.nVideoInputIndex, 2);
        // The flag is called bVSlip in the saved parameters and bVFlip in the capture record.
        EXPECT_EQ(record.capParam.bVFlip, 1);
    }
}

TEST_F(DeviceDataTest, VideoDevicesFollowTheCamerasPresent)
{
    // Makes n cameras with the media ids 100, 101 and so on, clearly apart from their positions,
    // so an index used in place of an id would show.
    auto cameras = [](int n) {
        std::vector<fakes::FakeCamera> list;
        for (int i = 0; i < n; ++i)
            list.push_back({100 + i, L"Cam " + std::to_wstring(i)});
        return list;
    };
    struct Row
    {
        const char* name;
        std::vector<fakes::FakeCamera> cameras;
        // These let the fake claim a number of cameras that differs from the number it then
        // describes, as when a camera is unplugged between the two questions.
        int32_t reportedCount, reportedDescriptions;
        bool multiVideo;
        std::vector<int32_t> mediaIDs;
        int created; // video device components made
    };
    // A device has to exist before the cameras can be asked for, so even the row without a camera
    // makes one. At most six are kept: eight cameras end at id 105. With 3 cameras claimed and 2
    // described, three devices are made and the third is released. With ids 7, 7 and 9, the second
    // 7 is the one too many.
    const Row rows[] = {
        {"no camera", {}, -1, -1, true, {}, 1},
        {"eight cameras, multi-video", cameras(8), -1, -1, true, {100, 101, 102, 103, 104, 105}, 6},
        {"eight cameras, one video", cameras(8), -1, -1, false, {100}, 1},
        {"a camera gone between the questions", cameras(3), 3, 2, true, {100, 101}, 3},
        {"no descriptions at all", cameras(2), 2, 0, true, {}, 1},
        {"the same camera twice", {{7, L"A"}, {7, L"A again"}, {9, L"B"}}, -1, -1, true, {7, 9}, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Switches s;
        s.multiVideo = row.multiVideo;
        Set(s);
        components.settings.video.cameras = row.cameras;
        components.settings.video.reportedCameraCount = row.reportedCount;
        components.settings.video.reportedDescriptions = row.reportedDescriptions;
        components.log.Clear();
        log->Clear();
        Devices().CreateVideoDevices(true);
        std::vector<int32_t> ids;
        for (const auto& entry : Devices().Data().mapVideoDevice)
            ids.push_back(entry.first);
        EXPECT_EQ(ids, row.mediaIDs);
        EXPECT_EQ(container.GetVideoDeviceCount(), row.mediaIDs.size());
        EXPECT_EQ(Devices().Data().mapRenderManager.size(), row.mediaIDs.size());
        for (size_t i = 0; i < row.mediaIDs.size(); ++i)
        {
            EXPECT_NE(container.GetVideoDevice(static_cast<uint32_t>(i)), nullptr);
            EXPECT_TRUE(Logged("Device Data Add VideoDevice ID = " + std::to_string(row.mediaIDs[i]) + ".\n"));
        }
        // One past the last index must give null instead of some other device.
        EXPECT_EQ(container.GetVideoDevice(static_cast<uint32_t>(row.mediaIDs.size())), nullptr);
        // Each device logs under its own number, such as VideoDevice1, so prefix and suffix are
        // matched separately to count a call across all devices.
        auto count = [&](const char* suffix) {
            int n = 0;
            for (const std::string& call : components.log.Calls())
                n += call.starts_with("VideoDevice") && call.ends_with(suffix);
            return n;
        };
        // Only the first device asks for the cameras, once.
        EXPECT_EQ(count(".NotifyCapDeviceChange()"), 1);
        // Every device made is either kept or released at once: none is lost.
        EXPECT_EQ(count(".Released"), row.created - static_cast<int>(row.mediaIDs.size()));
        // The log is not cleared in between, so the count now covers the surplus devices released
        // during creation as well as those released here, and must add up to all that were made.
        Devices().ReleaseVideoDevices();
        const int released = count(".Released");
        EXPECT_EQ(released, row.created);
        EXPECT_EQ(container.GetVideoDeviceCount(), 0u);
    }
}

TEST_F(DeviceDataTest, CameraSwitchTellsTheRoomAndMovesTheMediaSource)
{
    components.settings.video.cameras = {{10, L"Cam A"}, {20, L"Cam B"}};
    AddLocalUser();
    // The channel is open, with state 2, so the switch has to close the old camera and open the
    // new one, not just exchange the ids.
    AddLocalCamera(10, 2, "Cam A");
    container.CreateComponent();
    // Two cameras are present but only one device is in use, which is the condition for switching
    // at all.
    ASSERT_EQ(container.GetVideoDeviceCount(), 1u);

    // Refused: the current camera, an unknown one; nothing is sent.
    components.log.Clear();
    EXPECT_FALSE(container.ModifyDeviceMap(10));
    EXPECT_FALSE(container.ModifyDeviceMap(30));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(components.log.Calls().empty());

    ASSERT_TRUE(container.ModifyDeviceMap(20));
    // The order matters to the receiver: the old camera's state goes to 0 before the camera is
    // withdrawn, and the new camera is announced before its state is set to 2.
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          R"(<cmd id="6509"><UserID val="501"/><Video><ID val="10"/><State val="0"/></Video></cmd>)",
                          R"(<cmd id="6508"><UserID val="501"/><Video><Operation val="3"/><ID val="10"/><Name val="Cam A"/></Video></cmd>)",
                          R"(<cmd id="6508"><UserID val="501"/><Video><Operation val="1"/><ID val="20"/><Name val="Cam B"/></Video></cmd>)",
                          R"(<cmd id="6509"><UserID val="501"/><Video><ID val="20"/><State val="2"/></Video></cmd>)"}));
    // The capture device is kept and pointed at the other camera. It stops and gets the new index
    // before source 10 is replaced by source 20 in the media processor.
    EXPECT_EQ(CallsOf({"VideoDevice1.StopCapture", "VideoDevice1.SetParam", "MultiAVMP.RemoveSource",
                       "MultiAVMP.AddSource", "MultiAVMP.SetVideoSourceMaxParam"}),
              (Calls{"VideoDevice1.StopCapture()",
                     "VideoDevice1.SetParam(\"" + fakes::FakeVideoDevice::Describe([] {
                         Video_CapEnc_Param p;
                         p.capParam.nCapDevIndex = 20;
                         return p;
                     }()) + "\")",
                     "MultiAVMP.RemoveSource(2,10)", "MultiAVMP.AddSource(2,20,ptr)",
                     "MultiAVMP.SetVideoSourceMaxParam(20,640,480,25,800000)"}));
    VideoChannel channel;
    ASSERT_TRUE(Local().vclMgr.GetChannel(20, channel));
    EXPECT_EQ(channel.strName, "Cam B");
    EXPECT_EQ(channel.bState, 2);
    EXPECT_FALSE(Local().vclMgr.GetChannel(10, channel));
    // Both maps are keyed by media id, so the device and its render manager must move to the new
    // key together.
    EXPECT_EQ(Devices().Data().mapVideoDevice.begin()->first, 20);
    EXPECT_EQ(Devices().Data().mapRenderManager.begin()->first, 20);

    // The silent switch back: nothing to the room, the source without limits.
    components.log.Clear();
    ASSERT_TRUE(container.ModifyDefaultDevice(10));
    EXPECT_TRUE(Sent().empty());
    // The filter takes in every media processor call, so this also shows that no
    // SetVideoSourceMaxParam was made.
    EXPECT_EQ(CallsOf({"MultiAVMP"}), (Calls{"MultiAVMP.RemoveSource(2,20)", "MultiAVMP.AddSource(2,10,ptr)"}));
    ASSERT_TRUE(Local().vclMgr.GetChannel(10, channel));
    // The silent switch does not carry the open state over: camera 20 was at state 2, while the
    // channel for camera 10 starts closed.
    EXPECT_EQ(channel.bState, 0);
    EXPECT_EQ(channel.bRecvVideo, 0);
    EXPECT_EQ(channel.strName, "Cam A");

    // With several cameras in use there is nothing to switch.
    Switches multi;
    multi.multiVideo = true;
    Set(multi);
    EXPECT_FALSE(container.ModifyDeviceMap(20));
    EXPECT_FALSE(container.ModifyDefaultDevice(20));
}

TEST_F(DeviceDataTest, CameraSwitchInAGroupRoomUpdatesTheMainRoomRecord)
{
    components.settings.video.cameras = {{10, L"Cam A"}, {20, L"Cam B"}};
    AddLocalUser();
    AddLocalCamera(10, 0, "Cam A");
    // The main room list gets its own record of the local user before the switch. The checks below
    // read that list, so updating only the current room's list would not be enough.
    container.m_mainUserManager.AddUser(Local());
    container.m_bGroupRoomMode = true;
    container.CreateComponent();
    ASSERT_TRUE(container.ModifyDeviceMap(20));
    RoomUserInfo main;
    ASSERT_TRUE(container.m_mainUserManager.GetUser(kLocalUser, main));
    VideoChannel channel;
    EXPECT_TRUE(main.vclMgr.GetChannel(20, channel));
    EXPECT_FALSE(main.vclMgr.GetChannel(10, channel));
    // A closed channel sends no state to close it.
    EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(DeviceDataTest, VideoParametersStartOrSetTheCameraAndAreSaved)
{
    // Saved video parameters are kept per media id 0 to 5.
    components.settings.video.cameras = {{2, L"Cam"}};
    AddLocalUser();
    RoomUserInfo local = Local();
    VideoChannel closed;
    closed.bID = 2;
    local.vclMgr.AddChannel(closed);
    container.m_userManager.ModifyUser(kLocalUser, local);
    container.CreateComponent();
    VideoParam param;
    param.nCapDevIndex = 2;
    param.nWidth = 320;
    param.nHeigth = 240;
    param.nFrameRate = 15;
    param.nBitrate = 256000;
    param.bAutoAdjust = 1;

    // No local participant has the id 77, so the call is refused and logged before any camera is
    // started.
    EXPECT_FALSE(container.ApplyVideoParam(param, 77));
    EXPECT_TRUE(Logged("ApplyVideoParam UserID = 77 nIndex = 2 Failed.\n"));

    components.log.Clear();
    EXPECT_TRUE(container.ApplyVideoParam(param, 0));
    // The channel was not sending yet, so the camera is started with the new parameters. The one
    // frame rate of 15 appears as both capture and encoder rate, and bAutoAdjust switches on
    // automatic adjustment and adaptive bandwidth together.
    EXPECT_EQ(CallsOf({"VideoDevice1.Start", "VideoDevice1.SetParam", "MultiAVMP.Enable"}),
              (Calls{"VideoDevice1.StartCapture(\"dev=2 320x240 fps=15/15 key=0 bps=256000 enc=0 mode=2\")",
                     "MultiAVMP.EnableAutoAdjust(2,2,true)", "MultiAVMP.EnableAdaptiveBandwidth(2,2,true)"}));
    VideoChannel channel;
    ASSERT_TRUE(Local().vclMgr.GetChannel(2, channel));
    // This flag picks the path of the next call: once it is set, ApplyVideoParam changes the
    // running device instead of starting it.
    EXPECT_EQ(channel.bHasVideo, 1);
    VideoParam saved;
    container.m_pConfConfig->ReadVideoParam(saved, 2);
    EXPECT_EQ(saved.nBitrate, 256000);

    // Now sending: a change sets the device; a refused one stops counting the camera as sending.
    components.log.Clear();
    EXPECT_TRUE(container.ApplyVideoParam(param, 0));
    EXPECT_EQ(CallsOf({"VideoDevice1.Start", "VideoDevice1.SetParam"}),
              (Calls{"VideoDevice1.SetParam(\"dev=2 320x240 fps=15/15 key=0 bps=256000 enc=0 mode=2\")"}));
    components.settings.results["VideoDevice"]["SetParam"] = E_FAIL;
    // Rebuilding the components replaces the device but leaves the participant's channel alone.
    // The flag is therefore still 1, and the next call takes the SetParam path, which now fails.
    container.DestroyComponent();
    container.CreateComponent();
    EXPECT_FALSE(container.ApplyVideoParam(param, 0));
    ASSERT_TRUE(Local().vclMgr.GetChannel(2, channel));
    EXPECT_EQ(channel.bHasVideo, 0);
    EXPECT_FALSE(container.SetVideoDeviceParam(2));
    EXPECT_TRUE(Logged("Failed to set video capture device 2's param.\n"));
    EXPECT_FALSE(container.SetVideoDeviceParam(99)); // no such camera
    components.log.Clear();
    container.EnableVideoDevices(false);
    // The rebuilt device logs as VideoDevice2, since the fake's numbering goes on after the first
    // device was destroyed.
    EXPECT_EQ(components.log.Calls(), (Calls{"VideoDevice2.Enable(false)"}));
}

TEST_F(DeviceDataTest, RemoteAudioIsPlayedForParticipantsAndTheMixer)
{
    constexpr uint32_t kOther = 600;
    constexpr uint32_t kMixer = 900;
    components.settings.mixerUserID = kMixer;
    AddLocalUser();
    RoomUserInfo other;
    other.dwUserID = kOther;
    container.m_userManager.AddUser(other);
    EXPECT_EQ(container.StartRecvUserAudio(kOther), 0u); // no media processor yet
    container.CreateComponent();
    components.log.Clear();

    // The local user's own audio is not played back: the call returns 0 and reaches neither the
    // audio device nor the media processor.
    EXPECT_EQ(container.StartRecvUserAudio(kLocalUser), 0u);
    EXPECT_TRUE(components.log.Calls().empty());

    const uint32_t source = container.StartRecvUserAudio(kOther);
    ASSERT_NE(source, 0u);
    RoomUserInfo got;
    ASSERT_TRUE(container.m_userManager.GetUser(kOther, got));
    EXPECT_EQ(got.audioChannel.dwSourceID, source);
    // The mixer is not in the participant list, so its source id is kept in the container instead
    // of in a user's channel.
    const uint32_t mixerSource = container.StartRecvUserAudio(kMixer);
    ASSERT_NE(mixerSource, 0u);
    EXPECT_EQ(container.m_dwMixerAudioSourceID, mixerSource);
    EXPECT_EQ(container.StartRecvUserAudio(kMixer), 0u); // the mixer plays once
    EXPECT_EQ(container.StartRecvUserAudio(4242), 0u);   // neither participant nor mixer
    // The audio source is added first because its id is an argument of the receive call. The
    // refused calls for a second mixer start and for 4242 leave no trace in the log.
    EXPECT_EQ(components.log.Calls(),
              (Calls{"AudioDevice.AddSource(1," + std::to_string(source) + ")",
                     "MultiAVMP.StartRecvMedia(600,1,0," + std::to_string(source) + ")",
                     "AudioDevice.AddSource(1," + std::to_string(mixerSource) + ")",
                     "MultiAVMP.StartRecvMedia(900,1,0," + std::to_string(mixerSource) + ")"}));

    components.log.Clear();
    EXPECT_EQ(container.StopRecvUserAudio(kOther), source);
    // The first stop cleared the stored source id, so a repeated stop finds nothing to release and
    // returns 0.
    EXPECT_EQ(container.StopRecvUserAudio(kOther), 0u);
    EXPECT_EQ(container.StopRecvUserAudio(kMixer), mixerSource);
    EXPECT_EQ(container.m_dwMixerAudioSourceID, 0u);
    EXPECT_EQ(container.StopRecvUserAudio(kLocalUser), 0u);
    // Stopping takes the source off the audio device before the reception ends, and the repeated
    // and local calls add nothing.
    EXPECT_EQ(components.log.Calls(),
              (Calls{"AudioDevice.RemoveSource(" + std::to_string(source) + ")", "MultiAVMP.StopRecvMedia(600,1,0)",
                     "AudioDevice.RemoveSource(" + std::to_string(mixerSource) + ")",
                     "MultiAVMP.StopRecvMedia(900,1,0)"}));
    ASSERT_TRUE(container.m_userManager.GetUser(kOther, got));
    EXPECT_EQ(got.audioChannel.dwSourceID, 0u);
}

TEST_F(DeviceDataTest, DeviceNamesListEveryCaptureThenEveryPlaybackDevice)
{
    // Without an audio device the call is harmless and the name list stays empty.
    container.InitAudioDevName();
    EXPECT_TRUE(Devices().Data().lsCapDevName.empty());
    components.settings.audio.capNames = {L"Mic 0", L"Micr\u00f4fono"};
    Devices().CreateAudioDevice();
    container.InitAudioDevName();
    // The wide names are stored as UTF-8, so U+00F4 becomes the bytes C3 B4. The literal is split
    // because the f of fono is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(Devices().Data().lsCapDevName, (std::vector<std::string>{"Mic 0", "Micr\xC3\xB4" "fono"}));
    EXPECT_EQ(Devices().Data().lsPlayDevName, (std::vector<std::string>{"Speaker 0", "Speaker 1"}));
}

} // namespace
