// The read callback of the reader fuzz targets: it walks what it is given and checks the
// limits the readers promise (texts that fit their fields, required texts present).
#pragma once

#include "FuzzCheck.h"

#include "meetingcore/protocol/IConfMsgReadCallback.h"

#include <cstring>

// Turns each decoded message into assertions on the values handed to its handler. The handlers
// keep nothing between calls, so the checks on one message do not depend on those before it. Both
// handlers that carry a whole vote go through one shared check, while a user's vote result has its
// own. Empty lists pass, since the per-item checks then have nothing to run on.
class ReaderFuzzCallback final : public IConfMsgReadCallback
{
public:
    void OnKnockUserNotify(uint32_t, const char* display, const char* nick, int8_t) override
    {
        // The pointers are tested first, as strlen on null is undefined; 255 bytes pass, 256 fail.
        FUZZ_CHECK(display && nick && std::strlen(display) < 256 && std::strlen(nick) < 256);
    }
    void OnChatMsg(const ChatMsgInfo& msg) override
    {
        FUZZ_CHECK(!msg.msg.empty());
        FUZZ_CHECK(msg.src_real_user.display_name.size() < 512);
        // The font is optional. strnlen returns the full field size when it finds no terminator,
        // so the strict comparison proves the face name is terminated.
        if (msg.font)
            FUZZ_CHECK(strnlen(msg.font->lfFaceName, sizeof(msg.font->lfFaceName)) < sizeof(msg.font->lfFaceName));
    }
    void OnUserEnter(const std::vector<RoomUserInfo>& users) override
    {
        for (const RoomUserInfo& user : users)
            FUZZ_CHECK(user.vclMgr.GetChannelCount() <= 256);
    }
    void OnUserUpdateInfo(const RoomUserInfo& user) override
    {
        FUZZ_CHECK(user.strNickName.size() < 256 && user.strTel.size() < 256);
    }
    void OnStartVote(uint32_t, const CVoteInfo& vote) override { CheckVote(vote); }
    void OnBrdVoteResult(uint32_t, const CVoteInfo& vote) override { CheckVote(vote); }
    void OnVoteResult(uint32_t, uint32_t, uint8_t giveUp, const VoteSelectionMap& selections) override
    {
        // A vote given up must carry no selections; otherwise an empty map is also accepted.
        FUZZ_CHECK(giveUp == 0 || selections.empty());
        // An item nobody chose an option for must be absent from the map, not present with an
        // empty choice.
        for (const auto& [item, chosen] : selections)
            FUZZ_CHECK(!chosen.empty());
    }
    void OnCameraParamRep(uint32_t, uint32_t, const std::list<RemoteCameraParam>& cameras) override
    {
        for (const RemoteCameraParam& camera : cameras)
            FUZZ_CHECK(camera.strName.size() <= 255);
    }
    void OnAudioParamRep(uint32_t, uint32_t, const RemoteAudioParam& param) override
    {
        // The size counts wide characters, not bytes: 1023 pass, 1024 fail.
        for (const std::wstring& device : param.lsCapDevice)
            FUZZ_CHECK(!device.empty() && device.size() <= 1023);
    }
    void OnVideoParamRep(uint32_t, uint32_t, const RemoteVideoParam& param) override
    {
        for (const RemoteVideoParamItem& item : param.lsVideoParam)
            FUZZ_CHECK(!item.szCapDevice.empty() && item.szCapDevice.size() <= 255);
    }
    void OnWndState(const RoomWndState& state, int8_t, uint8_t) override
    {
        FUZZ_CHECK(state.layoutMode >= 0 && state.screenID == 0);
    }

private:
    static void CheckVote(const CVoteInfo& vote)
    {
        FUZZ_CHECK(vote.strName.size() < 1024 && vote.strDesc.size() < 1024);
        // An item needs at least one option, but its text may be empty.
        for (const VoteItem& item : vote.vecVoteItem)
            FUZZ_CHECK(!item.lsOption.empty() && item.strContent.size() < 1024);
    }
};
