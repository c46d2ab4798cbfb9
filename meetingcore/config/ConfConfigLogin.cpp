// The user file's "System", "Login" and "Network" sections.
#include "meetingcore/config/ConfConfig.h"

#include "meetingcore/config/ConfigFields.h"
#include "platform/ISecretStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Keeps the system, login and network settings in members and in the user file, and takes their
// passwords through the secret store instead of the file. Getters copy the member; setters replace
// it and write the section at once. The login histories are spread over numbered keys, ten for
// each list. The proxy name and password live in fixed-size character fields, so they are
// converted with a length limit in both directions. The login reader also consults the product
// configuration, which therefore has to be loaded before it.
constexpr int kLoginListKeys = 10;

// Keys name0 … name9: the file's order, without empties or repeats.
void ReadList(CXmlPersist& persist, const char* name, std::list<std::string>& list)
{
    // Starting empty keeps entries of an earlier load out of the result. ReadLoginSection calls
    // this only after finding the section, so a missing section does not wipe the lists.
    list.clear();
    for (int n = 0; n < kLoginListKeys; ++n)
    {
        char key[32];
        std::snprintf(key, sizeof(key), "%s%d", name, n);
        std::string value;
        // A gap does not end the scan: keys holding "a", "", "b", "a" give the list "a", "b". The
        // first occurrence wins, so an entry keeps its foremost place.
        if (persist.GetString(key, value) && !value.empty() &&
            std::find(list.begin(), list.end(), value) == list.end())
            list.push_back(value);
    }
}

// The first ten entries; keys without an entry are written empty.
void WriteList(CXmlPersist& persist, const char* name, const std::list<std::string>& list)
{
    auto entry = list.begin();
    for (int n = 0; n < kLoginListKeys; ++n)
    {
        char key[32];
        std::snprintf(key, sizeof(key), "%s%d", name, n);
        // All ten keys are written each time so that a shorter list leaves nothing old behind:
        // with three entries, keys 3 to 9 become empty. Entries past the tenth stay in memory but
        // do not reach the file.
        persist.SetString(key, entry != list.end() ? *entry++ : std::string());
    }
}

// A text of a fixed-size field: at most size - 1 bytes, whole characters, terminated.
void CopyToField(const std::string& text, char* field, size_t size)
{
    // The size must be at least 1, or size - 1 would wrap round. For example, a field of 4 bytes
    // takes at most 3, so "ab" plus a two-byte character is cut to "ab".
    std::string cut = text;
    CutUtf8(cut, size - 1);
    // Clearing the whole field supplies the terminator and removes the tail of a longer earlier
    // value, which matters for a password.
    std::memset(field, 0, size);
    std::memcpy(field, cut.data(), cut.size());
}

} // namespace

bool CConfConfig::ReadSysParam(SysParam& param)
{
    param = m_sysParam;
    return true;
}

// The member is replaced even when the file write fails, so the new settings hold in memory
// whatever the result says.
bool CConfConfig::WriteSysParam(const SysParam& param)
{
    m_sysParam = param;
    // The settings window tells the user when the file could not take them.
    return WriteSystemSection();
}

bool CConfConfig::ReadLoginParam(LoginParam& param)
{
    param = m_loginParam;
    return true;
}

// The pointer is tested first because a store is optional. False means that a password given now
// will not be remembered.
bool CConfConfig::CanKeepSecrets()
{
    return m_pSecrets && m_pSecrets->IsAvailable();
}

// The password stays in the member for this run even if the user did not ask to save it. That
// choice only governs what WriteLoginSection hands to the secret store.
bool CConfConfig::WriteLoginParam(const LoginParam& param)
{
    m_loginParam = param;
    WriteLoginSection();
    return true;
}

bool CConfConfig::ReadNetParam(NetworkParam& param)
{
    param = m_netParam;
    return true;
}

bool CConfConfig::WriteNetParam(const NetworkParam& param)
{
    m_netParam = param;
    WriteNetworkSection();
    return true;
}

bool CConfConfig::GetDefaultNetParam(NetworkParam& param)
{
    param.bSetServerPort = 0;
    param.dwServerPort = 1089;
    param.bUserProxy = 0;
    // Resets the whole structure, user name and password included, so it has to come before the
    // type and port are set. The proxy is off by default, and these two are only starting values.
    // strProxyAddr is not touched.
    param.Proxy = WNET_PROXY_CONFIG{};
    param.Proxy.nProxyType = WNET_PROXY_SOCKS5;
    param.Proxy.wProxyPort = 1080;
    param.bEnableQos = 0;
    param.bPreferLoginIP = 1;
    param.bReuseUdpPort = 1;
    param.dwMTU = 1024;
    return true;
}

namespace {

// The pointers lead into p, so the table is built anew for each call and must not outlive the
// structure.
ConfigFields SystemFields(SysParam& p)
{
    return {{"Language", &p.wLanguage},
            {"NotifyP2PSW", &p.bNotifyP2PSoftware},
            {"UpgradeSilentVersion", &p.strUpgradeSilentVersion},
            {"AutoRun", &p.bAutoRun},
            {"ShowDept", &p.bShowDept}};
}

} // namespace

void CConfConfig::ReadSystemSection()
{
    ReadSection(m_persist, "System", SystemFields(m_sysParam));
}

// Passes the outcome of the write back, unlike the login and network writers, because
// WriteSysParam reports it to its caller.
bool CConfConfig::WriteSystemSection()
{
    return WriteSection(m_persist, "System", SystemFields(m_sysParam));
}

void CConfConfig::ReadLoginSection()
{
    LoginParam& p = m_loginParam;
    // The password lives in the secret store whether or not the file has the section.
    if (!m_persist.FindSection("Login"))
    {
        ReadSecretKey(kUserPwdSecret, p.strUserPassword, CXmlPersist::kMaxText);
        return;
    }
    ReadList(m_persist, "ServerAddr", p.lsServerAddr);
    ReadList(m_persist, "UserName", p.lsUserName);
    ReadList(m_persist, "NickName", p.lsNickName);
    ReadFields(m_persist, {{"LastNickName", &p.strLastNickName},
                           {"LastServerAddr", &p.strLastServerAddr},
                           {"LastUserName", &p.strLastUserName},
                           {"SavePwd", &p.bSaveUserPassword},
                           {"UserLoginType", &p.nUserLoginType},
                           {"LoginRoomID", &p.dwLoginRoomID},
                           {"UnRegister", &p.bLoginWithUnRegister},
                           {"AutoLogin", &p.bAutoLogin}});
    // Runs while the section is still open, so that a plain-text password of an older file can be
    // found and moved out.
    ReadSecretKey(kUserPwdSecret, p.strUserPassword, CXmlPersist::kMaxText);
    ReadFields(m_persist, {{"SetServerAddr", &p.bSetServerAddr},
                           {"MeetingModel", &p.dwMeetingModel},
                           {"ExitNormalOnMeetingRoom", &p.bExitNormalOnMeetingRoom},
                           {"MainSpeakerWhenException", &p.bMainSpeakerWhenException},
                           {"LastLoginRoomName", &p.strLastLoginRoomName}});
    // With no default server in the product configuration, the user has to be able to set an
    // address: 0 with an empty list becomes 1, while 0 with a default server stays 0. The copy is
    // used because the update check reads that configuration from its own thread. Only the member
    // changes here; the file follows at the next write.
    if (p.bSetServerAddr == 0 && CopyClientConfig().lsDefServer.empty())
        p.bSetServerAddr = 1;
    m_persist.CloseSection();
}

void CConfConfig::WriteLoginSection()
{
    // Returning here also skips WriteSecretKey, so the stored password stays as it was.
    if (!m_persist.OpenSection("Login"))
        return;
    LoginParam& p = m_loginParam;
    WriteList(m_persist, "ServerAddr", p.lsServerAddr);
    WriteList(m_persist, "UserName", p.lsUserName);
    WriteList(m_persist, "NickName", p.lsNickName);
    WriteFields(m_persist, {{"LastNickName", &p.strLastNickName},
                            {"LastServerAddr", &p.strLastServerAddr},
                            {"LastUserName", &p.strLastUserName},
                            {"SavePwd", &p.bSaveUserPassword},
                            {"UserLoginType", &p.nUserLoginType},
                            {"LoginRoomID", &p.dwLoginRoomID},
                            {"UnRegister", &p.bLoginWithUnRegister},
                            {"AutoLogin", &p.bAutoLogin}});
    // Remembered only when the user asked for it.
    WriteSecretKey(kUserPwdSecret, p.strUserPassword, p.bSaveUserPassword != 0);
    WriteFields(m_persist, {{"SetServerAddr", &p.bSetServerAddr},
                            {"MeetingModel", &p.dwMeetingModel},
                            {"ExitNormalOnMeetingRoom", &p.bExitNormalOnMeetingRoom},
                            {"MainSpeakerWhenException", &p.bMainSpeakerWhenException},
                            {"LastLoginRoomName", &p.strLastLoginRoomName}});
    m_persist.CloseSection();
}

void CConfConfig::ReadNetworkSection()
{
    NetworkParam& p = m_netParam;
    // Kept for the end of the method, where the section is closed only if it was entered.
    const bool found = m_persist.FindSection("Network");
    // Without the section only the password (from the secret store) is read.
    ReadFields(m_persist, {{"SetServerPort", &p.bSetServerPort},
                           {"ServerPort", &p.dwServerPort},
                           {"UseProxy", &p.bUserProxy},
                           {"ProxyType", &p.Proxy.nProxyType},
                           {"ProxyPort", &p.Proxy.wProxyPort},
                           {"ProxyAddr", &p.strProxyAddr}});
    char user[sizeof(p.Proxy.szUserName)];
    // The name in memory is replaced only when the key is read; otherwise the present one stays.
    if (m_persist.GetText("ProxyUserName", user, sizeof(user)))
        CopyToField(user, p.Proxy.szUserName, sizeof(p.Proxy.szUserName));
    // strnlen stops at the end of the field, so a field filled without a terminator is not read
    // past its end. The present password goes in as the starting value.
    std::string password(p.Proxy.szPassword, strnlen(p.Proxy.szPassword, sizeof(p.Proxy.szPassword)));
    // The limit is one byte below the field size, which leaves room for the terminator that
    // CopyToField needs.
    ReadSecretKey(kProxyPwdSecret, password, sizeof(p.Proxy.szPassword) - 1);
    CopyToField(password, p.Proxy.szPassword, sizeof(p.Proxy.szPassword));
    ReadFields(m_persist, {{"QOS", &p.bEnableQos},
                           {"PreferLoginIP", &p.bPreferLoginIP},
                           {"ReusePort", &p.bReuseUdpPort},
                           {"MTU", &p.dwMTU}});
    if (found)
        m_persist.CloseSection();
}

void CConfConfig::WriteNetworkSection()
{
    if (!m_persist.OpenSection("Network"))
        return;
    NetworkParam& p = m_netParam;
    WriteFields(m_persist, {{"SetServerPort", &p.bSetServerPort},
                            {"ServerPort", &p.dwServerPort},
                            {"UseProxy", &p.bUserProxy},
                            {"ProxyType", &p.Proxy.nProxyType},
                            {"ProxyPort", &p.Proxy.wProxyPort},
                            {"ProxyAddr", &p.strProxyAddr}});
    m_persist.SetString("ProxyUserName", std::string(p.Proxy.szUserName,
                                                     strnlen(p.Proxy.szUserName, sizeof(p.Proxy.szUserName))));
    // The proxy password is always offered for keeping, as these settings have no counterpart to
    // bSaveUserPassword.
    WriteSecretKey(kProxyPwdSecret,
                   std::string(p.Proxy.szPassword, strnlen(p.Proxy.szPassword, sizeof(p.Proxy.szPassword))),
                   true);
    WriteFields(m_persist, {{"QOS", &p.bEnableQos},
                            {"PreferLoginIP", &p.bPreferLoginIP},
                            {"ReusePort", &p.bReuseUdpPort},
                            {"MTU", &p.dwMTU}});
    m_persist.CloseSection();
}
