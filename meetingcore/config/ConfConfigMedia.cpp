// The user file's audio, video, camera, file, recording and sharing sections.
#include "meetingcore/config/ConfConfig.h"

#include "meetingcore/config/ConfigFields.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <cstdio>

namespace {

// Joins prefix and number, so "Video" and 2 give "Video2". The buffer holds 15 characters plus the
// terminator and snprintf cuts the rest, so a long new prefix could give two channels the same
// name.
std::string ChannelSection(const char* prefix, int channel)
{
    char name[16];
    std::snprintf(name, sizeof(name), "%s%d", prefix, channel);
    return name;
}

// "AutoAdjust" and "AudioEngine" are written but not read back, as the file always was.
ConfigFields AudioFields(AudioParam& p)
{
    // Each row holds a pointer into p, so the table may be used only while p stays alive and in
    // place. The pointer's type selects how a value is stored: bCapVolumeAutoAdjust goes through
    // the flag calls, while bAudioEngine is an int32_t and goes through the integer calls.
    return {{"AudioCapture", &p.nCapDevIndex},
            {"AudioPlayer", &p.nPlayDevIndex},
            {"AudioInput", &p.nCapInput},
            {"CaptureVolume", &p.nCapVolume},
            {"PlayerVolume", &p.nPlayVolume},
            {"CapVolumeAutoAdjust", &p.bCapVolumeAutoAdjust},
            {"AudioEncoder", &p.nEncoderID},
            {"AEC", &p.nAEC},
            {"ANS", &p.nANS},
            {"AGC", &p.nAGC},
            {"FEC", &p.nFEC},
            {"VAD", &p.nVAD},
            {"AutoAdjust", &p.bAutoAdjust, ConfigField::kWriteOnly},
            {"AudioEngine", &p.bAudioEngine, ConfigField::kWriteOnly},
            {"LastCapDevName", &p.strLastCapDevName},
            {"LastPlayDevName", &p.strLastPlayDevName}};
}

// bDefCamera has no row, so it is not saved and a load leaves it alone. The spelling
// "VideoStandand" is part of the file format; changing it would lose values already saved.
// "AutoAdjust" is not read back, so after a load the field still holds what was in memory.
ConfigFields VideoFields(VideoParam& p)
{
    return {{"VideoCapture", &p.nCapDevIndex},
            {"VideoEncoder", &p.nEncoderID},
            {"EncoderMode", &p.nEncoderMode},
            {"FrameRate", &p.nFrameRate},
            {"VBRQuality", &p.nVBRQuality},
            {"Bitrate", &p.nBitrate},
            {"KeyFrameInterval", &p.nKeyFrameInterval},
            {"VideoWidth", &p.nWidth},
            {"VideoHeight", &p.nHeigth},
            {"VideoInput", &p.nVideoInput},
            {"VideoStandand", &p.nVideoStandand},
            {"AutoAdjust", &p.bAutoAdjust, ConfigField::kWriteOnly},
            {"Denoise", &p.bDenoise},
            {"VSlip", &p.bVSlip},
            {"ShowSysTime", &p.bShowSysTime},
            {"ShowUserName", &p.bShowUserName}};
}

ConfigFields CameraFields(CameraParam& p)
{
    return {{"DevIndex", &p.nDevIndex},
            {"CameraType", &p.nCameraType},
            {"ControlPort", &p.nControlPort},
            {"BaudRate", &p.nBaudRate},
            {"AddrCode", &p.nAddrCode}};
}

// "TestSoundAudioPath" is read but not written.
ConfigFields AVFields(AVParam& p)
{
    return {{"PhotoSavePath", &p.strPhotoPath},
            {"TestSoundAudioPath", &p.strTestSoundAudioPath, ConfigField::kReadOnly},
            {"VideoPollTime", &p.wVideoPollTime},
            {"VideoDispMode", &p.nVideoDispMode},
            {"OpenScreenDevice", &p.bOpenScreenDevice},
            {"VNCShareStopVideoBrd", &p.bVNCShareStopVideoBrd},
            {"MediaShareStopVideoBrd", &p.bMediaShareStopVideoBrd},
            {"LastAudioCapDevCount", &p.nLastAudioCapDevCount},
            {"LastAudioPlayDevCount", &p.nLastAudioPlayDevCount}};
}

ConfigFields RecordFields(RecordParam& p)
{
    return {{"RecordType", &p.nRecordType},
            {"RecordQuality", &p.nRecordQuality},
            {"RecordProfile", &p.nRecordProfile},
            {"RecordRect", &p.nRecordRect},
            {"RecordLeft", &p.nRecordLeft},
            {"RecordTop", &p.nRecordTop},
            {"RecordWidth", &p.nRecordWidth},
            {"RecordHeight", &p.nRecordHeight},
            {"ClipUponWnd", &p.bClipUponWnd},
            {"RecordAudio", &p.bRecordAudio},
            {"RecordVideo", &p.bRecordVideo},
            {"RecordChat", &p.bRecordChat},
            {"RecordWB", &p.bRecordWB},
            {"RecordWE", &p.bRecordWE},
            {"RecordVNC", &p.bRecordVNC},
            {"MaxFileSize", &p.dwMaxFileSize},
            {"RecordPath", &p.strRecordPath}};
}

// Four of these keys, such as "RecordPath", also appear in RecordFields. The two sets stay apart
// only because they are stored under different section names.
ConfigFields LocalRecordFields(LocalRecordParam& p)
{
    return {{"Enable", &p.bEnableLocalRecord},
            {"RecordAudio", &p.bRecordAudio},
            {"RecordVideo", &p.bRecordVideo},
            {"RecordPath", &p.strRecordPath},
            {"SaveDays", &p.dwSaveDays},
            {"MaxFileSize", &p.dwMaxFileSize}};
}

// The play list has no row because a row binds one key to one value; the MediaShare section
// methods store it as numbered keys. Unlike in the audio and video tables, "AutoAdjust" is read
// back here.
ConfigFields MediaShareFields(MediaShareParam& p)
{
    return {{"AudioCodec", &p.nAudioEncoderID},
            {"AudioFEC", &p.nAudioFEC},
            {"VideoCodec", &p.nVideoEncoderID},
            {"VideoFrameRate", &p.nVideoFrameRate},
            {"VideoBitrate", &p.nVideoBitrate},
            {"ShareAudio", &p.bShareAudio},
            {"ShareVideo", &p.bShareVideo},
            {"UseRawVideoSize", &p.bUserRawVideSize},
            {"AutoAdjust", &p.bAutoAdjust},
            {"ShowPlayList", &p.bShowPlayList}};
}

ConfigFields AppShareFields(AppShareParam& p)
{
    return {{"QualityBias", &p.nQualityBias},
            {"ShareSound", &p.bShareSound},
            {"UseDriver", &p.bUseDriver}};
}

} // namespace

// Sets only the fields listed, so nCapDevIndex, nVideoInput and bDefCamera keep what p held. A
// caller that needs a fully known record must pass a newly constructed one.
bool CConfConfig::GetDefaultVideoParam(VideoParam& p)
{
    p.nEncoderID = 3;
    p.nEncoderMode = 2;
    p.nFrameRate = 10;
    p.nVBRQuality = 70;
    p.nBitrate = 307200;
    p.nKeyFrameInterval = 20;
    p.nWidth = 352;
    p.nHeigth = 288;
    p.nVideoStandand = 1;
    p.bAutoAdjust = 0;
    p.bDenoise = 1;
    p.bShowSysTime = 0;
    p.bShowUserName = 1;
    p.bVSlip = 0;
    return true;
}

// Leaves the device indexes, both volumes and the last device names as they were, so applying the
// defaults over a filled record keeps the chosen devices.
bool CConfConfig::GetDefaultAudioParam(AudioParam& p)
{
    p.nCapInput = 0;
    p.bCapVolumeAutoAdjust = 1;
    p.nEncoderID = 6;
    p.nAEC = 1;
    p.nANS = 1;
    p.nFEC = 1;
    p.nAGC = 0;
    p.nVAD = 1;
    p.bAutoAdjust = 1;
    p.bAudioEngine = 1;
    return true;
}

bool CConfConfig::ReadAVParam(AVParam& param)
{
    param = m_avParam;
    return true;
}

bool CConfConfig::WriteAVParam(const AVParam& param)
{
    // The member must be set before the save, because WriteAVSection takes its values from
    // m_avParam and not from param. The other setters here depend on the same order.
    m_avParam = param;
    WriteAVSection();
    return true;
}

bool CConfConfig::ReadVideoParam(VideoParam& param, uint8_t bMediaID)
{
    // Media ids come from rooms and devices: refuse one that names no channel.
    if (bMediaID >= MAX_VIDEOCHANNEL_COUNT)
        return false;
    // A reference, so the next line corrects the stored record as well as the copy: channel 4
    // reports capture index 4 whatever the file held.
    VideoParam& stored = m_videoParam[bMediaID];
    stored.nCapDevIndex = bMediaID;
    param = stored;
    const RoomConfig limits = CopyClientConfig().config;
    // The client's limits cap what is handed out; the stored record keeps its own size.
    if (limits.dwVideoWidth < static_cast<uint32_t>(param.nWidth))
        param.nWidth = static_cast<int32_t>(limits.dwVideoWidth);
    // Width and height are capped separately, so the aspect ratio can change: a stored 1280 x 720
    // under limits of 640 x 480 comes out as 640 x 480. In the unsigned compare a negative size
    // counts as huge and is replaced by the limit. A limit of 0 gives 0; it does not mean
    // unlimited.
    if (limits.dwVideoHeight < static_cast<uint32_t>(param.nHeigth))
        param.nHeigth = static_cast<int32_t>(limits.dwVideoHeight);
    return true;
}

// False means only that the id is outside 0 to 5. The result does not tell whether the file was
// saved, since WriteVideoSections returns nothing.
bool CConfConfig::WriteVideoParam(const VideoParam& param, uint8_t bMediaID)
{
    if (bMediaID >= MAX_VIDEOCHANNEL_COUNT)
        return false;
    m_videoParam[bMediaID] = param;
    // The slot decides the capture index, not the caller: a record written for id 2 with
    // nCapDevIndex 5 is kept as 2. This has to precede the save, or the file would hold 5.
    m_videoParam[bMediaID].nCapDevIndex = bMediaID;
    WriteVideoSections();
    return true;
}

bool CConfConfig::ReadAudioParam(AudioParam& param)
{
    param = m_audioParam;
    return true;
}

bool CConfConfig::WriteAudioParam(const AudioParam& param)
{
    m_audioParam = param;
    WriteAudioSection();
    return true;
}

bool CConfConfig::ReadCameraParam(CameraParam& param, uint8_t bMediaID)
{
    if (bMediaID >= MAX_VIDEOCHANNEL_COUNT)
        return false;
    param = m_cameraParam[bMediaID];
    return true;
}

bool CConfConfig::WriteCameraParam(const CameraParam& param, uint8_t bMediaID)
{
    if (bMediaID >= MAX_VIDEOCHANNEL_COUNT)
        return false;
    // Without several video channels there is one camera line, channel 0's.
    const bool multiVideo = CopyClientConfig().config.bEnableMultiVideo != 0;
    // The id is range-checked even when it is then ignored. With bEnableMultiVideo off, a write
    // for id 3 lands in slot 0 and is saved under "Cam0"; with it on, slot 3 and "Cam3" are used.
    m_cameraParam[multiVideo ? bMediaID : 0] = param;
    WriteCameraSections();
    return true;
}

bool CConfConfig::ReadFileParam(FileParam& param)
{
    param = m_fileParam;
    return true;
}

bool CConfConfig::WriteFileParam(const FileParam& param)
{
    m_fileParam = param;
    WriteFileSection();
    return true;
}

bool CConfConfig::ReadRecordParam(RecordParam& param)
{
    param = m_recordParam;
    return true;
}

bool CConfConfig::WriteRecordParam(const RecordParam& param)
{
    m_recordParam = param;
    WriteRecordSection();
    return true;
}

bool CConfConfig::WriteLocalRecordParam(const LocalRecordParam& param)
{
    m_localRecordParam = param;
    WriteLocalRecordSection();
    return true;
}

bool CConfConfig::ReadLocalRecordParam(LocalRecordParam& param)
{
    param = m_localRecordParam;
    return true;
}

bool CConfConfig::WriteMediaShareParam(const MediaShareParam& param)
{
    m_mediaShareParam = param;
    WriteMediaShareSection();
    return true;
}

bool CConfConfig::ReadMediaShareParam(MediaShareParam& param)
{
    param = m_mediaShareParam;
    return true;
}

bool CConfConfig::WriteAppShareParam(const AppShareParam& param)
{
    m_appShareParam = param;
    WriteAppShareSection();
    return true;
}

bool CConfConfig::ReadAppShareParam(AppShareParam& param)
{
    // The other getters copy what is in memory; this one first reloads the section, so values
    // changed in m_persist since the last load are picked up.
    ReadAppShareSection();
    param = m_appShareParam;
    return true;
}

void CConfConfig::ReadAudioSection()
{
    ReadSection(m_persist, "Audio", AudioFields(m_audioParam));
}

void CConfConfig::WriteAudioSection()
{
    WriteSection(m_persist, "Audio", AudioFields(m_audioParam));
}

void CConfConfig::ReadVideoSections()
{
    // A channel whose section is absent keeps its record: with only "Video0" and "Video1" present,
    // channels 2 to 5 stay as they were.
    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i)
        ReadSection(m_persist, ChannelSection("Video", i).c_str(), VideoFields(m_videoParam[i]));
}

void CConfConfig::WriteVideoSections()
{
    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i)
        WriteSection(m_persist, ChannelSection("Video", i).c_str(), VideoFields(m_videoParam[i]));
}

void CConfConfig::ReadCameraSections()
{
    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i)
        ReadSection(m_persist, ChannelSection("Cam", i).c_str(), CameraFields(m_cameraParam[i]));
}

void CConfConfig::WriteCameraSections()
{
    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i)
        WriteSection(m_persist, ChannelSection("Cam", i).c_str(), CameraFields(m_cameraParam[i]));
}

// The fixed folder is chosen in order: the value already in memory, then the file's
// "FileFixedFolder", then the documents folder. The last step stands outside the section check so
// that it also applies when there is no "File" section.
void CConfConfig::ReadFileSection()
{
    if (m_persist.FindSection("File"))
    {
        m_persist.GetString("DownloadPath", m_fileParam.strDownloadFilePath);
        if (m_fileParam.strFileFixedFolder.empty())
            m_persist.GetString("FileFixedFolder", m_fileParam.strFileFixedFolder);
        m_persist.CloseSection();
    }
    // Without a fixed folder the received files go to the documents folder.
    if (m_fileParam.strFileFixedFolder.empty())
        m_fileParam.strFileFixedFolder = GetDocumentsPath();
}

// The fixed folder is not written, so a documents folder filled in by ReadFileSection does not
// turn into a saved choice.
void CConfConfig::WriteFileSection()
{
    WriteSection(m_persist, "File", {{"DownloadPath", &m_fileParam.strDownloadFilePath}});
}

void CConfConfig::ReadRecordSection()
{
    ReadSection(m_persist, "Record", RecordFields(m_recordParam));
}

void CConfConfig::WriteRecordSection()
{
    WriteSection(m_persist, "Record", RecordFields(m_recordParam));
}

void CConfConfig::ReadAVSection()
{
    ReadSection(m_persist, "AVSetting", AVFields(m_avParam));
}

void CConfConfig::WriteAVSection()
{
    WriteSection(m_persist, "AVSetting", AVFields(m_avParam));
}

void CConfConfig::ReadLocalRecordSection()
{
    ReadSection(m_persist, "LocalRecord", LocalRecordFields(m_localRecordParam));
}

void CConfConfig::WriteLocalRecordSection()
{
    WriteSection(m_persist, "LocalRecord", LocalRecordFields(m_localRecordParam));
}

void CConfConfig::ReadMediaShareSection()
{
    if (!m_persist.FindSection("MediaShare"))
        return;
    MediaShareParam& p = m_mediaShareParam;
    ReadFields(m_persist, MediaShareFields(p));
    // Cleared only once the section is found: a missing section keeps the list in memory, while a
    // section without "PlayListCount" empties it. Without the clear, a second load would append to
    // the first.
    p.lsPlayList.clear();
    int32_t count = 0;
    if (m_persist.GetInt("PlayListCount", count))
    {
        // The count comes from the file: never read more than the list may hold.
        if (count < 0 || count >= MediaShareParam::kMaxPlayList)
            count = MediaShareParam::kMaxPlayList;
        // The count is only an upper bound, because the loop ends at the first missing or empty
        // item: with a count of 3 and an empty "PlayItem1", only "PlayItem0" is kept.
        for (int32_t n = 0; n < count; ++n)
        {
            char key[32];
            std::snprintf(key, sizeof(key), "PlayItem%d", n);
            std::string item;
            if (!m_persist.GetString(key, item) || item.empty())
                break;
            p.lsPlayList.push_back(item);
        }
    }
    m_persist.CloseSection();
}

void CConfConfig::WriteMediaShareSection()
{
    if (!m_persist.OpenSection("MediaShare"))
        return;
    MediaShareParam& p = m_mediaShareParam;
    WriteFields(m_persist, MediaShareFields(p));
    // 130 entries are cut to a count of 100 and the keys "PlayItem0" to "PlayItem99", which is the
    // range the reader accepts. No item key is removed here, so after a list shrinks it is the
    // count that keeps the reader away from leftovers.
    const int32_t count = static_cast<int32_t>(
        std::min<size_t>(p.lsPlayList.size(), MediaShareParam::kMaxPlayList));
    m_persist.SetInt("PlayListCount", count);
    for (int32_t n = 0; n < count; ++n)
    {
        char key[32];
        std::snprintf(key, sizeof(key), "PlayItem%d", n);
        m_persist.SetString(key, p.lsPlayList[static_cast<size_t>(n)]);
    }
    m_persist.CloseSection();
}

void CConfConfig::ReadAppShareSection()
{
    ReadSection(m_persist, "AppShareParam", AppShareFields(m_appShareParam));
}

void CConfConfig::WriteAppShareSection()
{
    WriteSection(m_persist, "AppShareParam", AppShareFields(m_appShareParam));
}
