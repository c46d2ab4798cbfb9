// The room's participant and media pushes as the in-meeting action handles them on the fake
// components: the participant table, the reception of single users' audio, the recorder's
// streams, the loudest-speaker list and what the window hears, including private talks that
// arrive while one is being handled.
#include "MeetingFixture.h"

#include "meetingcore/confctrl/actions/ConfMainAction.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using conftest::MeetingTest;
using Calls = std::vector<std::string>;

// Tests add kOther to the participant table themselves, while kUnknown gets no record anywhere, so
// a push for it shows what the action does with an id it cannot look up. In the expected lines
// below kDone prints as 2.
constexpr uint32_t kOther = 600;
constexpr uint32_t kUnknown = 4242;
constexpr uint8_t kDone = RoomUserInfo::STATE_DONE;

// Turns every callback into one text line in a single list, so a test compares the order across
// different callbacks as well as their arguments.
struct HeardWindow : IConfMainNotify
{
    void OnUserOnline(const RoomUserInfo& u) override { Hear("online " + std::to_string(u.dwUserID)); }
    void OnUserEnter(const RoomUserInfo& u) override { Hear("enter " + std::to_string(u.dwUserID)); }
    void OnUserLeave(uint32_t id) override { Hear("leave " + std::to_string(id)); }
    void OnUserKicked(uint32_t kicker) override { Hear("kicked by " + std::to_string(kicker)); }
    void OnCloseRoom(uint32_t reason) override { Hear("close " + std::to_string(reason)); }
    void OnUserAVInfoState(uint32_t id) override { Hear("avinfo " + std::to_string(id)); }
    void OnUserAudioState(uint32_t id, uint8_t audioID, uint8_t state) override
    {
        Hear("audio " + std::to_string(id) + "," + std::to_string(audioID) + "," + std::to_string(state));
    }
    // The state comes before the channel here, while the audio line puts the audio id before the
    // state: "video 600,2,1" is state 2 on channel 1, "audio 600,4,2" is audio id 4 in state 2.
    void OnUserVideoState(uint32_t id, uint8_t state, uint8_t channel) override
    {
        Hear("video " + std::to_string(id) + "," + std::to_string(state) + "," + std::to_string(channel));
    }
    void OnUserGroupStateMsg(uint32_t id, uint8_t state) override
    {
        Hear("group " + std::to_string(id) + "," + std::to_string(state));
    }
    void OnUserUpdateInfo(const RoomUserInfo& u) override
    {
        Hear("info " + std::to_string(u.dwUserID) + "," + u.strNickName + "," + std::to_string(u.TerminalType));
    }
    // The line is recorded before the hook runs, so whatever a hook causes by calling back into
    // the action lands behind it.
    void OnProprcessUserPrivateTalkState(PrivateTalkEntry e) override
    {
        Hear("talk pushed " + std::to_string(e.userID) + "," + std::to_string(e.state));
        if (onTalkPushed)
            onTalkPushed(e);
    }
    // The last number is the state before the change: "talk 501,600,2,0" is user 501 with partner
    // 600 going from 0 to 2.
    void OnUserPrivateTalkState(uint32_t, uint32_t id, uint32_t partner, uint8_t state, uint8_t old) override
    {
        Hear("talk " + std::to_string(id) + "," + std::to_string(partner) + "," + std::to_string(state) + "," +
             std::to_string(old));
        if (onTalk)
            onTalk(id, state);
    }
    // The name and link are appended as C strings, so neither may be null; an empty link leaves
    // the line ending in a comma.
    void OnSendFileInfo(uint32_t src, const GUID&, const char* name, uint32_t, uint32_t, uint16_t,
                        const char* link) override
    {
        Hear("file " + std::to_string(src) + "," + name + "," + link);
    }
    void Hear(std::string line) { heard.push_back(std::move(line)); }
    // Hands over the lines and leaves the list empty, so each expectation covers just what was
    // heard since the previous Take().
    std::vector<std::string> Take() { return std::exchange(heard, {}); }

    std::vector<std::string> heard;
    std::function<void(PrivateTalkEntry)> onTalkPushed;
    std::function<void(uint32_t, uint8_t)> onTalk;
};

class MeetingPushesTest : public MeetingTest
{
protected:
    // The base class has to run first because it initialises the container and its configuration,
    // which the local user and the components are then put into.
    void SetUp() override
    {
        MeetingTest::SetUp();
        AddLocalUser();
        container.CreateComponent();
        action.SetNotify(&window);
    }
    // Reads the whole configuration, changes one field and writes it back, so the switches and
    // video limits set by the fixture survive. In the tests below modes 2 and 3 suppress the
    // reception of single users, modes 0 and 1 do not.
    void SetClientMode(int32_t mode)
    {
        ClientConfig product;
        container.m_pConfConfig->ReadClientConfig(product);
        product.ClientCapa.nClientMode = mode;
        container.m_pConfConfig->WriteClientConfig(product);
    }
    // The type decides what a departure does to the record: type 0 is removed, type 1 stays in the
    // table as offline.
    void AddUser(uint32_t id, uint8_t audioState = 0, uint8_t type = 0)
    {
        RoomUserInfo user;
        user.dwUserID = id;
        user.bUserType = type;
        user.audioChannel.bHasAudio = 1;
        user.audioChannel.bState = audioState;
        container.m_userManager.AddUser(user);
    }
    // Returns a copy, so a changed record must go back through ModifyUser(). The lookup result is
    // dropped here; use Known() to tell whether the id exists.
    RoomUserInfo User(uint32_t id)
    {
        RoomUserInfo user;
        container.m_userManager.GetUser(id, user);
        return user;
    }
    bool Known(uint32_t id)
    {
        RoomUserInfo user;
        return container.m_userManager.GetUser(id, user);
    }
    // The media processor's audio receptions since the last call, as "start 600" / "stop 600".
    Calls Reception()
    {
        // A recorded call beginning "MultiAVMP.StartRecvMedia(600," is cut after the bracket and
        // again at the first comma, which gives "start 600". The order of the calls is kept.
        Calls out;
        for (const std::string& call : CallsOf({"MultiAVMP.StartRecvMedia(", "MultiAVMP.StopRecvMedia("}))
        {
            const bool start = call.starts_with("MultiAVMP.Start");
            const std::string args = call.substr(call.find('(') + 1);
            out.push_back((start ? "start " : "stop ") + args.substr(0, args.find(',')));
        }
        // This empties the log of every fake component, not just the media calls, so other calls
        // of interest must be read before Reception().
        components.log.Clear();
        return out;
    }
    std::vector<uint32_t> DetectorUsers()
    {
        std::vector<uint32_t> ids;
        for (const RoomUserInfo& u : container.m_pAudioEnergy->Users())
            ids.push_back(u.dwUserID);
        return ids;
    }
    // Picks the audio entries from the recorder's streams; media type 1 is the same value the
    // tests pass to UpdateRecordStream() for the local user's audio.
    std::vector<uint32_t> RecordedAudio()
    {
        std::vector<uint32_t> ids;
        for (const RecordStream& s : container.m_confRecorder.Streams().Streams())
            if (s.bMediaType == 1)
                ids.push_back(s.dwUserID);
        return ids;
    }

    // Members are destroyed in reverse order, so the action goes before the window it notifies,
    // and both go before the container held by the base class.
    HeardWindow window;
    CConfMainAction action{&container};
};

TEST_F(MeetingPushesTest, ArrivalsTellAReturningMemberFromANewcomerAndStartTheirAudio)
{
    AddUser(kOther, 0, 1);
    // The offline record stays in the table, and being in the table is what makes an arrival
    // "online" instead of "enter". That is why the local user, who never went offline, is also
    // heard as "online 501", while 700 has no record and enters.
    container.m_userManager.ModifyUserOffline(kOther);
    components.log.Clear();
    RoomUserInfo back;
    back.dwUserID = kOther;
    back.bUserType = 1;
    back.audioChannel.bState = kDone;
    RoomUserInfo fresh;
    fresh.dwUserID = 700;
    RoomUserInfo localAgain = User(kLocalUser);
    localAgain.audioChannel.bState = kDone; // the local user's own audio is never received
    action.OnUserEnter({back, fresh, localAgain});
    EXPECT_EQ(window.Take(), (Calls{"online 600", "enter 700", "online 501"}));
    EXPECT_EQ(Reception(), (Calls{"start 600"}));
    EXPECT_EQ(User(kOther).bUserState, 0);
    EXPECT_NE(User(kOther).audioChannel.dwSourceID, 0u); // read back after the reception started
    EXPECT_TRUE(Known(700));

    // A mixing room hears everybody in one stream: no single reception.
    SetClientMode(2);
    // The talker's audio is open just like that of 600 above, so the client mode is what keeps the
    // reception from starting.
    RoomUserInfo talker;
    talker.dwUserID = 800;
    talker.audioChannel.bState = kDone;
    action.OnUserEnter({talker});
    EXPECT_TRUE(Reception().empty());
}

TEST_F(MeetingPushesTest, DeparturesRemoveOrdinaryUsersAndKeepMembersOffline)
{
    AddUser(kOther, kDone);
    AddUser(700, 0, 1);
    // Gives the member non-zero states first, so the zeros checked at the end prove that leaving
    // cleared them.
    RoomUserInfo member = User(700);
    member.bDataState = kDone;
    member.bGroupState = kDone;
    member.bWBMarkState = 1;
    container.m_userManager.ModifyUser(700, member);
    // The reception has to be running before the user leaves, or there would be nothing to stop.
    // Its own start is then wiped from the log.
    container.StartRecvUserAudio(kOther);
    components.log.Clear();

    action.OnUserLeave(kOther);
    action.OnUserLeave(700);
    // An id without a record is still reported to the window, but it stops no reception.
    action.OnUserLeave(kUnknown);
    EXPECT_EQ(window.Take(), (Calls{"leave 600", "leave 700", "leave 4242"}));
    EXPECT_EQ(Reception(), (Calls{"stop 600"}));
    EXPECT_FALSE(Known(kOther));
    ASSERT_TRUE(Known(700));
    const RoomUserInfo kept = User(700);
    EXPECT_EQ(kept.bUserState, 1);
    EXPECT_EQ(kept.bDataState, 0);
    EXPECT_EQ(kept.bGroupState, 0);
    EXPECT_EQ(kept.bWBMarkState, 0);
    EXPECT_EQ(kept.audioChannel.bState, 0);
}

TEST_F(MeetingPushesTest, OnlyAKnownParticipantsKickClosesTheSessions)
{
    AddUser(kOther);
    // Any non-zero ids would do: both read 0 after the kick, which shows that the sessions were
    // closed.
    container.SetMainSessionID(5);
    container.SetLoginSessionID(6);
    // The first argument is the kicker, and that is the one looked up: without a record for it the
    // push is dropped, with no callback and the session ids untouched.
    action.OnUserKicked(kUnknown, kLocalUser);
    EXPECT_TRUE(window.Take().empty());
    EXPECT_EQ(container.GetMainSessionID(), 5);
    action.OnUserKicked(kOther, kLocalUser);
    EXPECT_EQ(window.Take(), (Calls{"kicked by 600"}));
    EXPECT_EQ(container.GetMainSessionID(), 0);
    EXPECT_EQ(container.GetLoginSessionID(), 0);
    action.OnCloseRoom(3);
    EXPECT_EQ(window.Take(), (Calls{"close 3"}));
}

// One push that takes a user's audio from oldState to newState. The fields up to
// localInPrivateTalk set the scene, the rest are the results expected afterwards.
struct AudioRow
{
    const char* name;
    uint32_t user;
    uint8_t oldState;
    uint8_t newState;
    int32_t clientMode;
    bool localInPrivateTalk;
    Calls reception;
    Calls heard;
    std::vector<uint32_t> detector; // listed after the push
    std::vector<uint32_t> recorded; // audio streams after the push
};

TEST_F(MeetingPushesTest, AudioStatePushesFollowTheUserTheMixModeAndPrivateTalk)
{
    // Another user who opens audio in an unmixed room is received and listed in the detector: 0 to
    // 2 gives "start 600". Mixing or a private talk of the local user suppresses both, yet the
    // window still hears the state. The local user is never received, but joins the detector and
    // the recorder even in mode 2. State 1 does not count as open, so 0 to 1 starts nothing.
    const std::vector<AudioRow> rows = {
        {"other opens", kOther, 0, kDone, 0, false, {"start 600"}, {"audio 600,4,2"}, {kOther}, {}},
        {"other closes", kOther, kDone, 0, 0, false, {"stop 600"}, {"audio 600,4,0"}, {}, {}},
        {"other stays closed", kOther, 0, 1, 0, false, {}, {"audio 600,4,1"}, {}, {}},
        {"other opens, mixed 2", kOther, 0, kDone, 2, false, {}, {"audio 600,4,2"}, {}, {}},
        {"other closes, mixed 3", kOther, kDone, 0, 3, false, {}, {"audio 600,4,0"}, {}, {}},
        {"other opens, unmixed 1", kOther, 0, kDone, 1, false, {"start 600"}, {"audio 600,4,2"}, {kOther}, {}},
        {"other opens during a private talk", kOther, 0, kDone, 0, true, {}, {"audio 600,4,2"}, {}, {}},
        {"other closes during a private talk", kOther, kDone, 0, 0, true, {}, {"audio 600,4,0"}, {}, {}},
        {"local opens", kLocalUser, 0, kDone, 0, false, {}, {"audio 501,4,2"}, {kLocalUser}, {kLocalUser}},
        {"local opens, mixed", kLocalUser, 0, kDone, 2, false, {}, {"audio 501,4,2"}, {kLocalUser}, {kLocalUser}},
        {"local closes", kLocalUser, kDone, 0, 0, false, {}, {"audio 501,4,0"}, {}, {}},
        {"local never open", kLocalUser, 0, 1, 0, false, {}, {"audio 501,4,1"}, {}, {}},
        {"unknown", kUnknown, 0, kDone, 0, false, {}, {}, {}, {}},
    };
    for (const AudioRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The rows share one container, so the user table, the detector and the recorder's local
        // audio stream are each put back to empty. Clearing the table drops the local user too,
        // hence the new AddLocalUser().
        container.m_userManager.Clear();
        container.m_pAudioEnergy->Reset();
        container.m_confRecorder.UpdateRecordStream(kLocalUser, 1, 0, false, 0);
        AddLocalUser();
        RoomUserInfo local = User(kLocalUser);
        local.audioChannel.bState = row.user == kLocalUser ? row.oldState : 0;
        local.bPrivateTalkState = row.localInPrivateTalk ? kDone : 0;
        container.m_userManager.ModifyUser(kLocalUser, local);
        // A local user whose audio was open must already be in the recorder, otherwise "local
        // closes" would find an empty stream list whether or not the push removed anything.
        if (row.user == kLocalUser && row.oldState == kDone)
            container.m_confRecorder.UpdateRecordStream(kLocalUser, 1, 0, true, 0);
        AddUser(kOther, row.user == kOther ? row.oldState : 0);
        SetClientMode(row.clientMode);
        if (row.user == kOther && row.oldState == kDone)
            container.StartRecvUserAudio(kOther);
        // Emptied again after the preparation, so the users listed below can come from the push
        // alone.
        container.m_pAudioEnergy->Reset();
        components.log.Clear();

        action.OnUserAudioState(row.user, 4, row.newState);
        EXPECT_EQ(Reception(), row.reception);
        EXPECT_EQ(window.Take(), row.heard);
        EXPECT_EQ(DetectorUsers(), row.detector);
        EXPECT_EQ(RecordedAudio(), row.recorded);
        // The unknown id has no record to compare, and the check after this block makes sure that
        // the push did not create one.
        if (row.user != kUnknown)
        {
            EXPECT_EQ(User(row.user).audioChannel.bState, row.newState);
        }
        EXPECT_FALSE(Known(kUnknown));
    }
}

// One device announcement for user 600. Operation 1 adds, 2 modifies, 3 removes and 0 leaves the
// audio alone; the fields from reception on are expected results.
struct AVInfoRow
{
    const char* name;
    uint8_t hasAudio;
    int8_t hasVideo;
    uint8_t hasDefDev;
    int32_t audioOperation;
    std::map<int32_t, int32_t> videoOperations; // channel id -> operation
    bool remoteAudioOpen;
    Calls reception;
    uint8_t hasAudioAfter;
    uint8_t audioIDAfter;
    std::vector<int32_t> channelsAfter;
    uint8_t channel1NameChanged; // channel 1's name taken from the push
    int32_t defDevAfter;
    Calls sent; // commands the action sent (the old audio closed)
};

TEST_F(MeetingPushesTest, DeviceAnnouncementsAddModifyAndRemoveChannels)
{
    // The user starts with audio id 3 and a video channel 1 named "old"; the push carries audio id
    // 9 and default device 7. Adding audio while the old one is open stops 600, sends a command
    // closing id 3 and stores 9; modifying stores 9 and keeps receiving; removing stops but keeps
    // id 3. In the first video row channel 1 is renamed, 2 is added and removing the absent 3
    // changes nothing, leaving {1, 2}. With hasDefDev set, 7 is stored and the rename is skipped,
    // while adding and removing still work.
    const std::vector<AVInfoRow> rows = {
        {"audio add while open", 1, 0, 0, 1, {}, true, {"stop 600"}, 1, 9, {1}, 0, 0,
         {R"(<cmd id="6509"><UserID val="600"/><Audio><ID val="3"/><State val="0"/></Audio></cmd>)"}},
        {"audio add while closed", 1, 0, 0, 1, {}, false, {}, 1, 9, {1}, 0, 0, {}},
        {"audio modify", 1, 0, 0, 2, {}, true, {}, 1, 9, {1}, 0, 0, {}},
        {"audio remove", 1, 0, 0, 3, {}, true, {"stop 600"}, 0, 3, {1}, 0, 0, {}},
        {"video add, modify, remove", 0, 1, 0, 0, {{1, 2}, {2, 1}, {3, 3}}, false, {}, 1, 3, {1, 2}, 1, 0, {}},
        {"default device skips modify", 0, 1, 1, 0, {{1, 2}, {2, 1}}, false, {}, 1, 3, {1, 2}, 0, 7, {}},
        {"default device removes", 0, 1, 1, 0, {{1, 3}}, false, {}, 1, 3, {}, 0, 7, {}},
    };
    for (const AVInfoRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        container.m_userManager.RemoveUser(kOther);
        AddUser(kOther, row.remoteAudioOpen ? kDone : 0);
        RoomUserInfo other = User(kOther);
        other.audioChannel.bID = 3;
        VideoChannel one;
        one.bID = 1;
        one.strName = "old";
        other.vclMgr.AddChannel(one);
        container.m_userManager.ModifyUser(kOther, other);
        if (row.remoteAudioOpen)
            container.StartRecvUserAudio(kOther);
        components.log.Clear();
        // Called for its side effect: it discards commands sent during the preparation, which
        // would otherwise be counted as the action's.
        Sent();

        AudioChannel audio;
        audio.nOperation = row.audioOperation;
        audio.bID = 9;
        audio.bHasAudio = 1;
        CVideoChannelManager::ChannelMap videos;
        for (const auto& [id, operation] : row.videoOperations)
        {
            VideoChannel channel;
            channel.bID = static_cast<uint8_t>(id);
            channel.nOperation = operation;
            // Set on purpose, so the check below shows that the action resets it to 0 for an added
            // channel instead of copying the push.
            channel.bRecvVideo = 1;
            channel.strName = "new";
            videos[id] = channel;
        }
        action.OnUserAVInfoState(kOther, row.hasAudio, row.hasVideo, row.hasDefDev, audio, 7, videos);
        EXPECT_EQ(Reception(), row.reception);
        EXPECT_EQ(window.Take(), (Calls{"avinfo 600"}));
        const RoomUserInfo after = User(kOther);
        EXPECT_EQ(after.audioChannel.bHasAudio, row.hasAudioAfter);
        EXPECT_EQ(after.audioChannel.bID, row.audioIDAfter);
        std::vector<int32_t> ids;
        for (const auto& [id, channel] : *after.vclMgr.GetChannelMap())
        {
            ids.push_back(id);
            if (row.videoOperations.count(id) && row.videoOperations.at(id) == 1)
            {
                EXPECT_EQ(channel.bRecvVideo, 0) << id; // an added channel is not received yet
            }
        }
        EXPECT_EQ(ids, row.channelsAfter);
        VideoChannel first;
        // The row that removes channel 1 leaves no name to compare, so a failed lookup is not an
        // error here; channelsAfter has already covered it.
        if (after.vclMgr.GetChannel(1, first))
        {
            EXPECT_EQ(first.strName == "new", row.channel1NameChanged != 0);
        }
        EXPECT_EQ(after.nDefVideoDevID, row.defDevAfter);
        EXPECT_EQ(Sent(), row.sent);
    }
    action.OnUserAVInfoState(kUnknown, 1, 1, 1, AudioChannel{}, 7, {});
    EXPECT_TRUE(window.Take().empty());
}

TEST_F(MeetingPushesTest, VideoStatesNotifyEveryListedChannelAndStoreOnlyKnownOnes)
{
    AddUser(kOther);
    RoomUserInfo other = User(kOther);
    VideoChannel one;
    one.bID = 1;
    other.vclMgr.AddChannel(one);
    container.m_userManager.ModifyUser(kOther, other);
    CVideoChannelManager::ChannelMap videos;
    // Channel 5 is missing from the user's record and is filled in first. The window hears 1 and
    // then 5, in order of id, and is told about 5 even though the record does not gain it.
    videos[5].bState = kDone;
    videos[1].bState = kDone;
    action.OnUserVideoState(kOther, videos);
    EXPECT_EQ(window.Take(), (Calls{"video 600,2,1", "video 600,2,5"}));
    VideoChannel stored;
    ASSERT_TRUE(User(kOther).vclMgr.GetChannel(1, stored));
    EXPECT_EQ(stored.bState, kDone);
    EXPECT_FALSE(User(kOther).vclMgr.GetChannel(5, stored));
    action.OnUserVideoState(kUnknown, videos);
    EXPECT_TRUE(window.Take().empty());
}

TEST_F(MeetingPushesTest, APrivateTalkPushedDuringAnotherIsHandledAfterIt)
{
    AddUser(kOther, kDone);
    AddUser(700, kDone);
    container.StartRecvUserAudio(kOther);
    container.StartRecvUserAudio(700);
    components.log.Clear();
    // The window answers the first talk's start by ending it at once.
    window.onTalk = [&](uint32_t id, uint8_t state) {
        // Calls back into the action while it is still handling the first push. The check for
        // kDone keeps the ending, which arrives here with state 0, from triggering another one.
        if (id == kLocalUser && state == kDone)
            action.OnUserPrivateTalkState(kOther, kLocalUser, kOther, 0);
    };
    action.OnUserPrivateTalkState(kOther, kLocalUser, kOther, kDone);
    // The second talk line ends in old state 2, the state left by the start, so the ending was
    // applied on top of the finished start and not in place of it.
    EXPECT_EQ(window.Take(), (Calls{"talk pushed 501,2", "talk 501,600,2,0", "talk pushed 501,0", "talk 501,600,0,2"}));
    // Talking: everybody stops, the partner starts; ending it: the partner stops, everybody starts.
    EXPECT_EQ(Reception(), (Calls{"stop 600", "stop 700", "start 600", "stop 600", "start 600", "start 700"}));
    EXPECT_EQ(User(kLocalUser).bPrivateTalkState, 0);

    // A talk request marks the partner as asked; another user's talk changes no reception.
    window.onTalk = nullptr;
    action.OnUserPrivateTalkState(kLocalUser, kLocalUser, 700, 1);
    EXPECT_EQ(User(700).bPrivateTalkState, 1);
    EXPECT_EQ(User(700).dwPrivateTalkDstUserID, kLocalUser);
    // Neither 600 nor 700 is the local user, so both keep being received as they were.
    action.OnUserPrivateTalkState(kOther, kOther, 700, kDone);
    EXPECT_TRUE(Reception().empty());
    // Drops the lines of the two pushes above, so the next expectation sees the unknown user's
    // push alone.
    window.Take();
    // The pushed line comes even for an id without a record, but the "talk" line with the partner
    // and old state does not follow.
    action.OnUserPrivateTalkState(kOther, kUnknown, 700, kDone);
    EXPECT_EQ(window.Take(), (Calls{"talk pushed 4242,2"}));
}

TEST_F(MeetingPushesTest, GroupStateStopsAnOpenRemoteAudioAndAlwaysNotifies)
{
    AddUser(kOther, kDone);
    container.StartRecvUserAudio(kOther);
    components.log.Clear();
    action.OnUserGroupState(kOther, kDone);
    // An unknown user reaches the window as well; there is no record to store the state in and no
    // reception to stop.
    action.OnUserGroupState(kUnknown, kDone);
    EXPECT_EQ(window.Take(), (Calls{"group 600,2", "group 4242,2"}));
    EXPECT_EQ(Reception(), (Calls{"stop 600"}));
    EXPECT_EQ(User(kOther).bGroupState, kDone);
}

TEST_F(MeetingPushesTest, InfoUpdatesReachACalledUserAsATerminalOfTypeFour)
{
    AddUser(kOther);
    AddUser(700);
    CallUserInfo callee;
    callee.dwCallID = 33;
    // The call entry is tied to the participant by the room user id, 700, and not by the call id,
    // 33. User 600 has no such entry, which is why its line below keeps type 1 while 700 is
    // reported as 4.
    callee.dwRoomUserID = 700;
    callee.dwCallState = 801; // being called
    container.m_callUserManager.AddUser(callee);
    RoomUserInfo update;
    update.dwUserID = kOther;
    update.strNickName = "Ann";
    update.strTel = "123";
    action.OnUserUpdateInfo(update);
    update.dwUserID = 700;
    update.strNickName = "Bob";
    action.OnUserUpdateInfo(update);
    update.dwUserID = kUnknown;
    action.OnUserUpdateInfo(update);
    EXPECT_EQ(window.Take(), (Calls{"info 600,Ann,1", "info 700,Bob,4"}));
    EXPECT_EQ(User(kOther).strTel, "123");
    EXPECT_EQ(User(700).TerminalType, 1); // the stored record keeps its own type
    // The new nickname must reach the call list too, not just the participant table.
    CallUserInfo called;
    ASSERT_TRUE(container.m_callUserManager.GetUserByRoomUserID(700, called));
    EXPECT_EQ(called.strCalleeNickName, "Bob");
}

TEST_F(MeetingPushesTest, LoudspeakerMuteOfTheLocalUserMutesPlayback)
{
    ASSERT_TRUE(container.StartAudioDevices());
    AddUser(kOther);
    // Starting the devices may leave calls in the log, so it is cleared to show just what the two
    // pushes cause.
    components.log.Clear();
    action.OnUserAudioOutMute(kOther, 1);
    action.OnUserAudioOutMute(kLocalUser, 1);
    // Two pushes but one device call: the mute of 600 is merely stored in that user's record, and
    // the one of 501 reaches playback.
    EXPECT_EQ(CallsOf({"AudioDevice.SetPlaySoftMute"}), (Calls{"AudioDevice.SetPlaySoftMute(true)"}));
    EXPECT_EQ(User(kOther).bAudioOutMute, 1);
}

TEST_F(MeetingPushesTest, AFileOfferKeepsItsServerLinkOnlyWhenItLeadsToTheRoomsFileServers)
{
    container.m_serverInfo.FilesServer.strAddr = "TCP:files.example:4004;";
    struct Case
    {
        const char* link;
        const char* passed;
    };
    // Host and port must both match the room's file server: another host or port 22 empties the
    // link. One foreign entry is enough to drop the whole list, including the entry that matches.
    const Case cases[] = {
        {"TCP:files.example:4004;", "TCP:files.example:4004;"},
        {"TCP:203.0.113.9:4004;", ""},
        {"TCP:files.example:22;", ""},
        {"TCP:files.example:4004;TCP:203.0.113.9:80;", ""},
        {"", ""},
    };
    const GUID file{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    for (const Case& c : cases)
    {
        // The offer itself reaches the window in every case, and just the link is emptied. The
        // sender 600 has no record in this test, so the push does not depend on a known
        // participant.
        action.OnSendFileInfo(kOther, file, "minutes.pdf", 1000, 7, 4, c.link);
        EXPECT_EQ(window.Take(), (Calls{"file 600,minutes.pdf," + std::string(c.passed)})) << c.link;
    }
}

} // namespace
