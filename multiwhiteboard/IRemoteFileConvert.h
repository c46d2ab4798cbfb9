// The remote document conversion component ("RemoteFileConvert"): uploads a local document to
// the meeting's file server with a request to convert it (into page images, say), follows the
// server's conversion reports and tells its client how each job ends. Created only through the
// component framework; its client is whoever creates it.
#pragma once

#include "confproto/FileConvertState.h"
#include "framework/IUnknown.h"

#include <cstdint>

namespace multiwhiteboard {

// {5C8E1B2A-7F43-4D0B-A1E6-2B9F7C3D8E51}
inline constexpr IID IID_IRemoteFileConvert = {
    0x5C8E1B2A, 0x7F43, 0x4D0B, {0xA1, 0xE6, 0x2B, 0x9F, 0x7C, 0x3D, 0x8E, 0x51}};

// Kinds of OnConvertEvent.
enum : uint32_t
{
    WB_CONVERT_EVENT_FAILED = 0,     // any failure not named below
    WB_CONVERT_EVENT_PROGRESS = 1,   // value 1 the total, value 2 the bytes uploaded
    WB_CONVERT_EVENT_REFUSED_2 = 2,  // the file server refused the upload (its three reasons)
    WB_CONVERT_EVENT_REFUSED_3 = 3,
    WB_CONVERT_EVENT_REFUSED_4 = 4,
    WB_CONVERT_EVENT_PATH_TOO_LONG = 5,
};

// Implemented by the component's client. Every call comes on the component's own worker thread,
// never while the component holds its lock, so the client may call Cancel from inside one.
class IRemoteFileConvertNotify
{
public:
    virtual void OnConvertEvent(uint32_t jobId, uint32_t value1, uint32_t value2, uint32_t kind) = 0;
    // The server's latest report on the job; valid during the call.
    virtual void OnConvertState(uint32_t jobId, const FileConvertState* state) = 0;
    // flag 0: the converted file joined the room's file list; 1: adding it failed.
    virtual void OnConvertComplete(uint32_t jobId, const GUID& jobGuid, uint32_t flag) = 0;

protected:
    ~IRemoteFileConvertNotify() = default;
};

class IRemoteFileConvert : public IUnknown
{
public:
    // The meeting's file manager component; queried for IFileManager. 0 also for null.
    virtual HRESULT Initialize(IUnknown* fileManager) = 0;
    // Starts the worker thread. 1 for a null target; the target is not owned.
    virtual HRESULT Create(IRemoteFileConvertNotify* notify) = 0;
    // Stops the worker, stops every job's file and lets the file manager go. 0.
    virtual HRESULT Destroy() = 0;
    // The job id, 0 when refused. The job GUID becomes the uploaded file's GUID on the server;
    // parent: the folder of the room's file list the converted file is saved under.
    virtual uint32_t Convert(const GUID& parent, const char* path, uint8_t saveInServer, const char* convertFormat,
                             int32_t dpiQuality) = 0;
    // Stops the job's file and forgets the job; 0 also for an unknown id.
    virtual HRESULT Cancel(uint32_t jobId) = 0;

protected:
    ~IRemoteFileConvert() = default;
};

} // namespace multiwhiteboard
