/*
 * Carries configuration groups between the application's Qt objects and the records of an
 * IConfConfig. A read goes through ReadRecord, where the configuration fills a fresh record that
 * is then converted into the object; a write goes through WriteRecord, where a record is filled
 * from the object and handed over. The conversion is either a converter function or one of the
 * field lists below, which name the pairs once for both directions. The public methods mainly
 * choose the record type, the conversion and the configuration call. Without a configuration,
 * those that need one answer false or do nothing.
 */
#include "bridge/ConfConfigAdaptor.h"

#include "bridge/converters/ConfigConverters.h"
#include "bridge/converters/ConfigParamFields.h"
#include "bridge/converters/MediaParamConverters.h"

#include <functional>

namespace
{

// A read of a group copied in place replaces the content of the object's text, an empty record
// text included; a null text stays null, as the object never made it.
struct InPlaceToObject : ToObject
{
    using ToObject::operator();
    // The using declaration keeps the base's overloads for the other field types, which this
    // operator would otherwise hide. A record text bound for a QString comes here instead.
    void operator()(const std::string& record, QString& object) const
    {
        // A caller that wants a text filled must therefore put a non-null one there beforehand, an
        // empty text for instance.
        if (object.isNull())
            return;
        QString text = NewText();
        CPPTOOC_String(record, &text);
        object = text;
    }
};

// Read: a fresh record, the configuration's read, the record converted into the object whatever
// the read answered. The read's result, false also when the conversion fails.
template <class Record, class Read, class Convert>
bool ReadRecord(IConfConfig* config, Read read, Convert convert)
{
    // Without a configuration the conversion does not run either, so the object keeps its content.
    if (!config)
        return false;
    Record record;
    // std::invoke accepts a member function of IConfConfig as well as a lambda taking the
    // configuration and the record, which the reads with a media id need.
    const bool result = std::invoke(read, *config, record);
    // Converted in a statement of its own: written inside the return, && would skip the conversion
    // after a failed read and the object would not receive the record's values.
    const bool converted = convert(record);
    return result && converted;
}

// Write: a fresh record filled from the object and handed to the configuration; no write when
// the object cannot be converted.
template <class Record, class Convert, class Write>
bool WriteRecord(IConfConfig* config, Convert convert, Write write)
{
    if (!config)
        return false;
    Record record;
    // The order matters: the write runs only after a successful conversion, and its own answer is
    // then the result.
    return convert(&record) && std::invoke(write, *config, record);
}

// The conversions of the groups copied field by field. A read's copy never fails the read.
template <class Fields, class Object> auto InPlaceReader(const std::shared_ptr<Object>& object)
{
    // The lambda holds a reference to the caller's shared_ptr, so it has to run while that pointer
    // lives. The methods below build it and use it up within one statement.
    return [&object](const auto& record)
    {
        RecordToObject(record, object, Fields{}, InPlaceToObject{});
        return true;
    };
}

template <class Fields, class Object> auto InPlaceWriter(const std::shared_ptr<Object>& object)
{
    // A false answer from ObjectToRecord is passed on and makes WriteRecord skip the write.
    return [&object](auto* record) { return ObjectToRecord(object, record, Fields{}); };
}

// A converter's read whose failure does not fail the read.
template <class Object, class Convert>
auto LenientReader(const std::shared_ptr<Object>& object, Convert convert)
{
    // The converter is kept by value and the object by reference. Returning true whatever the
    // converter says leaves the configuration's own answer as the result of ReadRecord.
    return [&object, convert](const auto& record)
    {
        convert(record, object);
        return true;
    };
}

template <class Object, class Convert>
auto StrictReader(const std::shared_ptr<Object>& object, Convert convert)
{
    // Passes the converter's answer to ReadRecord, so a successful read followed by a failed
    // conversion ends as false.
    return [&object, convert](const auto& record) { return convert(record, object); };
}

template <class Object, class Convert>
auto Writer(const std::shared_ptr<Object>& object, Convert convert)
{
    // A write converter takes the object first and the record second, the reverse of the read
    // converters.
    return [&object, convert](auto* record) { return convert(object, record); };
}

// Names the pairs of this group, record side first. The copy passed in decides the direction, so
// one list serves both read and write. A field missing from such a list neither reaches the object
// nor comes from it, and a write then hands over the fresh record's own value for it.
struct SysFields
{
    // Record and Object are deduced, which lets a read pass its record as const while a write
    // passes one it can fill.
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.wLanguage, object.wLanguage);
        copy(record.bNotifyP2PSoftware, object.bNotifyP2PSoftware);
        copy(record.strUpgradeSilentVersion, object.strUpgradeSilentVersion);
        copy(record.bAutoRun, object.bAutoRun);
        copy(record.bShowDept, object.bShowDept);
    }
};

// The two paths at the end are texts and follow the null rule of InPlaceToObject in a read; the
// other fields go through the base's copies.
struct AVFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.wVideoPollTime, object.wVideoPollTime);
        copy(record.nVideoDispMode, object.nVideoDispMode);
        copy(record.bOpenScreenDevice, object.bOpenScreenDevice);
        copy(record.bVNCShareStopVideoBrd, object.bVNCShareStopVideoBrd);
        copy(record.bMediaShareStopVideoBrd, object.bMediaShareStopVideoBrd);
        copy(record.nLastAudioCapDevCount, object.nLastAudioCapDevCount);
        copy(record.nLastAudioPlayDevCount, object.nLastAudioPlayDevCount);
        copy(record.strPhotoPath, object.strPhotoPath);
        copy(record.strTestSoundAudioPath, object.strTestSoundAudioPath);
    }
};

// Both pairs are texts, so a read into an object whose two texts are null changes neither of them,
// even when the configuration has paths.
struct FileFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.strDownloadFilePath, object.strDownloadFilePath);
        copy(record.strFileFixedFolder, object.strFileFixedFolder);
    }
};

// The left, top, width and height values travel as separate fields beside nRecordRect and are
// copied as they stand, without a range check or a comparison between them.
struct RecordFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.nRecordType, object.nRecordType);
        copy(record.nRecordQuality, object.nRecordQuality);
        copy(record.nRecordProfile, object.nRecordProfile);
        copy(record.nRecordRect, object.nRecordRect);
        copy(record.nRecordLeft, object.nRecordLeft);
        copy(record.nRecordTop, object.nRecordTop);
        copy(record.nRecordWidth, object.nRecordWidth);
        copy(record.nRecordHeight, object.nRecordHeight);
        copy(record.bClipUponWnd, object.bClipUponWnd);
        copy(record.bRecordAudio, object.bRecordAudio);
        copy(record.bRecordVideo, object.bRecordVideo);
        copy(record.bRecordChat, object.bRecordChat);
        copy(record.bRecordWB, object.bRecordWB);
        copy(record.bRecordWE, object.bRecordWE);
        copy(record.bRecordVNC, object.bRecordVNC);
        copy(record.dwMaxFileSize, object.dwMaxFileSize);
        copy(record.strRecordPath, object.strRecordPath);
    }
};

// Shares several names with RecordFields but serves another record type, so a change to one list
// does not carry over to the other.
struct LocalRecordFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.bEnableLocalRecord, object.bEnableLocalRecord);
        copy(record.bRecordAudio, object.bRecordAudio);
        copy(record.bRecordVideo, object.bRecordVideo);
        copy(record.strRecordPath, object.strRecordPath);
        copy(record.dwSaveDays, object.dwSaveDays);
        copy(record.dwMaxFileSize, object.dwMaxFileSize);
    }
};

// The play list is carried apart: a read appends to it.
struct MediaShareFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.nAudioEncoderID, object.nAudioEncoderID);
        copy(record.nAudioFEC, object.nAudioFEC);
        copy(record.nVideoEncoderID, object.nVideoEncoderID);
        copy(record.nVideoFrameRate, object.nVideoFrameRate);
        copy(record.nVideoBitrate, object.nVideoBitrate);
        copy(record.bShareAudio, object.bShareAudio);
        copy(record.bShareVideo, object.bShareVideo);
        // The member is spelled this way in both types, and the list compiles only while the names
        // match.
        copy(record.bUserRawVideSize, object.bUserRawVideSize);
        copy(record.bAutoAdjust, object.bAutoAdjust);
        copy(record.bShowPlayList, object.bShowPlayList);
    }
};

// The record's last switch has no property and is not carried.
struct MsgNotifyFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.bMsgFlashWindow, object.bMsgFlashWindow);
        copy(record.bMsgAudioNotify, object.bMsgAudioNotify);
        copy(record.bMsgPopupWindow, object.bMsgPopupWindow);
        copy(record.bMsgHotShow, object.bMsgHotShow);
        copy(record.strMsgNotifyAudioPath, object.strMsgNotifyAudioPath);
        copy(record.bKnockWndNotify, object.bKnockWndNotify);
        copy(record.bKnockAudioNotify, object.bKnockAudioNotify);
        copy(record.strKnockNotifyAudioPath, object.strKnockNotifyAudioPath);
        copy(record.bShowUserTips, object.bShowUserTips);
        copy(record.bSaveChatMsg, object.bSaveChatMsg);
        copy(record.strChatmsgSavePath, object.strChatmsgSavePath);
    }
};

// Applied twice by VideoOSDFields, once for DateTime and once for UserName, so a field added here
// reaches both overlays.
struct OSDSettingFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.nPos, object.nPos);
        copy(record.nSize, object.nSize);
        copy(record.dwColor, object.dwColor);
    }
};

// Each overlay setting into its sub-object; a missing sub-object is left out.
struct VideoOSDFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        // The test is on the object in both directions. In a write, a missing DateTime leaves that
        // part of the record at its initial values, while UserName is still copied if present.
        if (object.DateTime)
            OSDSettingFields{}(record.DateTime, *object.DateTime, copy);
        if (object.UserName)
            OSDSettingFields{}(record.UserName, *object.UserName, copy);
    }
};

struct DocShareFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.nOutType, object.nOutType);
        copy(record.bSaveNotify, object.bSaveNotify);
        copy(record.bSaveInServer, object.bSaveInServer);
    }
};

// The enable switch does not gate the keys: with bEnableHotKey off, the key values are still
// copied, so they survive while the feature is disabled.
struct HotKeyFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.bEnableHotKey, object.bEnableHotKey);
        copy(record.dwKeyMicMute, object.dwKeyMicMute);
        copy(record.dwKeySoundMute, object.dwKeySoundMute);
        copy(record.dwKeyFullWnd, object.dwKeyFullWnd);
        copy(record.dwKeyCycleVideoLayout, object.dwKeyCycleVideoLayout);
        copy(record.dwKeyIncVolume, object.dwKeyIncVolume);
        copy(record.dwKeyDecVolume, object.dwKeyDecVolume);
        copy(record.dwKeySpeak, object.dwKeySpeak);
        copy(record.dwKeyDataControl, object.dwKeyDataControl);
        copy(record.dwKeyRecord, object.dwKeyRecord);
        copy(record.dwKeyQuit, object.dwKeyQuit);
    }
};

// The branding texts the object carries: all but the "SubSwitch".
struct OEMFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.sProductName, object.sProductName);
        copy(record.sCopyRight, object.sCopyRight);
        copy(record.sCopyRightURL, object.sCopyRightURL);
        copy(record.sMsgBoxTitle, object.sMsgBoxTitle);
        copy(record.sMainTitle, object.sMainTitle);
        copy(record.sHotLine, object.sHotLine);
        copy(record.sServiceLink, object.sServiceLink);
        copy(record.sManualFile, object.sManualFile);
        copy(record.sTutorialLink, object.sTutorialLink);
        copy(record.sFAQLink, object.sFAQLink);
        copy(record.sErrSrvAddr, object.sErrSrvAddr);
        copy(record.sErrUserName, object.sErrUserName);
        copy(record.sErrUserPwd, object.sErrUserPwd);
        copy(record.sErrSrvPath, object.sErrSrvPath);
        copy(record.sErrReportExe, object.sErrReportExe);
        copy(record.sVersion, object.sVersion);
        copy(record.sAboutInfo, object.sAboutInfo);
    }
};

// The object's branding laid over the stored one, so that the text without a property, the
// "SubSwitch", is kept by a write and takes no part in a comparison. A write built on an empty
// record would empty the stored "SubSwitch" at the first launch that writes the branding back.
auto OverStoredBranding(IConfConfig* config, const std::shared_ptr<tagOEMInfoObj>& info)
{
    // The configuration is used here without a null test, because WriteRecord turns a null one
    // away before it runs this lambda.
    return [config, &info](tagOEMInfo* record)
    {
        // The stored branding has to come first; read afterwards, it would overwrite the object's
        // texts. Its answer is ignored, so after a failed read the object is laid over whatever
        // the record then holds.
        config->ReadOEMInfoParam(*record);
        return ObjectToRecord(info, record, OEMFields{});
    };
}

} // namespace

// The pointer is kept as given, null included, and the methods that use it test it first.
ConfConfigAdaptor::ConfConfigAdaptor(IConfConfig* config) : m_confConfig(config) {}

bool ConfConfigAdaptor::isHardwareClient()
{
    // False stands for a missing configuration as well as for a client that is not a hardware one.
    return m_confConfig && m_confConfig->IsHardwareClient();
}

bool ConfConfigAdaptor::saveConfig()
{
    return m_confConfig && m_confConfig->SaveConfig();
}

bool ConfConfigAdaptor::loadClientConfig()
{
    return m_confConfig && m_confConfig->LoadClientConfig();
}

void ConfConfigAdaptor::SetDeviceID(const QString& deviceID)
{
    // A null text is skipped, while an empty non-null one is still passed on. The C string comes
    // from a temporary and is valid only until the call returns.
    if (m_confConfig && !deviceID.isNull())
        m_confConfig->SetDeviceID(deviceID.toStdString().c_str());
}

void ConfConfigAdaptor::GetDefaultVideoParam(const std::shared_ptr<VideoParamObj>& param)
{
    // The result is dropped, so the caller does not learn of a failed read. As long as there is a
    // configuration, the conversion into param is attempted even then.
    ReadRecord<VideoParam>(m_confConfig, &IConfConfig::GetDefaultVideoParam,
                           LenientReader(param, CPPTOOC_VideoParam));
}

void ConfConfigAdaptor::GetDefaultAudioParam(const std::shared_ptr<AudioParamObj>& param)
{
    ReadRecord<AudioParam>(m_confConfig, &IConfConfig::GetDefaultAudioParam,
                           LenientReader(param, CPPTOOC_AudioParam));
}

bool ConfConfigAdaptor::WriteCaptionParam(const std::shared_ptr<CaptionParamObj>& param)
{
    // If param cannot be converted, the answer is false and the configuration's write is not
    // called.
    return WriteRecord<CaptionParam>(m_confConfig, Writer(param, OCTOCPP_CaptionParam),
                                     &IConfConfig::WriteCaptionParam);
}

bool ConfConfigAdaptor::ReadCaptionParam(const std::shared_ptr<CaptionParamObj>& param)
{
    // True says only that the configuration was read; a converter that fails is not reported.
    return ReadRecord<CaptionParam>(m_confConfig, &IConfConfig::ReadCaptionParam,
                                    LenientReader(param, CPPTOOC_CaptionParam));
}

bool ConfConfigAdaptor::ReadClientConfig(const std::shared_ptr<ClientConfigObj>& config)
{
    // Record fields that the object does not carry end here with the record. WriteClientConfig has
    // to fetch them again from the configuration.
    return ReadRecord<ClientConfig>(m_confConfig, &IConfConfig::ReadClientConfig,
                                    LenientReader(config, CPPTOOC_ClientConfig));
}

bool ConfConfigAdaptor::WriteClientConfig(const std::shared_ptr<ClientConfigObj>& config)
{
    // The object leaves some of the record's fields out (the entrance application id, the
    // camera's vertical mode, the edition, the device id): a write keeps their stored values,
    // so reading the configuration and writing it back changes nothing.
    auto convert = [this, &config](ClientConfig* record)
    {
        // Read at the moment of the write, so the four fields keep what the configuration holds
        // now and not what it held when the object was filled. The answer is ignored: after a
        // failed read they take whatever this record contains.
        ClientConfig stored;
        m_confConfig->ReadClientConfig(stored);
        record->wEntranceSrvAppID = stored.wEntranceSrvAppID;
        record->bCameraVerticalMode = stored.bCameraVerticalMode;
        record->edition = stored.edition;
        record->strDeviceID = std::move(stored.strDeviceID);
        // Runs last, on a record that already holds the four kept values. A false answer makes
        // WriteRecord leave the configuration unwritten.
        return OCTOCPP_ClientConfig(config, record);
    };
    return WriteRecord<ClientConfig>(m_confConfig, convert, &IConfConfig::WriteClientConfig);
}

void ConfConfigAdaptor::AdjustByRoomConfig(const std::shared_ptr<RoomConfigObj>& room)
{
    // The lambda supplies the bool that WriteRecord expects from its write step. This method
    // returns nothing itself, and a room that cannot be converted leaves the configuration
    // unadjusted.
    WriteRecord<RoomConfig>(m_confConfig, Writer(room, OCTOCPP_RoomConfig),
                            [](IConfConfig& config, const RoomConfig& record)
                            {
                                config.AdjustByRoomConfig(record);
                                return true;
                            });
}

bool ConfConfigAdaptor::ReadLoginParam(const std::shared_ptr<LoginParamObj>& param)
{
    // Strict, unlike the caption and client reads: when the login record cannot be converted, the
    // caller gets false although the configuration was read.
    return ReadRecord<LoginParam>(m_confConfig, &IConfConfig::ReadLoginParam,
                                  StrictReader(param, CPPTOOC_LoginParam));
}

bool ConfConfigAdaptor::CanKeepSecrets()
{
    return m_confConfig && m_confConfig->CanKeepSecrets();
}

bool ConfConfigAdaptor::WriteLoginParam(const std::shared_ptr<LoginParamObj>& param)
{
    return WriteRecord<LoginParam>(m_confConfig, Writer(param, OCTOCPP_LoginParam),
                                   &IConfConfig::WriteLoginParam);
}

bool ConfConfigAdaptor::ReadSysParam(const std::shared_ptr<SysParamObj>& param)
{
    // The values go into the object the caller passes; strUpgradeSilentVersion arrives only if
    // param already holds a non-null text there.
    return ReadRecord<SysParam>(m_confConfig, &IConfConfig::ReadSysParam,
                                InPlaceReader<SysFields>(param));
}

bool ConfConfigAdaptor::WriteSysParam(const std::shared_ptr<SysParamObj>& param)
{
    return WriteRecord<SysParam>(m_confConfig, InPlaceWriter<SysFields>(param),
                                 &IConfConfig::WriteSysParam);
}

bool ConfConfigAdaptor::ReadVideoParam(const std::shared_ptr<VideoParamObj>& param, quint8 mediaID)
{
    // ReadRecord gives its read step just the configuration and the record, so the lambda carries
    // mediaID along by value. The video write and the two camera methods do the same.
    return ReadRecord<VideoParam>(
        m_confConfig,
        [mediaID](IConfConfig& config, VideoParam& record)
        { return config.ReadVideoParam(record, mediaID); },
        LenientReader(param, CPPTOOC_VideoParam));
}

bool ConfConfigAdaptor::WriteVideoParam(const std::shared_ptr<VideoParamObj>& param, quint8 mediaID)
{
    return WriteRecord<VideoParam>(m_confConfig, Writer(param, OCTOCPP_VideoParam),
                                   [mediaID](IConfConfig& config, const VideoParam& record)
                                   { return config.WriteVideoParam(record, mediaID); });
}

bool ConfConfigAdaptor::ReadNetParam(const std::shared_ptr<NetworkParamObj>& param)
{
    // Strict like the login read. GetDefaultNetParam uses the same converter leniently, as it has
    // no result to return.
    return ReadRecord<NetworkParam>(m_confConfig, &IConfConfig::ReadNetParam,
                                    StrictReader(param, CPPTOOC_NetworkParam));
}

bool ConfConfigAdaptor::WriteNetParam(const std::shared_ptr<NetworkParamObj>& param)
{
    return WriteRecord<NetworkParam>(m_confConfig, Writer(param, OCTOCPP_NetworkParam),
                                     &IConfConfig::WriteNetParam);
}

void ConfConfigAdaptor::GetDefaultNetParam(const std::shared_ptr<NetworkParamObj>& param)
{
    ReadRecord<NetworkParam>(m_confConfig, &IConfConfig::GetDefaultNetParam,
                             LenientReader(param, CPPTOOC_NetworkParam));
}

bool ConfConfigAdaptor::ReadAVParam(const std::shared_ptr<AVParamObj>& param)
{
    return ReadRecord<AVParam>(m_confConfig, &IConfConfig::ReadAVParam,
                               InPlaceReader<AVFields>(param));
}

bool ConfConfigAdaptor::WriteAVParam(const std::shared_ptr<AVParamObj>& param)
{
    return WriteRecord<AVParam>(m_confConfig, InPlaceWriter<AVFields>(param),
                                &IConfConfig::WriteAVParam);
}

bool ConfConfigAdaptor::ReadAudioParam(const std::shared_ptr<AudioParamObj>& param)
{
    return ReadRecord<AudioParam>(m_confConfig, &IConfConfig::ReadAudioParam,
                                  LenientReader(param, CPPTOOC_AudioParam));
}

bool ConfConfigAdaptor::WriteAudioParam(const std::shared_ptr<AudioParamObj>& param)
{
    return WriteRecord<AudioParam>(m_confConfig, Writer(param, OCTOCPP_AudioParam),
                                   &IConfConfig::WriteAudioParam);
}

bool ConfConfigAdaptor::ReadCameraParam(const std::shared_ptr<CameraParamObj>& param,
                                        quint8 mediaID)
{
    // Copied field by field, where the video read uses a converter function. In both, the answer
    // is the configuration's alone.
    return ReadRecord<CameraParam>(
        m_confConfig,
        [mediaID](IConfConfig& config, CameraParam& record)
        { return config.ReadCameraParam(record, mediaID); },
        InPlaceReader<CameraFields>(param));
}

bool ConfConfigAdaptor::WriteCameraParam(const std::shared_ptr<CameraParamObj>& param,
                                         quint8 mediaID)
{
    return WriteRecord<CameraParam>(m_confConfig, InPlaceWriter<CameraFields>(param),
                                    [mediaID](IConfConfig& config, const CameraParam& record)
                                    { return config.WriteCameraParam(record, mediaID); });
}

bool ConfConfigAdaptor::ReadFileParam(const std::shared_ptr<FileParamObj>& param)
{
    // With strFileFixedFolder null and strDownloadFilePath an empty text, for example, only the
    // download path is filled and the answer is still that of the read.
    return ReadRecord<FileParam>(m_confConfig, &IConfConfig::ReadFileParam,
                                 InPlaceReader<FileFields>(param));
}

bool ConfConfigAdaptor::WriteFileParam(const std::shared_ptr<FileParamObj>& param)
{
    return WriteRecord<FileParam>(m_confConfig, InPlaceWriter<FileFields>(param),
                                  &IConfConfig::WriteFileParam);
}

bool ConfConfigAdaptor::ReadRecordParam(const std::shared_ptr<RecordParamObj>& param)
{
    // Replaces the values param held before, also after a failed read, when they come from the
    // record as that read left it.
    return ReadRecord<RecordParam>(m_confConfig, &IConfConfig::ReadRecordParam,
                                   InPlaceReader<RecordFields>(param));
}

bool ConfConfigAdaptor::WriteRecordParam(const std::shared_ptr<RecordParamObj>& param)
{
    return WriteRecord<RecordParam>(m_confConfig, InPlaceWriter<RecordFields>(param),
                                    &IConfConfig::WriteRecordParam);
}

bool ConfConfigAdaptor::ReadLocalRecordParam(const std::shared_ptr<LocalRecordParamObj>& param)
{
    return ReadRecord<LocalRecordParam>(m_confConfig, &IConfConfig::ReadLocalRecordParam,
                                        InPlaceReader<LocalRecordFields>(param));
}

bool ConfConfigAdaptor::WriteLocalRecordParam(const std::shared_ptr<LocalRecordParamObj>& param)
{
    return WriteRecord<LocalRecordParam>(m_confConfig, InPlaceWriter<LocalRecordFields>(param),
                                         &IConfConfig::WriteLocalRecordParam);
}

bool ConfConfigAdaptor::ReadMediaShareParam(const std::shared_ptr<MediaShareParamObj>& param)
{
    return ReadRecord<MediaShareParam>(m_confConfig, &IConfConfig::ReadMediaShareParam,
                                       [&param](const MediaShareParam& record)
                                       {
                                           // The lambda dereferences param itself and so needs its
                                           // own null test. Returning true lets the read's answer
                                           // stand even with no object to fill.
                                           if (!param)
                                               return true;
                                           MediaShareFields{}(record, *param, InPlaceToObject{});
                                           // Entries are added to those already in the object, so
                                           // the caller starts with an empty list to get just the
                                           // stored one: reading two entries twice into the same
                                           // object leaves four.
                                           for (const std::string& entry : record.lsPlayList)
                                           {
                                               // Each entry gets a text of its own and goes
                                               // straight to CPPTOOC_String, since a new list
                                               // element has no earlier null state to preserve.
                                               QString text = NewText();
                                               CPPTOOC_String(entry, &text);
                                               param->lsPlayList.append(text);
                                           }
                                           return true;
                                       });
}

bool ConfConfigAdaptor::WriteMediaShareParam(const std::shared_ptr<MediaShareParamObj>& param)
{
    return WriteRecord<MediaShareParam>(
        m_confConfig,
        [&param](MediaShareParam* record)
        {
            // A failed conversion has to leave here, before the loop below dereferences param.
            if (!ObjectToRecord(param, record, MediaShareFields{}))
                return false;
            // The record is fresh, so its list ends up with exactly the object's entries in the
            // same order; nothing stored earlier is merged in.
            for (const QString& entry : param->lsPlayList)
                record->lsPlayList.push_back(entry.toStdString());
            return true;
        },
        &IConfConfig::WriteMediaShareParam);
}

void ConfConfigAdaptor::GetDefaultMsgNotifyParam(const std::shared_ptr<MsgNotifyParamObj>& param)
{
    // Covers the same fields as ReadMsgNotifyParam under the same null rule: an object whose sound
    // and save paths are null gets the default switches but not the default paths.
    ReadRecord<MsgNotifyParam>(m_confConfig, &IConfConfig::GetDefaultMsgNotifyParam,
                               InPlaceReader<MsgNotifyFields>(param));
}

bool ConfConfigAdaptor::ReadMsgNotifyParam(const std::shared_ptr<MsgNotifyParamObj>& param)
{
    return ReadRecord<MsgNotifyParam>(m_confConfig, &IConfConfig::ReadMsgNotifyParam,
                                      InPlaceReader<MsgNotifyFields>(param));
}

bool ConfConfigAdaptor::WriteMsgNotifyParam(const std::shared_ptr<MsgNotifyParamObj>& param)
{
    return WriteRecord<MsgNotifyParam>(m_confConfig, InPlaceWriter<MsgNotifyFields>(param),
                                       &IConfConfig::WriteMsgNotifyParam);
}

bool ConfConfigAdaptor::SearchP2PSoftware(QMap<QString, qint64>* software)
{
    // The configuration's search reports no programs here, so there is nothing to add.
    (void)software;
    return m_confConfig && m_confConfig->SearchP2PSoftware();
}

void ConfConfigAdaptor::GetDefaultOSDParam(const std::shared_ptr<VideoOSDParamObj>& param)
{
    // Only the overlays already present in param are filled. With UserName missing, its default is
    // dropped while DateTime is still set.
    ReadRecord<VideoOSDParam>(m_confConfig, &IConfConfig::GetDefaultOSDParam,
                              InPlaceReader<VideoOSDFields>(param));
}

bool ConfConfigAdaptor::ReadOSDParam(const std::shared_ptr<VideoOSDParamObj>& param)
{
    return ReadRecord<VideoOSDParam>(m_confConfig, &IConfConfig::ReadOSDParam,
                                     InPlaceReader<VideoOSDFields>(param));
}

bool ConfConfigAdaptor::WriteOSDParam(const std::shared_ptr<VideoOSDParamObj>& param)
{
    // Both overlays should be present in param for a full write, since the record is not filled
    // from the stored settings first.
    return WriteRecord<VideoOSDParam>(m_confConfig, InPlaceWriter<VideoOSDFields>(param),
                                      &IConfConfig::WriteOSDParam);
}

bool ConfConfigAdaptor::ReadDocShareParam(const std::shared_ptr<DocShareParamObj>& param)
{
    return ReadRecord<DocShareParam>(m_confConfig, &IConfConfig::ReadDocShareParam,
                                     InPlaceReader<DocShareFields>(param));
}

bool ConfConfigAdaptor::WriteDocShareParam(const std::shared_ptr<DocShareParamObj>& param)
{
    return WriteRecord<DocShareParam>(m_confConfig, InPlaceWriter<DocShareFields>(param),
                                      &IConfConfig::WriteDocShareParam);
}

bool ConfConfigAdaptor::WriteWaterMarkParam(qint64 timer)
{
    // The configuration takes a 32-bit value, so timer has to lie within the range of int32_t.
    return m_confConfig && m_confConfig->WriteWaterMarkParam(static_cast<int32_t>(timer));
}

bool ConfConfigAdaptor::ReadWaterMarkParam(qint64& timer)
{
    if (!m_confConfig)
        return false;
    int32_t stored = 0;
    const bool result = m_confConfig->ReadWaterMarkParam(stored);
    // Assigned even after a failed read, which gives 0 if that read left the local value alone.
    // Without a configuration, timer keeps what the caller put there.
    timer = stored;
    return result;
}

bool ConfConfigAdaptor::GetDefaultHotKeyDefParam(const std::shared_ptr<HotKeyDefObj>& param)
{
    // Replaces the listed keys and the switch in the object, so choices it held before are gone
    // afterwards.
    return ReadRecord<HotKeyDef>(m_confConfig, &IConfConfig::GetDefaultHotKeyDefParam,
                                 InPlaceReader<HotKeyFields>(param));
}

bool ConfConfigAdaptor::ReadHotKeyDefParam(const std::shared_ptr<HotKeyDefObj>& param)
{
    return ReadRecord<HotKeyDef>(m_confConfig, &IConfConfig::ReadHotKeyDefParam,
                                 InPlaceReader<HotKeyFields>(param));
}

bool ConfConfigAdaptor::WriteHotKeyDefParam(const std::shared_ptr<HotKeyDefObj>& param)
{
    return WriteRecord<HotKeyDef>(m_confConfig, InPlaceWriter<HotKeyFields>(param),
                                  &IConfConfig::WriteHotKeyDefParam);
}

bool ConfConfigAdaptor::IsEqualOEMInfo(const std::shared_ptr<tagOEMInfoObj>& info)
{
    // WriteRecord serves a comparison here: its last step calls IsEqualOEMInfo on the merged
    // record and stores nothing itself. False can therefore also mean that there is no
    // configuration or that info could not be converted.
    return WriteRecord<tagOEMInfo>(m_confConfig, OverStoredBranding(m_confConfig, info),
                                   &IConfConfig::IsEqualOEMInfo);
}

bool ConfConfigAdaptor::WriteOEMInfoParam(const std::shared_ptr<tagOEMInfoObj>& info)
{
    // The merged record goes out, not the bare object. Building it reads the configuration once
    // more just before the write.
    return WriteRecord<tagOEMInfo>(m_confConfig, OverStoredBranding(m_confConfig, info),
                                   &IConfConfig::WriteOEMInfoParam);
}

bool ConfConfigAdaptor::ReadOEMInfoParam(const std::shared_ptr<tagOEMInfoObj>& info)
{
    return ReadRecord<tagOEMInfo>(m_confConfig, &IConfConfig::ReadOEMInfoParam,
                                  [&info](const tagOEMInfo& record)
                                  {
                                      // Uses RecordToObject without InPlaceToObject, so the null
                                      // rule of the in-place groups is not applied by this call.
                                      RecordToObject(record, info, OEMFields{});
                                      return true;
                                  });
}

bool ConfConfigAdaptor::ReadAppCustomParam(const QString& key, QString* value)
{
    if (!m_confConfig)
        return false;
    std::string text;
    // The text starts empty, so a read that fails without setting it empties an existing value
    // instead of leaving the old content there.
    const bool result = m_confConfig->ReadAppCustomParam(key.toStdString().c_str(), text);
    // A null pointer is allowed when only the answer matters. A null QString behind the pointer
    // stays null, so a caller that wants the value passes an empty text.
    if (value)
        InPlaceToObject{}(text, *value);
    return result;
}

void ConfConfigAdaptor::msgNotifyParam(const MsgNotifyParam* param,
                                       const std::shared_ptr<MsgNotifyParamObj>& obj)
{
    // Converts a record the caller already has, without asking the configuration: the reader is
    // built and called in one expression, and its constant true is dropped. A null param leaves
    // obj as it was.
    if (param)
        InPlaceReader<MsgNotifyFields>(obj)(*param);
}

void ConfConfigAdaptor::videoOSDParam(const VideoOSDParam* param,
                                      const std::shared_ptr<VideoOSDParamObj>& obj)
{
    // Follows the rule of the overlay reads: obj must already hold its DateTime and UserName
    // sub-objects, or their settings are passed over.
    if (param)
        InPlaceReader<VideoOSDFields>(obj)(*param);
}

void ConfConfigAdaptor::hotKeyParam(const HotKeyDef* param,
                                    const std::shared_ptr<HotKeyDefObj>& obj)
{
    // Takes the same field list as the configuration reads, so a key added to HotKeyFields is
    // carried here as well.
    if (param)
        InPlaceReader<HotKeyFields>(obj)(*param);
}

bool ConfConfigAdaptor::octocpp_oemInfo(const std::shared_ptr<tagOEMInfoObj>& info,
                                        tagOEMInfo* record)
{
    // Fills the caller's record from the object alone. Unlike WriteOEMInfoParam, it does not read
    // the stored branding first, so the "SubSwitch" is not supplied here.
    return ObjectToRecord(info, record, OEMFields{});
}
