// Arbitrary text as a command from the room server, handed by the readers to the in-meeting
// action over a started data container whose framework makes the fake meeting components: what
// a hostile room server can make of the participant table, the room's switches, votes, chat,
// the media and sharing states and what the window is told. Every input meets the same room: the
// local participant alone, nothing sent yet. The window checks that what reaches it kept the
// readers' limits.
#include "ConfPayload.h"
#include "FuzzCheck.h"
#include "StartedContainer.h"

#include "confproto/FakeSessionManager.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/actions/ConfMainAction.h"
#include "meetingcore/protocol/ConfMsgReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kLocalUser = 501;

class CheckingWindow final : public IConfMainNotify
{
public:
    void OnUserOnline(const RoomUserInfo& user) override { CheckUser(user); }
    void OnUserEnter(const RoomUserInfo& user) override { CheckUser(user); }
    void OnUserUpdateInfo(const RoomUserInfo& user) override { CheckUser(user); }
    void OnMainRoomUserOnline(const RoomUserInfo& user) override { CheckUser(user); }
    void OnMainRoomUserEnter(const RoomUserInfo& user) override { CheckUser(user); }
    void OnChatMsg(const ChatMsgInfo& msg) override
    {
        FUZZ_CHECK(!msg.msg.empty() && msg.src_real_user.display_name.size() < 512);
    }
    void OnKnockUserNotify(uint32_t, const char* display, const char* nick, int8_t) override
    {
        FUZZ_CHECK(display && nick && std::strlen(display) < 256 && std::strlen(nick) < 256);
    }
    void OnStartVote(uint32_t, const CVoteInfo& vote) override { CheckVote(vote); }
    void OnBrdVoteResult(uint32_t, const CVoteInfo& vote) override { CheckVote(vote); }

private:
    static void CheckUser(const RoomUserInfo& user)
    {
        FUZZ_CHECK(user.strNickName.size() < 256 && user.strTel.size() < 256);
        FUZZ_CHECK(user.vclMgr.GetChannelCount() <= 256);
    }
    static void CheckVote(const CVoteInfo& vote)
    {
        FUZZ_CHECK(vote.strName.size() < 1024 && vote.strDesc.size() < 1024);
    }
};

// The room, made once over the started container.
class Meeting
{
public:
    Meeting()
    {
        sessions.SetRemote("10.1.2.3", 1089);
        container.m_confMsgProcessor.Init(&sessions);
        container.m_confMsgProcessor.SetSessionID(9);
        container.CreateComponent();
        action.SetNotify(&window);
    }

    void Take(const std::vector<uint8_t>& payload)
    {
        container.m_userManager.Clear();
        RoomUserInfo local;
        local.dwUserID = kLocalUser;
        local.audioChannel.bHasAudio = 1;
        container.m_userManager.AddUser(local);
        container.m_userManager.SetLocalUserID(kLocalUser);

        ProcessMsg(&codec, payload.data(), static_cast<uint32_t>(payload.size()), &action);
        // What the handlers posted to the main thread runs before the next input.
        DefaultMainLoop().Pump();
        // The fakes keep what they were given; a long run must not keep every input's.
        sessions.ClearSent();
        components.log.Clear();
    }

private:
    conftest::FakeSessionManager sessions;
    StartedContainer started{"kes-fuzz-meeting", "<Version>1.0</Version><ProductID>P1</ProductID>"
                                                 "<RoomAppID>12</RoomAppID><TerminalType>1</TerminalType>"};
    fakes::FakeComponentSet& components = started.components;
    CConfDataContainer& container = started.container;
    CConfMainAction action{&container};
    CheckingWindow window;
    ConfMsgCodec codec;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<std::vector<uint8_t>> payload = ConfPayload(data, size);
    if (!payload)
        return 0;
    // Kept for the process's life: the components' threads end with it.
    static Meeting* meeting = new Meeting;
    meeting->Take(*payload);
    return 0;
}
