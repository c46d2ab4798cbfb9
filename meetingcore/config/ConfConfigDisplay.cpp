// The user file's caption, notification, display, hot key, branding and timer sections.
#include "meetingcore/config/ConfConfig.h"

#include "meetingcore/config/ConfigFields.h"
#include "wbase/WSysUtil.h"

namespace {

// Moves the caption, notification, display, hot key, branding and timer settings between members
// of CConfConfig and the user file. For most sections one helper pairs each key with the address
// of a member, and the same table serves the section's reader and its writer, so the two cannot
// drift apart. The setters replace the member first and then write its section, while most getters
// only copy the member out. The update and last-user getters run their section reader before they
// copy. The branding password takes its own way through the secret store.
ConfigFields CaptionFields(CaptionParam& p)
{
    return {{"Content", &p.strContent},
            {"Color", &p.dwColor},
            {"Size", &p.nSize},
            {"ShowType", &p.nShowType}};
}

// Flattens the two text styles into one section, told apart by the key prefix. The pointers lead
// into p, so p must outlive the table.
ConfigFields OSDFields(VideoOSDParam& p)
{
    return {{"DateTimePos", &p.DateTime.nPos},
            {"DateTimeSize", &p.DateTime.nSize},
            {"DateTimeColor", &p.DateTime.dwColor},
            {"UserNamePos", &p.UserName.nPos},
            {"UserNameSize", &p.UserName.nSize},
            {"UserNameColor", &p.UserName.dwColor}};
}

ConfigFields DocShareFields(DocShareParam& p)
{
    return {{"OutType", &p.nOutType},
            {"SaveInServer", &p.bSaveInServer},
            {"SaveNotify", &p.bSaveNotify}};
}

// The keys are the file's format and need not match the member names: "FullScreen" fills
// dwKeyFullWnd. Renaming a key here would orphan the value that users already have under the old
// one.
ConfigFields HotKeyFields(HotKeyDef& p)
{
    return {{"Enable", &p.bEnableHotKey},
            {"Quit", &p.dwKeyQuit},
            {"Speak", &p.dwKeySpeak},
            {"DataControl", &p.dwKeyDataControl},
            {"Record", &p.dwKeyRecord},
            {"FullScreen", &p.dwKeyFullWnd},
            {"CycleVideoLayout", &p.dwKeyCycleVideoLayout},
            {"MicMute", &p.dwKeyMicMute},
            {"SoundMute", &p.dwKeySoundMute},
            {"DecVolume", &p.dwKeyDecVolume},
            {"IncVolume", &p.dwKeyIncVolume}};
}

// The branding texts in field order; "ErrUserPwd" is handled apart (secret store).
ConfigFields OEMFields(tagOEMInfo& p)
{
    // Each entry must stay a std::string, because IsEqualOEMInfo takes the pointers out with
    // std::get<std::string*>, which throws on any other type.
    return {{"ProductName", &p.sProductName},   {"CopyRight", &p.sCopyRight},
            {"CopyRightURL", &p.sCopyRightURL}, {"MsgBoxTitle", &p.sMsgBoxTitle},
            {"MainTitle", &p.sMainTitle},       {"HotLine", &p.sHotLine},
            {"SubSwitch", &p.sSubSwitch},       {"ServiceLink", &p.sServiceLink},
            {"ManualFile", &p.sManualFile},     {"TutorialLink", &p.sTutorialLink},
            {"FAQLink", &p.sFAQLink},           {"ErrSrvAddr", &p.sErrSrvAddr},
            {"ErrUserName", &p.sErrUserName}};
}

// The second half of the branding texts. The table is split in two so that the password can be
// read, written and compared between the halves. The string-only rule of OEMFields holds here too.
ConfigFields OEMTailFields(tagOEMInfo& p)
{
    return {{"ErrSrvPath", &p.sErrSrvPath},
            {"ErrReportExe", &p.sErrReportExe},
            {"Version", &p.sVersion},
            {"AboutInfo", &p.sAboutInfo}};
}

ConfigFields UserLastFields(UserLastConfigInfo& p)
{
    return {{"UserID", &p.dwUserID}, {"RoomID", &p.dwRoomID}, {"LastTime", &p.strLastTime}};
}

std::string SoundFolder()
{
    return std::string(GetDocumentsPath()) + "Sound/";
}

// Looks at the first byte only, so an empty path counts as relative and the path need not exist.
bool IsAbsolute(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

} // namespace

// The result reports that the value was taken into memory. WriteCaptionSection returns nothing, so
// a file that could not be written does not show here. The other setters of this group that return
// true work the same way.
bool CConfConfig::WriteCaptionParam(const CaptionParam& param)
{
    m_captionParam = param;
    WriteCaptionSection();
    return true;
}

bool CConfConfig::ReadCaptionParam(CaptionParam& param)
{
    param = m_captionParam;
    return true;
}

// Sets all the fields that go into the section except bAllowVoicePrompts, which keeps whatever the
// caller's structure held.
bool CConfConfig::GetDefaultMsgNotifyParam(MsgNotifyParam& p)
{
    // Folder and file names are appended with no separator, so this path has to end in "/".
    const std::string docs = GetDocumentsPath();
    p.bMsgFlashWindow = 1;
    p.bMsgPopupWindow = 0;
    p.bMsgHotShow = 1;
    p.bMsgAudioNotify = 0;
    p.strMsgNotifyAudioPath = docs + "Sound/notify.wav";
    p.bKnockWndNotify = 1;
    p.bKnockAudioNotify = 1;
    p.strKnockNotifyAudioPath = docs + "Sound/knocking.wav";
    p.bShowUserTips = 0;
    p.bSaveChatMsg = 0;
    p.strChatmsgSavePath = docs + "Chat";
    return true;
}

bool CConfConfig::WriteMsgNotifyParam(const MsgNotifyParam& param)
{
    m_msgNotifyParam = param;
    WriteMsgNotifySection();
    return true;
}

bool CConfConfig::ReadMsgNotifyParam(MsgNotifyParam& param)
{
    param = m_msgNotifyParam;
    return true;
}

bool CConfConfig::GetDefaultOSDParam(VideoOSDParam& param)
{
    // The three values are matched by position, not by name, in the order position, size, colour.
    // Reordering the members of the structure would silently shift them.
    param.DateTime = {3, 2, 0xFF8000};
    param.UserName = {1, 2, 0xFF8000};
    return true;
}

bool CConfConfig::WriteOSDParam(const VideoOSDParam& param)
{
    m_osdParam = param;
    WriteOSDSection();
    return true;
}

bool CConfConfig::ReadOSDParam(VideoOSDParam& param)
{
    param = m_osdParam;
    return true;
}

bool CConfConfig::WriteDocShareParam(const DocShareParam& param)
{
    m_docShareParam = param;
    WriteDocShareSection();
    return true;
}

bool CConfConfig::ReadDocShareParam(DocShareParam& param)
{
    param = m_docShareParam;
    return true;
}

bool CConfConfig::WriteWaterMarkParam(int32_t timer)
{
    m_nWaterMarkTimer = timer;
    WriteWaterMarkSection();
    return true;
}

bool CConfConfig::ReadWaterMarkParam(int32_t& timer)
{
    timer = m_nWaterMarkTimer;
    return true;
}

// Only the switch is cleared. The key codes keep what the caller passed in, so start from a fresh
// structure if they matter.
bool CConfConfig::GetDefaultHotKeyDefParam(HotKeyDef& param)
{
    param.bEnableHotKey = 0;
    return true;
}

bool CConfConfig::WriteHotKeyDefParam(const HotKeyDef& param)
{
    m_hotKeyDef = param;
    WriteHotKeySection();
    return true;
}

bool CConfConfig::ReadHotKeyDefParam(HotKeyDef& param)
{
    param = m_hotKeyDef;
    return true;
}

bool CConfConfig::ReadOEMInfoParam(tagOEMInfo& info)
{
    info = m_oemInfo;
    return true;
}

bool CConfConfig::WriteOEMInfoParam(const tagOEMInfo& info)
{
    m_oemInfo = info;
    WriteOEMSection();
    return true;
}

// Compares every branding text and the password with the stored ones and stops at the first
// difference. Nothing is read from the file or the secret store here, only the members count.
bool CConfConfig::IsEqualOEMInfo(const tagOEMInfo& info)
{
    // The table helpers take a non-const reference, so the const argument is copied first. The
    // copy must live as long as tables b and d, which point into it.
    tagOEMInfo given = info;
    const ConfigFields a = OEMFields(m_oemInfo), b = OEMFields(given);
    // Both tables come from the same helper, so they have equal length and entry i means the same
    // text in each.
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (*std::get<std::string*>(a[i].ref) != *std::get<std::string*>(b[i].ref))
            return false;
    }
    // The password is in neither table, so without this test two brandings that differ only there
    // would pass as equal.
    if (m_oemInfo.sErrUserPwd != info.sErrUserPwd)
        return false;
    const ConfigFields c = OEMTailFields(m_oemInfo), d = OEMTailFields(given);
    for (size_t i = 0; i < c.size(); ++i)
    {
        if (*std::get<std::string*>(c[i].ref) != *std::get<std::string*>(d[i].ref))
            return false;
    }
    return true;
}

// Runs the section reader first instead of answering from the members alone, since "LastUpdate" is
// changed from outside this class.
bool CConfConfig::ReadUpdateTimer(uint32_t& timer, uint32_t& lastUpdate)
{
    ReadUpdateSection();
    timer = m_dwUpdateTimer;
    lastUpdate = m_dwLastUpdate;
    return true;
}

bool CConfConfig::WriteUserLastConfigInfo(const UserLastConfigInfo& info)
{
    m_userLastConfigInfo = info;
    WriteUserLastSection();
    return true;
}

// Reads the section again before copying, so the answer comes from the store and not just from the
// last value set.
bool CConfConfig::ReadUserLastConfigInfo(UserLastConfigInfo& info)
{
    ReadUserLastSection();
    info = m_userLastConfigInfo;
    return true;
}

void CConfConfig::ReadCaptionSection()
{
    ReadSection(m_persist, "SubTitles", CaptionFields(m_captionParam));
}

void CConfConfig::WriteCaptionSection()
{
    WriteSection(m_persist, "SubTitles", CaptionFields(m_captionParam));
}

void CConfConfig::ReadMsgNotifySection()
{
    // Returning here leaves all members as they were, and CloseSection is not called because no
    // section was entered.
    if (!m_persist.FindSection("MsgNotify"))
        return;
    MsgNotifyParam& p = m_msgNotifyParam;
    // The file keeps the message sound's file name only, relative to the sound folder; an
    // absolute path (a default, or one kept by an older file) is taken as it stands.
    ReadFields(m_persist, {{"MsgFlashWnd", &p.bMsgFlashWindow},
                           {"MsgPopupWindow", &p.bMsgPopupWindow},
                           {"MsgHotShow", &p.bMsgHotShow},
                           {"MsgAudioNotify", &p.bMsgAudioNotify},
                           {"MsgAudioPath", &p.strMsgNotifyAudioPath}});
    // For example, "notify.wav" becomes the documents path followed by "Sound/notify.wav". This
    // has to come after the read above, which fills in the raw value.
    if (!IsAbsolute(p.strMsgNotifyAudioPath))
        p.strMsgNotifyAudioPath = SoundFolder() + p.strMsgNotifyAudioPath;
    // The knock sound follows another rule than the message sound: the writer stores its path
    // whole, so any "/" in it marks a path to be kept, even a relative one such as
    // "sub/knock.wav".
    ReadFields(m_persist, {{"KnockWndNotify", &p.bKnockWndNotify},
                           {"KnockAudioNotify", &p.bKnockAudioNotify},
                           {"KnockAudioPath", &p.strKnockNotifyAudioPath}});
    // A bare file name of the knock sound lives in the sound folder; a path stays.
    if (p.strKnockNotifyAudioPath.find('/') == std::string::npos)
        p.strKnockNotifyAudioPath = SoundFolder() + p.strKnockNotifyAudioPath;
    ReadFields(m_persist, {{"ShowUserTips", &p.bShowUserTips},
                           {"SaveChatMsg", &p.bSaveChatMsg},
                           {"ChatMsgSavePath", &p.strChatmsgSavePath},
                           {"AllowVoicePrompts", &p.bAllowVoicePrompts}});
    m_persist.CloseSection();
}

void CConfConfig::WriteMsgNotifySection()
{
    if (!m_persist.OpenSection("MsgNotify"))
        return;
    MsgNotifyParam& p = m_msgNotifyParam;
    // Strips the folder that ReadMsgNotifySection puts back: a path ending in "Sound/notify.wav"
    // is stored as "notify.wav". Without a slash the whole text is the name.
    const size_t slash = p.strMsgNotifyAudioPath.rfind('/');
    std::string soundName = slash == std::string::npos ? p.strMsgNotifyAudioPath
                                                       : p.strMsgNotifyAudioPath.substr(slash + 1);
    // The table points at the local soundName, not at the member, so the full path stays in memory
    // and only the short form goes to the file.
    WriteFields(m_persist, {{"MsgFlashWnd", &p.bMsgFlashWindow},
                            {"MsgPopupWindow", &p.bMsgPopupWindow},
                            {"MsgHotShow", &p.bMsgHotShow},
                            {"MsgAudioNotify", &p.bMsgAudioNotify},
                            {"MsgAudioPath", &soundName},
                            {"KnockWndNotify", &p.bKnockWndNotify},
                            {"KnockAudioNotify", &p.bKnockAudioNotify},
                            {"KnockAudioPath", &p.strKnockNotifyAudioPath},
                            {"ShowUserTips", &p.bShowUserTips},
                            {"SaveChatMsg", &p.bSaveChatMsg},
                            {"ChatMsgSavePath", &p.strChatmsgSavePath},
                            {"AllowVoicePrompts", &p.bAllowVoicePrompts}});
    m_persist.CloseSection();
}

void CConfConfig::ReadOSDSection()
{
    ReadSection(m_persist, "OSD", OSDFields(m_osdParam));
}

void CConfConfig::WriteOSDSection()
{
    WriteSection(m_persist, "OSD", OSDFields(m_osdParam));
}

void CConfConfig::ReadDocShareSection()
{
    ReadSection(m_persist, "DocShare", DocShareFields(m_docShareParam));
}

void CConfConfig::WriteDocShareSection()
{
    WriteSection(m_persist, "DocShare", DocShareFields(m_docShareParam));
}

void CConfConfig::ReadHotKeySection()
{
    ReadSection(m_persist, "HotKey", HotKeyFields(m_hotKeyDef));
}

void CConfConfig::WriteHotKeySection()
{
    WriteSection(m_persist, "HotKey", HotKeyFields(m_hotKeyDef));
}

void CConfConfig::ReadWaterMarkSection()
{
    ReadSection(m_persist, "WaterMark", {{"Timer", &m_nWaterMarkTimer}});
}

// The member is written as given, neither here nor in WriteWaterMarkParam is its range checked.
void CConfConfig::WriteWaterMarkSection()
{
    WriteSection(m_persist, "WaterMark", {{"Timer", &m_nWaterMarkTimer}});
}

void CConfConfig::ReadOEMSection()
{
    // Without the section only the secret store is asked (every read below finds nothing).
    const bool found = m_persist.FindSection("OEM");
    ReadFields(m_persist, OEMFields(m_oemInfo));
    ReadSecretKey(kErrUserPwdSecret, m_oemInfo.sErrUserPwd, CXmlPersist::kMaxText);
    ReadFields(m_persist, OEMTailFields(m_oemInfo));
    // Close only what was found, so that the calls stay paired when the section is absent.
    if (found)
        m_persist.CloseSection();
}

void CConfConfig::WriteOEMSection()
{
    // When the section cannot be opened, the secret store is left untouched as well, so file and
    // store are not changed separately.
    if (!m_persist.OpenSection("OEM"))
        return;
    WriteFields(m_persist, OEMFields(m_oemInfo));
    // The last argument is a fixed true: the branding password has no "remember" switch, unlike
    // the login password.
    WriteSecretKey(kErrUserPwdSecret, m_oemInfo.sErrUserPwd, true);
    WriteFields(m_persist, OEMTailFields(m_oemInfo));
    m_persist.CloseSection();
}

// "LastUpdate" is read, never written: it is set by hand or by the update service.
void CConfConfig::ReadUpdateSection()
{
    ReadSection(m_persist, "UpdateCfg",
                {{"Timer", &m_dwUpdateTimer}, {"LastUpdate", &m_dwLastUpdate}});
}

// "LastUpdate" is left out on purpose of the table: writing the member back could replace a newer
// value with the one read earlier.
void CConfConfig::WriteUpdateSection()
{
    WriteSection(m_persist, "UpdateCfg", {{"Timer", &m_dwUpdateTimer}});
}

void CConfConfig::ReadUserLastSection()
{
    ReadSection(m_persist, "UserLastConfigInfo", UserLastFields(m_userLastConfigInfo));
}

void CConfConfig::WriteUserLastSection()
{
    WriteSection(m_persist, "UserLastConfigInfo", UserLastFields(m_userLastConfigInfo));
}
