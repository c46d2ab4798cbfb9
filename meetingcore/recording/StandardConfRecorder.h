// A recording of the screen (or part of it) with what the user hears, mixed with the user's
// own published audio, through the screen-recorder and audio-group components.
//
// Threads: the owner calls on the main thread; the audio device hands played blocks on its
// audio thread and the media processor hands the user's audio on its media threads. Both sinks
// reach the components only under m_componentLock, and a stop unhooks both sinks before it
// releases the components, so no sink ever uses a released component.
#pragma once

#include "WAVDevice/IAudioDataSink.h"
#include "meetingcore/recording/ConfRecorderInstance.h"
#include "meetingcore/config/DeviceParams.h"
#include "meetingcore/confctrl/messages/HandlerMsg.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

class IAudioDevice;
class IAudioGroup;
class IConfRecorderHost;
class IScreenRecorder;
struct ScreenRecordParam;

class CStandardConfRecorder final : public IAudioDataSink, public CConfRecorderInstance, public MsgHandler
{
public:
    enum : int32_t
    {
        STATE_IDLE = 0,
        STATE_PAUSED = 1,
        STATE_RECORDING = 2,
    };
    static constexpr uint32_t kMixBufferSize = 2048;
    static constexpr int32_t kAudioBitrate = 32000;
    static constexpr int32_t kPixelsPerUnit = 1036800; // 1440 x 720

    struct Quality
    {
        int32_t frameRate;
        int32_t bitrateUnit; // bit/s
    };
    // The row of the quality table; a value outside it takes the first row.
    static Quality QualityOf(int32_t recordQuality);
    // The screen recorder's parameters for a screen recording of the given area, without audio.
    static ScreenRecordParam VideoParam(const RecordParam& param, int32_t width, int32_t height);
    // "<folder>/<y>-<m>-<d>-<h>-<min>-<s>.<mp4|wma>", with "-1", "-2" … before the extension
    // when a file of that name is already there, so a recording never replaces another.
    static std::string RecordFileName(const std::string& folder, const std::tm& localTime, int32_t recordType);
    // The local time used for file names; a seam for tests.
    using LocalTimeSource = std::tm (*)();
    static void SetLocalTimeSourceForTesting(LocalTimeSource source);

    CStandardConfRecorder(IConfRecorderHost* host, uint32_t localUserId);
    ~CStandardConfRecorder() override;

    // CConfRecorderInstance
    void OnStreamChange(uint32_t userId, uint8_t mediaType, uint8_t mediaId, bool add) override;
    int32_t GetRecordState() override;
    void StopRecord() override;
    int32_t StartRecord() override;
    void PauseRecord() override;
    void RestoreRecord() override;
    uint32_t GetRecordTime() override;
    std::string GetRecordFilePath() override;
    int32_t GetRecordError() override;
    uint32_t GetRecordKeptTime() override;
    void Uninit() override;
    bool SetStreamMgr(CRecordStreamMgr* streams) override;
    void OnMediaData(uint8_t mediaType, uint8_t mediaId, const uint8_t* data, uint32_t length,
                     uint32_t userId) override;

    // IAudioDataSink: a block the audio device played.
    int32_t OnAudioData(const void* data, uint32_t length, uint64_t userValue) override;

    // MsgHandler
    bool handleMsg(HandlerMsg* msg) override;

private:
    int32_t Start();
    void AddLocalAudioSources();

    IConfRecorderHost* const m_pHost;
    const uint32_t m_dwLocalUserID;
    CRecordStreamMgr* m_pStreams = nullptr;
    IAudioDevice* m_pPlaySinkDevice = nullptr; // the device this is a playback sink of
    std::string m_strRecordPath;

    std::mutex m_componentLock; // the components, the source table and the mix buffer
    IScreenRecorder* m_pScreenRecorder = nullptr;
    IAudioGroup* m_pAudioGroup = nullptr;
    int32_t m_nState = STATE_IDLE;
    int32_t m_nRecordError = 0; // the last released screen recorder's
    uint32_t m_nKeptTime = 0;   // the last released screen recorder's
    std::array<uint32_t, 256> m_sourceIds{}; // by media id; 0 none
    uint32_t m_nSourceCount = 0;
    std::vector<int16_t> m_mixBuffer; // kMixBufferSize bytes while recording with audio
};
