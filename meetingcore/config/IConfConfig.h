// The client's configuration as the conference layer, the update check and the application
// see it: the product configuration ("config.xml", read only) and the user's settings
// ("configData.xml"). A Write… copies the record in and saves its section at once; a Read…
// copies it out. Main thread, except ReadClientConfig, which any thread may call.
#pragma once

#include "meetingcore/config/ClientConfig.h"
#include "meetingcore/config/DeviceParams.h"
#include "meetingcore/config/DisplayParams.h"
#include "meetingcore/config/LoginParams.h"
#include "meetingcore/config/MediaParams.h"

#include <cstdint>
#include <string>
#include <vector>

class IConfConfig
{
public:
    // Keeps both paths; the folder gets a trailing "/".
    virtual bool SetConfigPath(const char* productFile, const char* dataFolder) = 0;
    virtual bool SetDeviceID(const char* deviceID) = 0;
    // The data folder plus the product's "UserDataDirName", ending in "/".
    virtual bool GetUserDataDir(std::string& dir) = 0;
    virtual bool GetConfigDataPath(std::string& path) = 0;
    virtual bool CheckConfig() = 0;
    virtual bool LoadClientConfig() = 0;
    // Writes every section but "AppShareParam".
    virtual bool SaveConfig() = 0;
    virtual bool LoadConfigData() = 0;
    virtual bool Reload() = 0;
    virtual bool IsHardwareClient() = 0;
    virtual bool GetDefaultVideoParam(VideoParam& param) = 0;
    virtual bool GetDefaultAudioParam(AudioParam& param) = 0;
    virtual bool ReadClientConfig(ClientConfig& config) = 0;
    // False and an empty value for an absent key.
    virtual bool ReadAppCustomParam(const char* key, std::string& value) = 0;
    virtual bool WriteClientConfig(const ClientConfig& config) = 0;
    // Lowers the client's switches and limits to the room's; returns the room's window mode.
    virtual uint8_t AdjustByRoomConfig(const RoomConfig& room) = 0;
    virtual bool ReloadClientConfig() = 0;
    virtual bool SearchP2PSoftware() = 0;
    virtual bool GetFlagText(uint8_t* flag, std::string* text) = 0;
    virtual bool SetFlagText(uint8_t flag, const std::string& text) = 0;

    virtual bool ReadLoginParam(LoginParam& param) = 0;
    // Whether the desktop's secret store runs, so that a password asked to be remembered is.
    virtual bool CanKeepSecrets() = 0;
    virtual bool WriteLoginParam(const LoginParam& param) = 0;
    virtual bool ReadSysParam(SysParam& param) = 0;
    // False when the user file could not be saved (the values are kept for this run).
    virtual bool WriteSysParam(const SysParam& param) = 0;
    virtual bool ReadNetParam(NetworkParam& param) = 0;
    virtual bool WriteNetParam(const NetworkParam& param) = 0;
    virtual bool GetDefaultNetParam(NetworkParam& param) = 0;

    virtual bool ReadAVParam(AVParam& param) = 0;
    virtual bool WriteAVParam(const AVParam& param) = 0;
    // Channel operations refuse a media id of MAX_VIDEOCHANNEL_COUNT or more.
    virtual bool ReadVideoParam(VideoParam& param, uint8_t bMediaID) = 0;
    virtual bool WriteVideoParam(const VideoParam& param, uint8_t bMediaID) = 0;
    virtual bool ReadAudioParam(AudioParam& param) = 0;
    virtual bool WriteAudioParam(const AudioParam& param) = 0;
    virtual bool ReadCameraParam(CameraParam& param, uint8_t bMediaID) = 0;
    virtual bool WriteCameraParam(const CameraParam& param, uint8_t bMediaID) = 0;
    virtual bool ReadFileParam(FileParam& param) = 0;
    virtual bool WriteFileParam(const FileParam& param) = 0;
    virtual bool ReadRecordParam(RecordParam& param) = 0;
    virtual bool WriteRecordParam(const RecordParam& param) = 0;
    virtual bool WriteCaptionParam(const CaptionParam& param) = 0;
    virtual bool ReadCaptionParam(CaptionParam& param) = 0;
    virtual bool WriteLocalRecordParam(const LocalRecordParam& param) = 0;
    virtual bool ReadLocalRecordParam(LocalRecordParam& param) = 0;
    virtual bool WriteMediaShareParam(const MediaShareParam& param) = 0;
    virtual bool ReadMediaShareParam(MediaShareParam& param) = 0;

    virtual bool GetDefaultMsgNotifyParam(MsgNotifyParam& param) = 0;
    virtual bool WriteMsgNotifyParam(const MsgNotifyParam& param) = 0;
    virtual bool ReadMsgNotifyParam(MsgNotifyParam& param) = 0;
    virtual bool GetDefaultOSDParam(VideoOSDParam& param) = 0;
    virtual bool WriteOSDParam(const VideoOSDParam& param) = 0;
    virtual bool ReadOSDParam(VideoOSDParam& param) = 0;
    virtual bool WriteDocShareParam(const DocShareParam& param) = 0;
    virtual bool ReadDocShareParam(DocShareParam& param) = 0;
    virtual bool WriteWaterMarkParam(int32_t timer) = 0;
    virtual bool ReadWaterMarkParam(int32_t& timer) = 0;
    virtual bool GetDefaultHotKeyDefParam(HotKeyDef& param) = 0;
    virtual bool WriteHotKeyDefParam(const HotKeyDef& param) = 0;
    virtual bool ReadHotKeyDefParam(HotKeyDef& param) = 0;
    virtual bool ReadOEMInfoParam(tagOEMInfo& info) = 0;
    virtual bool WriteOEMInfoParam(const tagOEMInfo& info) = 0;
    virtual bool IsEqualOEMInfo(const tagOEMInfo& info) = 0;
    // Re-reads "UpdateCfg" first.
    virtual bool ReadUpdateTimer(uint32_t& timer, uint32_t& lastUpdate) = 0;
    virtual bool WriteUserLastConfigInfo(const UserLastConfigInfo& info) = 0;
    // Re-reads "UserLastConfigInfo" first.
    virtual bool ReadUserLastConfigInfo(UserLastConfigInfo& info) = 0;
    virtual bool GetReserved() = 0;
    virtual bool WriteAppShareParam(const AppShareParam& param) = 0;
    // Re-reads "AppShareParam" first.
    virtual bool ReadAppShareParam(AppShareParam& param) = 0;

    virtual ~IConfConfig() = default;
};

// The names of the secrets a load of the user's settings asks the secret store for, in its order.
std::vector<std::string> ConfConfigSecretNames();
