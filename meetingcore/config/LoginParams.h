// The user file's system, login and network records.
#pragma once

#include "wnetwork/proxy/wnetproxy.h"

#include <cstdint>
#include <list>
#include <string>

struct SysParam
{
    uint16_t wLanguage = 0;
    uint8_t bNotifyP2PSoftware = 0;
    std::string strUpgradeSilentVersion;
    uint8_t bAutoRun = 0;
    uint8_t bShowDept = 0;
};

struct LoginParam
{
    uint8_t bSetServerAddr = 0; // the user gives the server address
    std::list<std::string> lsServerAddr;
    std::string strLastServerAddr;
    std::list<std::string> lsUserName;
    std::string strLastUserName;
    std::list<std::string> lsNickName;
    std::string strLastNickName;
    uint32_t dwMeetingModel = 0;
    uint8_t bExitNormalOnMeetingRoom = 0;
    uint8_t bMainSpeakerWhenException = 0;
    std::string strLastLoginRoomName;
    // Kept in the desktop's secret store, never in the file.
    std::string strUserPassword;
    std::string strRoomPassword;
    uint8_t bLoginWithUnRegister = 0;
    uint8_t bSaveUserPassword = 0;
    int32_t nUserLoginType = 0;
    std::string strLoginAddrLink; // "TCP:%s:%d;" items of the login servers
    uint32_t dwLoginRoomID = 0;
    uint8_t bAutoLogin = 0;
    uint8_t bRunFromCmdLine = 0;
    std::string strRunSeq;
};

struct NetworkParam
{
    uint8_t bSetServerPort = 0;
    uint32_t dwServerPort = 0;
    uint8_t bUserProxy = 0;
    WNET_PROXY_CONFIG Proxy = {}; // its password lives in the secret store, not the file
    std::string strProxyAddr;     // the host as typed; resolved into Proxy when applied
    uint8_t bEnableQos = 0;
    uint8_t bPreferLoginIP = 0;
    uint8_t bReuseUdpPort = 0;
    uint32_t dwMTU = 0;
};
