// What the whiteboard core tells the application. Every call comes on the whiteboard dispatcher
// thread; records, objects and pictures passed by pointer belong to the core and are valid only
// during the call; file ids are passed as pointers to their 16 bytes. Not reference counted:
// the core keeps the pointer given at creation for its whole life.
#pragma once

#include "multiwhiteboard/container/WBData.h"

#include <cstdint>

namespace multiwhiteboard {

class IMultiWhiteBoardNotify
{
public:
    virtual void OnConnectFail() = 0;
    virtual void OnLoginRep(uint32_t result) = 0;
    virtual void OnLogout(uint32_t reason) = 0;
    virtual void OnGetDocRep() = 0;
    virtual void OnCloseAllWB() = 0;
    // The application's answer is its own; the core ignores it.
    virtual bool OnAddWB(uint32_t id, const char* name, int32_t docType) = 0;
    virtual void OnInitWB(uint32_t id, WBData* data) = 0;
    virtual void OnWBReady(uint32_t id) = 0;
    virtual void OnActiveWB(uint32_t id) = 0;
    virtual void OnCloseWB(uint32_t id) = 0;
    virtual void OnSetTotalPage(uint32_t id, int32_t pages) = 0;
    virtual void OnSetScrollPosition(uint32_t id, const WBPoint* point) = 0;
    virtual void OnSetWBBkColor(uint32_t id, int32_t index, uint32_t color) = 0;
    virtual void OnSetCurZoom(uint32_t id, int32_t zoom) = 0;
    virtual void OnSetRotateAngle(uint32_t id, int32_t angle) = 0;
    virtual void OnSetCurPage(uint32_t id, int32_t page) = 0;
    virtual void OnMessage(uint32_t id, int32_t page, const char* text) = 0;
    virtual void OnAction(uint32_t id, const char* name) = 0;
    virtual void OnSetIndicator(uint32_t id, const WBPoint* point) = 0;
    virtual void OnWillRecvFile(uint32_t id, const GUID* file) = 0;
    virtual void OnRecvFileProgress(uint32_t id, const GUID* file, int32_t percent) = 0;
    // A download of the board failed: nothing of it is shown. error: the transfer's FILEMP_ERROR_
    // code. Told as a progress of -1 to a receiver that does not tell the causes apart.
    virtual void OnRecvFileFailed(uint32_t id, const GUID* file, uint32_t /*error*/)
    {
        OnRecvFileProgress(id, file, -1);
    }
    virtual void OnRecvSubFileComplete(uint32_t id, const GUID* file, uint32_t index, WBPictureGraphics* bg) = 0;
    virtual void OnRecvFileComplete(uint32_t id, const GUID* file) = 0;
    virtual void OnStopRecvFile(uint32_t id, const GUID* file) = 0;
    virtual void OnCanSendFile(uint32_t id, const GUID* file) = 0;
    virtual void OnSendFileProgress(uint32_t id, const GUID* file, int32_t percent) = 0;
    virtual void OnSendFileComplete(uint32_t id, const GUID* file) = 0;
    virtual void OnWBFileConvertProgress(uint32_t id, int32_t percent) = 0;
    virtual void OnWBFileConvertComplete(uint32_t id) = 0;
    virtual void OnAddWBObject(uint32_t id, int32_t page, WBGraphicsObj* obj) = 0;
    virtual void OnModifyWBObject(uint32_t id, int32_t page, WBGraphicsObj* obj) = 0;
    virtual void OnRemoveWBObject(uint32_t id, int32_t page, uint32_t objId) = 0;

protected:
    ~IMultiWhiteBoardNotify() = default;
};

} // namespace multiwhiteboard
