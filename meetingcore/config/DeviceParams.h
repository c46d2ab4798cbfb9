// The local media settings kept in the user file: audio, the six video channels and cameras,
// display, file, recording and sharing. Zero until the configuration store sets its defaults.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// Valid media ids are 0 to 5. The value also sets how many "VideoN" and "CamN" sections are loaded
// and saved.
constexpr uint8_t MAX_VIDEOCHANNEL_COUNT = 6;

struct AudioParam
{
    int32_t nCapDevIndex = 0;
    int32_t nPlayDevIndex = 0;
    int32_t nCapInput = 0;
    int32_t nCapVolume = 0;
    int32_t nPlayVolume = 0;
    uint8_t bCapVolumeAutoAdjust = 0;
    int32_t nEncoderID = 0;
    int32_t nAEC = 0;
    int32_t nANS = 0;
    int32_t nFEC = 0;
    int32_t nAGC = 0;
    int32_t nVAD = 0;
    uint8_t bAutoAdjust = 0;
    // An int32_t despite its prefix, so it is stored as an integer and not as a flag. Changing a
    // field's type changes which persist call its table row uses.
    int32_t bAudioEngine = 0;
    std::string strLastCapDevName;
    std::string strLastPlayDevName;
};

struct VideoParam
{
    int32_t nEncoderID = 0;
    int32_t nEncoderMode = 0;
    int32_t nFrameRate = 0;
    int32_t nVBRQuality = 0;
    int32_t nBitrate = 0;
    int32_t nKeyFrameInterval = 0;
    int32_t nCapDevIndex = 0;
    int32_t nWidth = 0;
    int32_t nHeigth = 0;
    int32_t nVideoInput = 0;
    int32_t nVideoStandand = 0;
    uint8_t bAutoAdjust = 0;
    uint8_t bDenoise = 0;
    uint8_t bShowSysTime = 0;
    uint8_t bShowUserName = 0;
    uint8_t bVSlip = 0;
    // Carried by the relay only; the user file's video table has no row for it.
    uint8_t bDefCamera = 0;
};

// A pan-tilt camera's control line.
struct CameraParam
{
    int32_t nDevIndex = 0;
    int32_t nCameraType = 0;
    int32_t nControlPort = 0;
    int32_t nBaudRate = 0;
    int32_t nAddrCode = 0;
};

struct AVParam
{
    // Also an int32_t despite its prefix, so it is read and written with the integer calls and not
    // the short ones.
    int32_t wVideoPollTime = 0;
    int32_t nVideoDispMode = 0;
    uint8_t bOpenScreenDevice = 0;
    uint8_t bVNCShareStopVideoBrd = 0;
    uint8_t bMediaShareStopVideoBrd = 0;
    int32_t nLastAudioCapDevCount = 0;
    int32_t nLastAudioPlayDevCount = 0;
    std::string strPhotoPath;
    std::string strTestSoundAudioPath;
};

struct FileParam
{
    std::string strDownloadFilePath;
    // Filled while loading and never empty-checked again on save, because WriteFileSection does
    // not write it.
    std::string strFileFixedFolder;
};

struct RecordParam
{
    int32_t nRecordType = 0;
    int32_t nRecordQuality = 0;
    int32_t nRecordProfile = 0;
    int32_t nRecordRect = 0;
    int32_t nRecordLeft = 0;
    int32_t nRecordTop = 0;
    int32_t nRecordWidth = 0;
    int32_t nRecordHeight = 0;
    uint8_t bClipUponWnd = 0;
    uint8_t bRecordAudio = 0;
    uint8_t bRecordVideo = 0;
    uint8_t bRecordChat = 0;
    uint8_t bRecordWB = 0;
    uint8_t bRecordWE = 0;
    uint8_t bRecordVNC = 0;
    // Saved through a signed 32-bit value; sizes above 2147483647 appear negative in the file and
    // are restored on reading.
    uint32_t dwMaxFileSize = 0;
    std::string strRecordPath;
};

struct LocalRecordParam
{
    uint8_t bEnableLocalRecord = 0;
    uint8_t bRecordAudio = 0;
    uint8_t bRecordVideo = 0;
    std::string strRecordPath;
    uint32_t dwSaveDays = 0;
    uint32_t dwMaxFileSize = 0;
};

struct MediaShareParam
{
    // Bounds both saving and loading, so the item keys run from "PlayItem0" to "PlayItem99". The
    // vector itself may grow longer in memory, but the entries past the limit are not saved.
    static constexpr int32_t kMaxPlayList = 100;

    int32_t nAudioEncoderID = 0;
    int32_t nAudioFEC = 0;
    int32_t nVideoEncoderID = 0;
    int32_t nVideoFrameRate = 0;
    int32_t nVideoBitrate = 0;
    uint8_t bShareAudio = 0;
    uint8_t bShareVideo = 0;
    uint8_t bUserRawVideSize = 0;
    uint8_t bAutoAdjust = 0;
    uint8_t bShowPlayList = 0;
    std::vector<std::string> lsPlayList;
};

// ReadAppShareParam reloads this record from its section before copying it out, so a change made
// only in memory can be replaced by the saved value.
struct AppShareParam
{
    int32_t nQualityBias = 0;
    uint8_t bShareSound = 0;
    uint8_t bUseDriver = 0;
};
