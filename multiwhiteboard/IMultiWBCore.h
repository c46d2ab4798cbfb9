// The whiteboard core behind the public component: the component creates one, forwards every
// operation to it and destroys it. Operations that change boards are queued to the core's
// worker thread; Open and Open2 prepare the board on the caller's thread and answer its id.
#pragma once

#include "confproto/WFileListItem.h"
#include "multiwhiteboard/IMultiWhiteBoardNotify.h"
#include "multiwhiteboard/graphics/WBGraphics.h"
#include "sessionmanager/isessionmanager.h"

#include <cstdint>

class IFileManager;
class IWLog;

namespace multiwhiteboard {

class IMultiWBCore
{
public:
    virtual bool Init(IUnknown* framework, IWLog* log, ISessionManager2* sessionManager, IFileManager* fileManager) = 0;
    virtual void Destroy() = 0;
    virtual bool Create(int32_t openType, const GUID& roomId, uint32_t userId, uint32_t secondLogin, uint16_t appId,
                        const char* serverAddr, IMultiWhiteBoardNotify* notify) = 0;
    virtual void SetAccessMode(uint32_t mode) = 0;
    virtual const char* GetSurpportFilter(uint32_t flags) = 0;
    virtual void SetWBFolder(const char* folder) = 0;
    virtual void SetConvertDocOutType(uint32_t type) = 0;
    virtual void SetParentGuid(const GUID& parent) = 0;
    virtual void SetDefaultDownloadPageCount(uint32_t count) = 0;
    virtual uint32_t GetCount() = 0;
    // Board ids; 0 on failure.
    virtual uint32_t Open(const WFILELISTITEM* item) = 0;
    virtual uint32_t Open2(const char* path, const int32_t* pictureSize, uint32_t pictureLength) = 0;
    virtual void CloseAll() = 0;
    virtual void Close(uint32_t id) = 0;
    virtual void UploadDocument(uint32_t id, bool saveInServer) = 0;
    virtual void SetBkColorIndex(uint32_t id, int32_t index) = 0;
    virtual void SetCurPage(uint32_t id, int32_t page) = 0;
    virtual void SetCurZoom(uint32_t id, int32_t zoom) = 0;
    virtual void SetRotateAngle(uint32_t id, int32_t direction) = 0;
    virtual void SetScroll(uint32_t id, const WBPoint& point) = 0;
    virtual void SetActive(uint32_t id, bool active) = 0;
    virtual void SetIndicator(uint32_t id, const WBPoint& point) = 0;
    // The core takes the object.
    virtual void AddObject(uint32_t id, int32_t page, WBGraphicsObj* obj) = 0;
    virtual void ModifyObject(uint32_t id, int32_t page, WBGraphicsObj* obj) = 0;
    virtual void DelObject(uint32_t id, int32_t page, uint32_t objId) = 0;
    virtual ~IMultiWBCore() = default;
};

// Null when out of memory.
IMultiWBCore* CreateMultiWBCore();
// Destroys the core, then deletes it; null does nothing.
void DestroyMultiWBCore(IMultiWBCore* core);

} // namespace multiwhiteboard
