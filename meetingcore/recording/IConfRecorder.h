// The local recorder as the application drives it (main thread).
#pragma once

#include <cstdint>
#include <string>

class IConfRecorder
{
public:
    // 1 on success; 0 or 255 on failure.
    virtual int32_t StartRecord() = 0;
    virtual void StopRecord() = 0;
    virtual void PauseRecord() = 0;
    virtual void RestoreRecord() = 0;
    // 0 idle, 1 paused, 2 recording.
    virtual int32_t GetRecordState() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void UpdateRecordStream(uint32_t userId, uint8_t mediaType, uint8_t mediaId, bool add, uint32_t value) = 0;
    // The file of the last successful start (UTF-8).
    virtual std::string GetRecordFilePath() = 0;
    // Seconds recorded, pauses left out; 0 when not recording.
    virtual uint32_t GetRecordTime() = 0;
    // 0, or the errno of the first write of the recording's file that failed (ENOSPC: the disk
    // is full). While recording: the file can no longer be finished, so the recording should
    // stop. After a stop or a start that failed: the file was not finished (GetRecordKeptTime
    // says what of it was kept). The next start clears it.
    virtual int32_t GetRecordError() = 0;
    // After a stop with a record error: the milliseconds of recording kept in the file, which was
    // cut back to what plays; 0 when nothing was kept and the file is gone. The next start
    // clears it.
    virtual uint32_t GetRecordKeptTime() = 0;

protected:
    ~IConfRecorder() = default;
};
