// One callee the chair invited by number, as the call-out commands, their replies and the
// meeting window pass it, and the lists of them.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

struct CallUserInfo
{
    // States 801, 802 and 804 count as being in a call; new records start at 800.
    static constexpr uint32_t kStateNew = 800;

    uint32_t dwCallID = 0; // key of the table
    std::string strCalleeNickName;
    uint32_t dwCalleeInfo = 0;
    std::string strCalleeNum; // key of the number index
    std::string strCalleeExtra;
    uint32_t dwCallState = 0;
    uint32_t dwRoomUserID = 0; // the conference user id the callee entered the room with
    uint32_t dwCalleeUserID = 0;
    uint32_t dwCallTag = 0;
    uint8_t bCalleeFlag = 0;
    uint8_t bHideUserID = 0; // the invitation then carries 0 as "CalleeUserID"
    uint8_t bCallKind = 0;   // 1 or 2
};

using CallUserMap = std::map<uint32_t, CallUserInfo>;
using CallUserList = std::list<CallUserInfo>;
