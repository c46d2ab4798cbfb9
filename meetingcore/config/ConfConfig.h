// The client's configuration store: the product file, read once, and the user file, kept open
// for the store's life and saved a section at a time. Passwords never reach the user file:
// they live in the desktop's secret store, and where none runs they are not remembered.
#pragma once

#include "meetingcore/config/IConfConfig.h"
#include "meetingcore/config/XmlPersist.h"

#include <mutex>

namespace platform {
class ISecretStore;
}

class CConfConfig final : public IConfConfig
{
public:
    // Names under which the secrets are kept: the user file's own keys.
    static constexpr const char* kUserPwdSecret = "UserPwd";
    static constexpr const char* kProxyPwdSecret = "ProxyUserPassword";
    static constexpr const char* kErrUserPwdSecret = "ErrUserPwd";

    // secrets may be null (no store: passwords are not remembered); it must outlive the store.
    explicit CConfConfig(platform::ISecretStore* secrets = nullptr);
    ~CConfConfig() override;

    bool SetConfigPath(const char* productFile, const char* dataFolder) override;
    bool SetDeviceID(const char* deviceID) override;
    bool GetUserDataDir(std::string& dir) override;
    bool GetConfigDataPath(std::string& path) override;
    bool CheckConfig() override { return true; }
    bool LoadClientConfig() override;
    bool SaveConfig() override;
    bool LoadConfigData() override;
    bool Reload() override;
    bool IsHardwareClient() override;
    bool GetDefaultVideoParam(VideoParam& param) override;
    bool GetDefaultAudioParam(AudioParam& param) override;
    bool ReadClientConfig(ClientConfig& config) override;
    bool ReadAppCustomParam(const char* key, std::string& value) override;
    bool WriteClientConfig(const ClientConfig& config) override;
    uint8_t AdjustByRoomConfig(const RoomConfig& room) override;
    bool ReloadClientConfig() override { return LoadClientConfig(); }
    bool SearchP2PSoftware() override { return true; }
    bool GetFlagText(uint8_t* flag, std::string* text) override;
    bool SetFlagText(uint8_t flag, const std::string& text) override;

    bool ReadLoginParam(LoginParam& param) override;
    bool CanKeepSecrets() override;
    bool WriteLoginParam(const LoginParam& param) override;
    bool ReadSysParam(SysParam& param) override;
    bool WriteSysParam(const SysParam& param) override;
    bool ReadNetParam(NetworkParam& param) override;
    bool WriteNetParam(const NetworkParam& param) override;
    bool GetDefaultNetParam(NetworkParam& param) override;

    bool ReadAVParam(AVParam& param) override;
    bool WriteAVParam(const AVParam& param) override;
    bool ReadVideoParam(VideoParam& param, uint8_t bMediaID) override;
    bool WriteVideoParam(const VideoParam& param, uint8_t bMediaID) override;
    bool ReadAudioParam(AudioParam& param) override;
    bool WriteAudioParam(const AudioParam& param) override;
    bool ReadCameraParam(CameraParam& param, uint8_t bMediaID) override;
    bool WriteCameraParam(const CameraParam& param, uint8_t bMediaID) override;
    bool ReadFileParam(FileParam& param) override;
    bool WriteFileParam(const FileParam& param) override;
    bool ReadRecordParam(RecordParam& param) override;
    bool WriteRecordParam(const RecordParam& param) override;
    bool WriteCaptionParam(const CaptionParam& param) override;
    bool ReadCaptionParam(CaptionParam& param) override;
    bool WriteLocalRecordParam(const LocalRecordParam& param) override;
    bool ReadLocalRecordParam(LocalRecordParam& param) override;
    bool WriteMediaShareParam(const MediaShareParam& param) override;
    bool ReadMediaShareParam(MediaShareParam& param) override;

    bool GetDefaultMsgNotifyParam(MsgNotifyParam& param) override;
    bool WriteMsgNotifyParam(const MsgNotifyParam& param) override;
    bool ReadMsgNotifyParam(MsgNotifyParam& param) override;
    bool GetDefaultOSDParam(VideoOSDParam& param) override;
    bool WriteOSDParam(const VideoOSDParam& param) override;
    bool ReadOSDParam(VideoOSDParam& param) override;
    bool WriteDocShareParam(const DocShareParam& param) override;
    bool ReadDocShareParam(DocShareParam& param) override;
    bool WriteWaterMarkParam(int32_t timer) override;
    bool ReadWaterMarkParam(int32_t& timer) override;
    bool GetDefaultHotKeyDefParam(HotKeyDef& param) override;
    bool WriteHotKeyDefParam(const HotKeyDef& param) override;
    bool ReadHotKeyDefParam(HotKeyDef& param) override;
    bool ReadOEMInfoParam(tagOEMInfo& info) override;
    bool WriteOEMInfoParam(const tagOEMInfo& info) override;
    bool IsEqualOEMInfo(const tagOEMInfo& info) override;
    bool ReadUpdateTimer(uint32_t& timer, uint32_t& lastUpdate) override;
    bool WriteUserLastConfigInfo(const UserLastConfigInfo& info) override;
    bool ReadUserLastConfigInfo(UserLastConfigInfo& info) override;
    bool GetReserved() override { return false; }
    bool WriteAppShareParam(const AppShareParam& param) override;
    bool ReadAppShareParam(AppShareParam& param) override;

    // Where a user file that failed to load was kept; empty when none was.
    const std::string& GetSetAsideConfigData() const { return m_persist.GetSetAsidePath(); }

private:
    void SetDefaults();
    ClientConfig CopyClientConfig() const;

    // A password of the user file: the key is written empty, the value goes to the secret
    // store. A plain-text value left by an older file is moved into the store and blanked.
    void ReadSecretKey(const char* key, std::string& value, size_t maxBytes);
    void WriteSecretKey(const char* key, const std::string& value, bool remember);

    // One reader and one writer per section of the user file (the order of LoadConfigData).
    void ReadSystemSection();
    bool WriteSystemSection();
    void ReadLoginSection();
    void WriteLoginSection();
    void ReadAudioSection();
    void WriteAudioSection();
    void ReadVideoSections();
    void WriteVideoSections();
    void ReadCameraSections();
    void WriteCameraSections();
    void ReadFileSection();
    void WriteFileSection();
    void ReadRecordSection();
    void WriteRecordSection();
    void ReadCaptionSection();
    void WriteCaptionSection();
    void ReadNetworkSection();
    void WriteNetworkSection();
    void ReadAVSection();
    void WriteAVSection();
    void ReadLocalRecordSection();
    void WriteLocalRecordSection();
    void ReadMediaShareSection();
    void WriteMediaShareSection();
    void ReadMsgNotifySection();
    void WriteMsgNotifySection();
    void ReadOSDSection();
    void WriteOSDSection();
    void ReadDocShareSection();
    void WriteDocShareSection();
    void ReadHotKeySection();
    void WriteHotKeySection();
    void ReadWaterMarkSection();
    void WriteWaterMarkSection();
    void ReadOEMSection();
    void WriteOEMSection();
    void ReadUpdateSection();
    void WriteUpdateSection();
    void ReadUserLastSection();
    void WriteUserLastSection();
    void ReadAppShareSection();
    void WriteAppShareSection();

    std::string m_strProductFile;
    std::string m_strDataFolder; // ends in "/"
    CXmlPersist m_persist;
    platform::ISecretStore* m_pSecrets;

    // The update check copies ClientConfig from its own thread.
    mutable std::mutex m_clientLock;
    ClientConfig m_clientConfig;

    uint8_t m_bFlag = 0;
    std::string m_strFlagText;
    LoginParam m_loginParam;
    SysParam m_sysParam;
    NetworkParam m_netParam;
    AVParam m_avParam;
    VideoParam m_videoParam[MAX_VIDEOCHANNEL_COUNT];
    AudioParam m_audioParam;
    CameraParam m_cameraParam[MAX_VIDEOCHANNEL_COUNT];
    FileParam m_fileParam;
    RecordParam m_recordParam;
    CaptionParam m_captionParam;
    LocalRecordParam m_localRecordParam;
    MediaShareParam m_mediaShareParam;
    AppShareParam m_appShareParam;
    MsgNotifyParam m_msgNotifyParam;
    VideoOSDParam m_osdParam;
    DocShareParam m_docShareParam;
    HotKeyDef m_hotKeyDef;
    tagOEMInfo m_oemInfo;
    int32_t m_nWaterMarkTimer = 1;
    UserLastConfigInfo m_userLastConfigInfo;
    uint32_t m_dwUpdateTimer = 604800;
    uint32_t m_dwLastUpdate = 0;
};
