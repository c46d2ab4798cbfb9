// The product configuration ("config.xml"): who the client is, which servers and application
// ids it uses, and its own feature switches and limits, which each room may lower.
#pragma once

#include "meetingcore/records/RoomInfo.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

struct ClientCapability
{
    int32_t nDownloadBitrate = 0;
    int32_t nClientMode = 0;
};

struct ClientConfig
{
    std::string strClientVersion;
    std::string strGroupName;
    std::string strProductName;
    std::string strProductID;
    uint16_t wFrontSrvAppID = 0;
    uint16_t wEntranceSrvAppID = 0; // no default: a product file is expected to name it
    uint16_t wRoomAppID = 0;
    int32_t Series = 0;
    int32_t ClientType = 0;
    int32_t TerminalType = 0;
    ClientCapability ClientCapa;
    uint8_t bCameraVerticalMode = 0;
    uint8_t bUseVirtualChannel = 0;
    uint8_t bSupportScreenDevice = 0;
    uint8_t bShowUserListTree = 0;
    uint8_t bOverlayNameOnLocal = 0;
    uint8_t bOverlayNameOnRemote = 0;
    int32_t nInitWndMode = 0;
    int32_t nInitWndVideoRelayID = 0;
    int32_t nInitWndDataActive = 0;
    int32_t nMaxVideoSplitCount = 0;
    uint8_t bDataFullMode = 0;
    int32_t edition = 0;
    std::string strAdConfigLink;
    std::list<std::string> lsDefServer;
    std::map<std::string, std::string> mapAppCustomParam;
    RoomConfig config;
    std::string strDeviceID;
};
