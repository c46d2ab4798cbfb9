// One recording, as the recorder drives it.
#pragma once

#include <cstdint>
#include <string>

class CRecordStreamMgr;

class CConfRecorderInstance
{
public:
    virtual ~CConfRecorderInstance() = default;
    virtual void Reserved1() {}
    virtual void OnStreamChange(uint32_t userId, uint8_t mediaType, uint8_t mediaId, bool add) = 0;
    virtual void Reserved2() {}
    virtual int32_t GetRecordState() = 0;
    virtual void StopRecord() = 0;
    virtual int32_t StartRecord() = 0;
    virtual void PauseRecord() = 0;
    virtual void RestoreRecord() = 0;
    virtual uint32_t GetRecordTime() = 0;
    virtual std::string GetRecordFilePath() = 0;
    // The screen recorder's write error while it is held, else the one it ended with.
    virtual int32_t GetRecordError() = 0;
    // What the released screen recorder kept of a file whose writes failed, in milliseconds.
    virtual uint32_t GetRecordKeptTime() = 0;
    // Stops, then forgets the stream list.
    virtual void Uninit() = 0;
    // False for null.
    virtual bool SetStreamMgr(CRecordStreamMgr* streams) = 0;
    virtual void OnMediaData(uint8_t mediaType, uint8_t mediaId, const uint8_t* data, uint32_t length,
                             uint32_t userId) = 0;
};
