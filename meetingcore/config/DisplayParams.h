// The user file's presentation records: captions, notifications, document share, hot keys,
// branding texts and the last user and room.
#pragma once

#include <cstdint>
#include <string>

struct CaptionParam
{
    std::string strContent;
    uint32_t dwColor = 0;
    int32_t nSize = 0;
    int32_t nShowType = 0;
};

// One-byte flags like these bind to a ConfigField as uint8_t* and are stored with the flag calls;
// widening one to int32_t would switch it to the integer calls.
struct MsgNotifyParam
{
    uint8_t bMsgFlashWindow = 0;
    uint8_t bMsgAudioNotify = 0;
    uint8_t bMsgPopupWindow = 0;
    uint8_t bMsgHotShow = 0;
    std::string strMsgNotifyAudioPath;
    uint8_t bKnockWndNotify = 0;
    uint8_t bKnockAudioNotify = 0;
    std::string strKnockNotifyAudioPath;
    uint8_t bShowUserTips = 0;
    uint8_t bSaveChatMsg = 0;
    std::string strChatmsgSavePath;
    uint8_t bAllowVoicePrompts = 0;
};

struct DocShareParam
{
    int32_t nOutType = 0;
    uint8_t bSaveNotify = 0;
    uint8_t bSaveInServer = 0;
};

// One flag covers the whole set, as there is no switch per key. A new record has the flag and all
// ten key values at 0.
struct HotKeyDef
{
    uint8_t bEnableHotKey = 0;
    uint32_t dwKeyMicMute = 0;
    uint32_t dwKeySoundMute = 0;
    uint32_t dwKeyFullWnd = 0;
    uint32_t dwKeyCycleVideoLayout = 0;
    uint32_t dwKeyIncVolume = 0;
    uint32_t dwKeyDecVolume = 0;
    uint32_t dwKeySpeak = 0;
    uint32_t dwKeyDataControl = 0;
    uint32_t dwKeyRecord = 0;
    uint32_t dwKeyQuit = 0;
};

// Branding texts of an OEM build.
struct tagOEMInfo
{
    std::string sProductName;
    std::string sCopyRight;
    std::string sCopyRightURL;
    std::string sMsgBoxTitle;
    std::string sMainTitle;
    std::string sHotLine;
    std::string sSubSwitch;
    std::string sServiceLink;
    std::string sManualFile;
    std::string sTutorialLink;
    std::string sFAQLink;
    std::string sErrSrvAddr;
    std::string sErrUserName;
    std::string sErrUserPwd; // kept in the secret store, never in the file
    std::string sErrSrvPath;
    std::string sErrReportExe;
    std::string sVersion;
    std::string sAboutInfo;
};

// The ids are unsigned. Bound to a ConfigField, an id above 2147483647 is written as a negative
// number, for example 3000000000 as -1294967296, and the reader's cast restores it. The time is
// plain text whose format is not fixed here.
struct UserLastConfigInfo
{
    uint32_t dwUserID = 0;
    uint32_t dwRoomID = 0;
    std::string strLastTime;
};
