// The participant record: one per user of the room, a value that handlers copy out, change
// and store back. Copies are deep (the video channels included).
#pragma once

#include "meetingcore/records/VideoChannelManager.h"

#include <cstdint>
#include <string>

struct AudioChannel
{
    int32_t nCapDevIndex = 0;
    int32_t nOperation = 0; // 1 add, 2 modify, 3 remove
    uint8_t bID = 0;
    uint8_t bState = 0; // 2 = STATE_DONE (open)
    uint8_t bHasAudio = 0;
    uint32_t dwSourceID = 0;
    std::string strName;
};

struct RoomUserInfo
{
    static constexpr uint8_t STATE_DONE = 2;
    static constexpr uint8_t RIGHT_LISTENER = 1;
    static constexpr uint8_t RIGHT_ATTENDER = 2;
    static constexpr uint8_t RIGHT_CHAIR = 3;

    uint32_t dwUserID = 0;
    int32_t nSeatList = 0; // 0: no seat
    uint32_t dwPrivateTalkDstUserID = 0;
    int32_t TerminalType = 1;
    uint8_t bUserState = 0; // 0 online, 1 offline
    uint8_t bUserType = 0;
    uint8_t bUserRight = 0; // 1 listener, 2 attender, 3 chair
    uint8_t bUserLevel = 0;
    uint8_t bSex = 0;
    uint8_t bCallRight = 0;
    uint32_t dwBuyServer = 0;
    uint8_t bDataState = 0; // 2: presenter
    uint8_t bVNCState = 0;
    uint8_t bVNCAudioID = 255;
    uint8_t bPrivateTalkState = 0; // 0 none, 1 requested, 2 talking
    uint8_t bAudioShareID = 0;
    uint8_t bVideoShareID = 0;
    uint8_t bMediaShareState = 0;
    uint8_t bAudioOutMute = 0;
    uint8_t bGroupState = 0; // in a group room
    uint8_t bEnableChat = 1;
    uint8_t bWBMarkState = 0;
    uint8_t bEnableWaterMark = 0;
    CVideoChannelManager vclMgr;
    AudioChannel audioChannel;
    int32_t nDefVideoDevID = 0;
    std::string strUserIP;
    std::string strDeptID; // department tree
    std::string strNodeID; // node tree
    std::string strUserName;
    std::string strNickName;
    std::string strTel;
    std::string strMobile;
    std::string strEMail;
};
