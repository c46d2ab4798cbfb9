// The application's one door to the core's configuration: each method is one call of
// IConfConfig with its record converted from or to a value object. Reads convert whatever the
// configuration answered and return its result; writes build a fresh record from the object.
// A write whose object cannot be converted (a null object) is not made and answers false. The
// adaptor neither logs nor retries; passwords pass only into IConfConfig, which keeps them in
// the desktop's secret store. Main thread only.
#pragma once

#include "bridge/objects/ClientConfigObj.h"
#include "bridge/objects/LoginParamObj.h"
#include "bridge/objects/MediaParamObjects.h"
#include "bridge/objects/NetworkParamObj.h"
#include "bridge/objects/SettingsParamObjects.h"
#include "bridge/objects/tagOEMInfoObj.h"
#include "meetingcore/config/IConfConfig.h"

#include <QMap>
#include <QString>

#include <memory>

class ConfConfigAdaptor
{
public:
    // The configuration belongs to the data container and outlives the adaptor. Without one,
    // every method answers false or does nothing.
    explicit ConfConfigAdaptor(IConfConfig* config);
    ConfConfigAdaptor(const ConfConfigAdaptor&) = delete;
    ConfConfigAdaptor& operator=(const ConfConfigAdaptor&) = delete;

    IConfConfig* confConfig() const { return m_confConfig; }
    void setConfConfig(IConfConfig* config) { m_confConfig = config; }

    bool isHardwareClient();
    bool saveConfig();
    bool loadClientConfig();
    // A null text sets nothing.
    void SetDeviceID(const QString& deviceID);

    void GetDefaultVideoParam(const std::shared_ptr<VideoParamObj>& param);
    void GetDefaultAudioParam(const std::shared_ptr<AudioParamObj>& param);
    bool WriteCaptionParam(const std::shared_ptr<CaptionParamObj>& param);
    bool ReadCaptionParam(const std::shared_ptr<CaptionParamObj>& param);
    bool ReadClientConfig(const std::shared_ptr<ClientConfigObj>& config);
    bool WriteClientConfig(const std::shared_ptr<ClientConfigObj>& config);
    void AdjustByRoomConfig(const std::shared_ptr<RoomConfigObj>& room);
    // False also when the object cannot take the record.
    bool ReadLoginParam(const std::shared_ptr<LoginParamObj>& param);
    bool WriteLoginParam(const std::shared_ptr<LoginParamObj>& param);
    // Whether a password asked to be remembered can be (the desktop's secret store runs).
    bool CanKeepSecrets();
    bool ReadSysParam(const std::shared_ptr<SysParamObj>& param);
    bool WriteSysParam(const std::shared_ptr<SysParamObj>& param);
    bool ReadVideoParam(const std::shared_ptr<VideoParamObj>& param, quint8 mediaID);
    bool WriteVideoParam(const std::shared_ptr<VideoParamObj>& param, quint8 mediaID);
    // False also when the object cannot take the record.
    bool ReadNetParam(const std::shared_ptr<NetworkParamObj>& param);
    bool WriteNetParam(const std::shared_ptr<NetworkParamObj>& param);
    void GetDefaultNetParam(const std::shared_ptr<NetworkParamObj>& param);
    bool ReadAVParam(const std::shared_ptr<AVParamObj>& param);
    bool WriteAVParam(const std::shared_ptr<AVParamObj>& param);
    bool ReadAudioParam(const std::shared_ptr<AudioParamObj>& param);
    bool WriteAudioParam(const std::shared_ptr<AudioParamObj>& param);
    bool ReadCameraParam(const std::shared_ptr<CameraParamObj>& param, quint8 mediaID);
    bool WriteCameraParam(const std::shared_ptr<CameraParamObj>& param, quint8 mediaID);
    bool ReadFileParam(const std::shared_ptr<FileParamObj>& param);
    bool WriteFileParam(const std::shared_ptr<FileParamObj>& param);
    bool ReadRecordParam(const std::shared_ptr<RecordParamObj>& param);
    bool WriteRecordParam(const std::shared_ptr<RecordParamObj>& param);
    bool ReadLocalRecordParam(const std::shared_ptr<LocalRecordParamObj>& param);
    bool WriteLocalRecordParam(const std::shared_ptr<LocalRecordParamObj>& param);
    // The stored play list is appended to lsPlayList, which is not emptied first.
    bool ReadMediaShareParam(const std::shared_ptr<MediaShareParamObj>& param);
    bool WriteMediaShareParam(const std::shared_ptr<MediaShareParamObj>& param);
    void GetDefaultMsgNotifyParam(const std::shared_ptr<MsgNotifyParamObj>& param);
    bool ReadMsgNotifyParam(const std::shared_ptr<MsgNotifyParamObj>& param);
    bool WriteMsgNotifyParam(const std::shared_ptr<MsgNotifyParamObj>& param);
    // The search finds nothing on this platform: true, and the dictionary (text to number) is
    // left as it was.
    bool SearchP2PSoftware(QMap<QString, qint64>* software);
    void GetDefaultOSDParam(const std::shared_ptr<VideoOSDParamObj>& param);
    bool ReadOSDParam(const std::shared_ptr<VideoOSDParamObj>& param);
    bool WriteOSDParam(const std::shared_ptr<VideoOSDParamObj>& param);
    bool ReadDocShareParam(const std::shared_ptr<DocShareParamObj>& param);
    bool WriteDocShareParam(const std::shared_ptr<DocShareParamObj>& param);
    // The time is stored as 32 bits.
    bool WriteWaterMarkParam(qint64 timer);
    // The stored time is handed back through timer.
    bool ReadWaterMarkParam(qint64& timer);
    bool GetDefaultHotKeyDefParam(const std::shared_ptr<HotKeyDefObj>& param);
    bool ReadHotKeyDefParam(const std::shared_ptr<HotKeyDefObj>& param);
    bool WriteHotKeyDefParam(const std::shared_ptr<HotKeyDefObj>& param);
    // Whether the object, laid over the stored branding, equals the stored branding: the texts
    // the object does not carry (the "SubSwitch") take no part.
    bool IsEqualOEMInfo(const std::shared_ptr<tagOEMInfoObj>& info);
    // Laid over the stored branding, so that the texts the object does not carry are kept.
    bool WriteOEMInfoParam(const std::shared_ptr<tagOEMInfoObj>& info);
    bool ReadOEMInfoParam(const std::shared_ptr<tagOEMInfoObj>& info);
    // An absent key reads as an empty text.
    bool ReadAppCustomParam(const QString& key, QString* value);

    // The copies of a record into an object that the reads use; a null record or object
    // changes nothing.
    void msgNotifyParam(const MsgNotifyParam* param, const std::shared_ptr<MsgNotifyParamObj>& obj);
    void videoOSDParam(const VideoOSDParam* param, const std::shared_ptr<VideoOSDParamObj>& obj);
    void hotKeyParam(const HotKeyDef* param, const std::shared_ptr<HotKeyDefObj>& obj);
    // The object's texts over the record's (a null text keeps the record's); false for a null
    // record or object.
    bool octocpp_oemInfo(const std::shared_ptr<tagOEMInfoObj>& info, tagOEMInfo* record);

private:
    IConfConfig* m_confConfig;
};
