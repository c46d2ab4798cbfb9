// What the front and room servers tell about rooms: the room itself, its feature switches and
// limits, the login replies and the group (breakout) rooms. Plain values, copied deeply.
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

struct RoomServiceInfo
{
    std::string strSrvAddr;
    std::string strSrvName;
};

struct RoomInfo
{
    uint32_t dwRoomID = 0;
    uint16_t wRoomAppID = 0;
    uint32_t dwRoomUserID = 0;
    uint32_t dwCompanyID = 0xFFFFFFFF; // none in the login reply
    uint32_t dwMaxUserCount = 0;
    uint32_t dwCurUserCount = 0;
    std::string strRoomName;
    int32_t nVerifyMode = 1;
    uint8_t bIsTopNode = 0;
    std::list<RoomServiceInfo> lsService;
    std::string strRoomNodeID;
    std::string strRoomSrvNodeID;
    std::string strToken;
    uint8_t bRoomMode = 0;
    uint8_t bRoomLock = 0;
    uint8_t bH323VideoMode = 0;
    uint8_t bEnableRecord = 0;
    uint8_t bEnableChat = 1;
    uint8_t bEnableP2PChat = 1;
    uint8_t bEnablePubChat = 1;
    uint8_t bEnableChatMsgCheck = 0; // 0 not announced, 1 off, 2 on
    uint8_t bEnableSendFile = 1;
    uint8_t bEnableSaveWB = 0;
    uint8_t bReservePresenterVideo = 0;
    uint8_t bEnableVoiceMotivation = 255; // 255: not announced
    uint8_t bWaterMarkState = 0;
    uint8_t bUserSrvAVSetting = 0;
    uint8_t bUserRight = 0;
    int64_t tStartTime = 0; // seconds, local clock
};

// The room's feature switches and limits. The defaults are a room's when its login reply
// names none; the client's own limits (ClientConfig) set their own.
struct RoomConfig
{
    uint8_t bEnableWB = 1;
    uint8_t bEnableWEB = 1;
    uint8_t bEnableApp = 1;
    uint8_t bEnableMedia = 1;
    uint8_t bEnableChat = 1;
    uint8_t bEnableFile = 1;
    uint8_t bEnableVote = 1;
    uint8_t bEnableAudio = 1;
    uint8_t bEnableVideo = 1;
    uint8_t bEnableMultiVideo = 0;
    uint8_t bEnableDualDisp = 0;
    uint8_t bEnableAVMix = 0;
    uint8_t bWndMode = 0;
    uint32_t dwAudioBrdCount = 16;
    uint32_t dwVideoBrdCount = 16;
    uint32_t dwVideoRcvCountChair = 16;
    uint32_t dwVideoRcvCountAttender = 16;
    uint32_t dwVideoWidth = 720;
    uint32_t dwVideoHeight = 576;
    uint32_t dwVideoBitrate = 1000;
    uint32_t dwVideoFrameRate = 30;
    uint32_t dwMediaBitrate = 1000; // copy of the video bitrate
};

struct FrontUserLoginInfo
{
    uint32_t dwLocalUserID = 0;
    std::string strLocalNodeID;
};

// One server entry of the room-server login reply.
struct LoginServerEntry
{
    uint16_t wAppID = 0;
    uint32_t dwCheckCode = 0;
    std::string strAddr;
    GUID guid = {};
};

struct LoginFileServer
{
    uint16_t wAppID = 0;
    std::string strAddr;
};

struct LoginServerInfo
{
    std::string strVer;
    LoginServerEntry AVServer;
    LoginServerEntry VNCServer;
    LoginServerEntry WBDoc;
    LoginServerEntry WebDoc;
    LoginFileServer FilesServer;
};

struct GroupRoomUser
{
    uint32_t dwUserID = 0;
    uint8_t bUserRight = 0;
};

struct GroupRoomInfo
{
    uint32_t dwRoomID = 0;
    uint32_t dwCreator = 0;
    uint32_t dwLocalTime = 0; // tick count (ms) when the list arrived
    uint32_t dwDuration = 0;
    uint32_t dwMaxUserCount = 0xFFFFFFFF;
    uint8_t bEnableJoin = 1;
    uint8_t bEnableLeave = 1;
    std::string strTheme;
    std::string strRoomSrvNodeID;
    std::string strSrvAddr;
    std::string strToken;
    std::map<uint32_t, GroupRoomUser> mapUser;
};

// One node of the organisation tree.
struct DeptNodeInfo
{
    int32_t nNodeType = 0; // 1 node tree, 2 department
    std::string strNodeID;
    std::string strNodeName;
    std::string strParentID;
    int32_t nLevel = 0; // depth, computed by the participant manager; not on the wire
};
