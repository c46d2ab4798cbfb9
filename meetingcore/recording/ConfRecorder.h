// The meeting's local recorder, driven by the application on the main thread. Each start makes
// a new recording (CStandardConfRecorder); the list of streams to record outlives recordings.
// The media processor hands the user's own streams to it as a data sink on media threads.
#pragma once

#include "meetingcore/recording/IConfRecorder.h"
#include "meetingcore/recording/RecordStreamMgr.h"
#include "wmultiavmp/IMediaDataSink.h"
#include "wbase/WLock.h"

#include <atomic>
#include <cstdint>
#include <string>

class CConfRecorderInstance;
class IConfRecorderHost;

class CConfRecorder final : public IMediaDataSink, public IConfRecorder
{
public:
    CConfRecorder() = default;
    ~CConfRecorder();
    CConfRecorder(const CConfRecorder&) = delete;
    CConfRecorder& operator=(const CConfRecorder&) = delete;

    // Room entry binds the recorder to the meeting; the meeting's end stops and unbinds it.
    void Bind(IConfRecorderHost* host);
    void Unbind();

    // IConfRecorder
    int32_t StartRecord() override;
    void StopRecord() override;
    void PauseRecord() override;
    void RestoreRecord() override;
    int32_t GetRecordState() override;
    void Reserved1() override;
    void Reserved2() override;
    void UpdateRecordStream(uint32_t userId, uint8_t mediaType, uint8_t mediaId, bool add, uint32_t value) override;
    std::string GetRecordFilePath() override;
    uint32_t GetRecordTime() override;
    int32_t GetRecordError() override;
    uint32_t GetRecordKeptTime() override;

    // IMediaDataSink: media threads.
    void OnMediaData(uint8_t mediaType, uint8_t mediaId, const uint8_t* data, uint32_t length, uint32_t userId,
                     uint64_t userValue) override;

    const CRecordStreamMgr& Streams() const { return m_streams; }

private:
    WBASELIB::WLock m_lock; // the instance, against a concurrent start, stop or media delivery
    IConfRecorderHost* m_pHost = nullptr;
    CRecordStreamMgr m_streams;
    CConfRecorderInstance* m_pInstance = nullptr;
    std::string m_strRecordPath;
    int32_t m_nRecordError = 0; // of the last recording that ended, or of a start that failed
    uint32_t m_nKeptTime = 0;   // of the last recording that ended
};
