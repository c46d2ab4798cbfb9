// The settings groups of the user's configuration file that the settings windows edit and the
// configuration adaptor reads and writes field by field: system, audio and video display,
// files, recording, local recording, media share, message notices, video overlay text,
// document share and hot keys.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QString>
#include <QStringList>

#include <memory>

struct SysParamObj : ValueObject
{
    // Unsigned 16 bits, so the range is 0 to 65535 and assigning 65536 stores 0.
    quint16 wLanguage = 0;
    // The qint8 fields of these groups hold small numbers rather than bool: test them against
    // zero, since a stored 2 also counts as set but does not equal true.
    qint8 bNotifyP2PSoftware = 0;
    // Starts empty but not null, so a group nobody has filled still hands a converter a text and
    // not nil.
    QString strUpgradeSilentVersion = NewText();
    qint8 bAutoRun = 0;
    qint8 bShowDept = 0;
};

struct AVParamObj : ValueObject
{
    // A signed 32-bit value, unlike the 16-bit wLanguage that shares its prefix.
    qint32 wVideoPollTime = 0;
    qint32 nVideoDispMode = 0;
    qint8 bOpenScreenDevice = 0;
    qint8 bVNCShareStopVideoBrd = 0;
    qint8 bMediaShareStopVideoBrd = 0;
    qint32 nLastAudioCapDevCount = 0;
    qint32 nLastAudioPlayDevCount = 0;
    QString strPhotoPath = NewText();
    QString strTestSoundAudioPath = NewText();
};

struct FileParamObj : ValueObject
{
    QString strDownloadFilePath = NewText();
    QString strFileFixedFolder = NewText();
};

struct RecordParamObj : ValueObject
{
    qint32 nRecordType = 0;
    qint32 nRecordQuality = 0;
    qint32 nRecordProfile = 0;
    qint32 nRecordRect = 0;
    // Position and size, not two corners: a left of 100 with a width of 640 ends at 740.
    qint32 nRecordLeft = 0;
    qint32 nRecordTop = 0;
    qint32 nRecordWidth = 0;
    qint32 nRecordHeight = 0;
    qint8 bClipUponWnd = 0;
    qint8 bRecordAudio = 0;
    qint8 bRecordVideo = 0;
    qint8 bRecordChat = 0;
    qint8 bRecordWB = 0;
    qint8 bRecordWE = 0;
    qint8 bRecordVNC = 0;
    // Unsigned, so storing -1 gives 18446744073709551615, not a negative number a caller could
    // test for.
    quint64 dwMaxFileSize = 0;
    QString strRecordPath = NewText();
};

// Separate from RecordParamObj although several field names match: setting bRecordAudio or
// strRecordPath here leaves the other group's value as it was.
struct LocalRecordParamObj : ValueObject
{
    qint8 bEnableLocalRecord = 0;
    qint8 bRecordAudio = 0;
    qint8 bRecordVideo = 0;
    QString strRecordPath = NewText();
    quint64 dwSaveDays = 0;
    quint64 dwMaxFileSize = 0;
};

struct MediaShareParamObj : ValueObject
{
    qint32 nAudioEncoderID = 0;
    qint32 nAudioFEC = 0;
    qint32 nVideoEncoderID = 0;
    qint32 nVideoFrameRate = 0;
    qint32 nVideoBitrate = 0;
    qint8 bShareAudio = 0;
    qint8 bShareVideo = 0;
    qint8 bUserRawVideSize = 0;
    qint8 bAutoAdjust = 0;
    qint8 bShowPlayList = 0;
    // A default QStringList is already an empty list, so it needs no NewText.
    QStringList lsPlayList;
};

struct MsgNotifyParamObj : ValueObject
{
    qint8 bMsgFlashWindow = 0;
    qint8 bMsgAudioNotify = 0;
    qint8 bMsgPopupWindow = 0;
    qint8 bMsgHotShow = 0;
    QString strMsgNotifyAudioPath = NewText();
    qint8 bKnockWndNotify = 0;
    qint8 bKnockAudioNotify = 0;
    QString strKnockNotifyAudioPath = NewText();
    qint8 bShowUserTips = 0;
    qint8 bSaveChatMsg = 0;
    QString strChatmsgSavePath = NewText();
};

// One overlay text on the video.
struct OSDSettingObj : ValueObject
{
    qint32 nPos = 0;
    qint32 nSize = 0;
    quint64 dwColor = 0;
};

struct VideoOSDParamObj : ValueObject
{
    // Each group makes its own two settings objects, so both pointers can be followed at once.
    // Assigning another group's pointer would share the object, and an edit through one group
    // would then show in the other; copy the three values instead.
    std::shared_ptr<OSDSettingObj> DateTime = std::make_shared<OSDSettingObj>();
    std::shared_ptr<OSDSettingObj> UserName = std::make_shared<OSDSettingObj>();
};

struct DocShareParamObj : ValueObject
{
    qint32 nOutType = 0;
    qint8 bSaveNotify = 0;
    qint8 bSaveInServer = 0;
};

// One key code per action.
struct HotKeyDefObj : ValueObject
{
    // Independent of the key codes below: clearing it leaves them stored.
    qint8 bEnableHotKey = 0;
    quint64 dwKeyMicMute = 0;
    quint64 dwKeySoundMute = 0;
    quint64 dwKeyFullWnd = 0;
    quint64 dwKeyCycleVideoLayout = 0;
    quint64 dwKeyIncVolume = 0;
    quint64 dwKeyDecVolume = 0;
    quint64 dwKeySpeak = 0;
    quint64 dwKeyDataControl = 0;
    quint64 dwKeyRecord = 0;
    quint64 dwKeyQuit = 0;
};
