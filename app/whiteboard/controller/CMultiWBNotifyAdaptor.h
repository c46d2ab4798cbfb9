// The upward half of the bridge to the whiteboard core: receives every event of the core's
// notify interface and hands it, converted into the interface's texts, points, colours and
// objects, to the whiteboard controller as one call of MultiWBOperateDelegate. It filters
// nothing but shape records of a type outside 1..13, keeps no queue and changes no thread.
//
// One exists per process (the operate adaptor makes and deletes it). Calls run on the core's
// threads; setController may come from any thread and returns only once no call reaches the
// controller it replaces, so a controller may end as soon as it has been replaced. A call that
// finds no controller reaches nothing.
#pragma once

#include "multiwhiteboard/IMultiWhiteBoardNotify.h"
#include "whiteboard/controller/MultiWBOperateDelegate.h"

#include <QString>

#include <shared_mutex>

namespace whiteboard {

class CMultiWBNotifyAdaptor final : public multiwhiteboard::IMultiWhiteBoardNotify
{
public:
    CMultiWBNotifyAdaptor() = default;
    ~CMultiWBNotifyAdaptor() = default;
    CMultiWBNotifyAdaptor(const CMultiWBNotifyAdaptor&) = delete;
    CMultiWBNotifyAdaptor& operator=(const CMultiWBNotifyAdaptor&) = delete;

    // Null drops the controller. Never call it from inside one of the controller's calls.
    void setController(MultiWBOperateDelegate* controller);
    // Drops the controller only when it is that one (a later one may have taken its place).
    void dropController(MultiWBOperateDelegate* controller);

    void OnConnectFail() override;
    void OnLoginRep(uint32_t result) override;
    void OnLogout(uint32_t reason) override;
    void OnGetDocRep() override;
    void OnCloseAllWB() override;
    bool OnAddWB(uint32_t id, const char* name, int32_t docType) override;
    void OnInitWB(uint32_t id, multiwhiteboard::WBData* data) override;
    void OnWBReady(uint32_t id) override;
    void OnActiveWB(uint32_t id) override;
    void OnCloseWB(uint32_t id) override;
    void OnSetTotalPage(uint32_t id, int32_t pages) override;
    void OnSetScrollPosition(uint32_t id, const multiwhiteboard::WBPoint* point) override;
    void OnSetWBBkColor(uint32_t id, int32_t index, uint32_t color) override;
    void OnSetCurZoom(uint32_t id, int32_t zoom) override;
    void OnSetRotateAngle(uint32_t id, int32_t angle) override;
    void OnSetCurPage(uint32_t id, int32_t page) override;
    void OnMessage(uint32_t id, int32_t page, const char* text) override;
    void OnAction(uint32_t id, const char* name) override;
    void OnSetIndicator(uint32_t id, const multiwhiteboard::WBPoint* point) override;
    void OnWillRecvFile(uint32_t id, const GUID* file) override;
    void OnRecvFileProgress(uint32_t id, const GUID* file, int32_t percent) override;
    void OnRecvFileFailed(uint32_t id, const GUID* file, uint32_t error) override;
    void OnRecvSubFileComplete(uint32_t id, const GUID* file, uint32_t index,
                               multiwhiteboard::WBPictureGraphics* bg) override;
    void OnRecvFileComplete(uint32_t id, const GUID* file) override;
    void OnStopRecvFile(uint32_t id, const GUID* file) override;
    void OnCanSendFile(uint32_t id, const GUID* file) override;
    void OnSendFileProgress(uint32_t id, const GUID* file, int32_t percent) override;
    void OnSendFileComplete(uint32_t id, const GUID* file) override;
    void OnWBFileConvertProgress(uint32_t id, int32_t percent) override;
    void OnWBFileConvertComplete(uint32_t id) override;
    void OnAddWBObject(uint32_t id, int32_t page, multiwhiteboard::WBGraphicsObj* obj) override;
    void OnModifyWBObject(uint32_t id, int32_t page, multiwhiteboard::WBGraphicsObj* obj) override;
    void OnRemoveWBObject(uint32_t id, int32_t page, uint32_t objId) override;

    // The interface's text of a core file id: lower-case hex groups without braces; the empty
    // text for a missing id.
    static QString GuidText(const GUID* guid);
    // The board objects of a state record; texts that are missing or not UTF-8 are empty.
    static std::shared_ptr<WBData> BoardData(const multiwhiteboard::WBData& record);
    // A received document's page picture: the document's file id, not the record's.
    static std::shared_ptr<WBPictureGraphics> PagePicture(const QString& documentGuid,
                                                          const multiwhiteboard::WBPictureGraphics& record);

private:
    // Runs the call with the controller held, so that it cannot be replaced meanwhile.
    template <typename Call>
    void WithController(Call&& call);

    std::shared_mutex m_lock;
    MultiWBOperateDelegate* m_controller = nullptr;
};

} // namespace whiteboard
