// The whiteboard component ("MultiWhiteBoard") as the rest of the system uses it: the meeting
// creates, initialises and tears it down; the application's whiteboard adaptor calls the rest.
// Results: 0 done, 1 refused, unless said otherwise. Every operation that needs the core
// answers 1 (or 0 / null where it returns a value) before Initialize. Everything the core has
// to say comes back through the notify given to Create, on the whiteboard's worker thread.
#pragma once

#include "confproto/WFileListItem.h"
#include "framework/IUnknown.h"
#include "multiwhiteboard/IMultiWhiteBoardNotify.h"
#include "multiwhiteboard/graphics/WBGraphics.h"

#include <cstdint>

namespace multiwhiteboard {

// {175FF232-B605-4B66-9704-570BE74DAF64}
inline constexpr IID IID_IWMultiWhiteBoard = {
    0x175FF232, 0xB605, 0x4B66, {0x97, 0x04, 0x57, 0x0B, 0xE7, 0x4D, 0xAF, 0x64}};

class IWMultiWhiteBoard : public IUnknown
{
public:
    // Both are queried for their own interfaces (ISessionManager2, IFileManager); a failing
    // query's result is returned as it is.
    virtual HRESULT Initialize(IUnknown* sessionManager, IUnknown* fileManager) = 0;
    // openType 1 local, 2 networked. The folder receives the boards' temporary files.
    virtual HRESULT Create(int32_t openType, const GUID& roomId, uint32_t userId, uint32_t secondLogin,
                           uint16_t appId, const char* serverAddr, const char* tempFolder,
                           IMultiWhiteBoardNotify* notify) = 0;
    virtual HRESULT Destroy() = 0;
    // 0xFFFF: the local user may change the boards; 0: may only watch.
    virtual HRESULT SetAccessMode(uint32_t mode) = 0;
    virtual HRESULT SetParentGuid(const GUID& parent) = 0;
    virtual const char* GetFileFilter(uint32_t flags) = 0;
    virtual HRESULT SetWBFolder(const char* folder) = 0;
    virtual HRESULT SetDefaultConvertDocOutType(uint32_t type) = 0;
    virtual HRESULT SetDefaultDownloadPageCount(uint32_t count) = 0;
    virtual uint32_t GetCount() = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT Close(uint32_t id) = 0;
    // A board from a local file; size (two values) for a picture, else null. The board id, 0
    // on failure (1 is a valid id). Answered by OnInitWB.
    virtual uint32_t Open1(const char* path, const int32_t* pictureSize, uint32_t pictureLength) = 0;
    // A board on a document of the room's file list; the board id, 0 on failure.
    virtual uint32_t Open2(const WFILELISTITEM* item) = 0;
    virtual HRESULT UploadDocument(uint32_t id, bool saveInServer) = 0;
    virtual HRESULT SetBkColorIndex(uint32_t id, int32_t index) = 0;
    virtual HRESULT SetCurPage(uint32_t id, int32_t page) = 0;
    virtual HRESULT SetCurZoom(uint32_t id, int32_t zoom) = 0;
    // direction 0 turns by +90 degrees, 1 by -90.
    virtual HRESULT SetRotateAngle(uint32_t id, int32_t direction) = 0;
    virtual HRESULT SetScroll(uint32_t id, const WBPoint& point) = 0;
    virtual HRESULT SetActive(uint32_t id, bool active) = 0;
    virtual HRESULT SetIndicator(uint32_t id, const WBPoint& point) = 0;
    // The core takes the object.
    virtual HRESULT AddObject(uint32_t id, int32_t page, WBGraphicsObj* obj) = 0;
    virtual HRESULT ModifyObject(uint32_t id, int32_t page, WBGraphicsObj* obj) = 0;
    virtual HRESULT DelObject(uint32_t id, int32_t page, uint32_t objId) = 0;

protected:
    ~IWMultiWhiteBoard() = default;
};

} // namespace multiwhiteboard
