// The whiteboard core: every open board by id, the worker thread, the session to the room's
// whiteboard service and the file manager. Public operations arrive on the caller's thread and
// are queued to the worker, where every board changes; Open and Open2 prepare their board on
// the caller's thread first and answer its id.
//
// The access mode, the open type and the folder are stored as soon as they are set, so an open
// right after a grant sees it; the boards learn them in queue order. A board being prepared by
// Open is held apart from the map until the worker enters it: a queued close or a room clear
// cannot free it under the caller, and the same-document check still sees it.
#pragma once

#include "framework/IMemoryAllocator.h"
#include "multiwhiteboard/IMsgDispatcher.h"
#include "multiwhiteboard/IMultiWBContainer.h"
#include "multiwhiteboard/IMultiWBCore.h"
#include "multiwhiteboard/IMultiWBFileNotify.h"
#include "multiwhiteboard/ISessionEventNotify.h"
#include "multiwhiteboard/files/MultiWBFileManager.h"
#include "wbase/WLock.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace multiwhiteboard {

class MsgDispatcher;
class MultiWBSessionProcessor;

// Operate messages of the worker (the message's wparam).
enum WBOperateType : uint32_t
{
    WB_OP_ACCESS_MODE = 1,
    WB_OP_FOLDER = 2,
    WB_OP_CONVERT_TYPE = 3,
    WB_OP_PARENT_GUID = 4,
    WB_OP_PAGE_COUNT = 5,
    WB_OP_OPEN = 6,
    WB_OP_CLOSE_ALL = 7,
    WB_OP_CLOSE = 8,
    WB_OP_UPLOAD = 9,
    WB_OP_BK_COLOR = 10,
    WB_OP_CUR_PAGE = 11,
    WB_OP_ZOOM = 12,
    WB_OP_ROTATE = 13,
    WB_OP_SCROLL = 14,
    WB_OP_ACTIVE = 15,
    WB_OP_INDICATOR = 16,
    WB_OP_ADD_OBJECT = 17,
    WB_OP_MODIFY_OBJECT = 18,
    WB_OP_DEL_OBJECT = 19,
};

class MultiWBContainer : public IMultiWBCore,
                         public IMultiWBContainer,
                         public ISessionEventNotify,
                         public IMultiWBFileNotify,
                         public IOperateMsgHandler,
                         private ISessionMsgHandler
{
public:
    // Boards one core holds at once, the room's and the user's together: a room that announces
    // more gets them refused rather than our memory.
    static constexpr size_t kMaxBoards = 256;
    static constexpr uint32_t kMaxDownloadPageCount = 999;

    MultiWBContainer();
    ~MultiWBContainer() override;
    MultiWBContainer(const MultiWBContainer&) = delete;
    MultiWBContainer& operator=(const MultiWBContainer&) = delete;

    // --- IMultiWBCore (caller's thread) --------------------------------------------------------
    bool Init(IUnknown* framework, IWLog* log, ISessionManager2* sessionManager, IFileManager* fileManager) override;
    void Destroy() override;
    bool Create(int32_t openType, const GUID& roomId, uint32_t userId, uint32_t secondLogin, uint16_t appId,
                const char* serverAddr, IMultiWhiteBoardNotify* notify) override;
    void SetAccessMode(uint32_t mode) override;
    const char* GetSurpportFilter(uint32_t flags) override;
    void SetWBFolder(const char* folder) override;
    void SetConvertDocOutType(uint32_t type) override;
    void SetParentGuid(const GUID& parent) override;
    void SetDefaultDownloadPageCount(uint32_t count) override;
    uint32_t GetCount() override;
    uint32_t Open(const WFILELISTITEM* item) override;
    uint32_t Open2(const char* path, const int32_t* pictureSize, uint32_t pictureLength) override;
    void CloseAll() override;
    void Close(uint32_t id) override;
    void UploadDocument(uint32_t id, bool saveInServer) override;
    void SetBkColorIndex(uint32_t id, int32_t index) override;
    void SetCurPage(uint32_t id, int32_t page) override;
    void SetCurZoom(uint32_t id, int32_t zoom) override;
    void SetRotateAngle(uint32_t id, int32_t direction) override;
    void SetScroll(uint32_t id, const WBPoint& point) override;
    void SetActive(uint32_t id, bool active) override;
    void SetIndicator(uint32_t id, const WBPoint& point) override;
    void AddObject(uint32_t id, int32_t page, WBGraphicsObj* obj) override;
    void ModifyObject(uint32_t id, int32_t page, WBGraphicsObj* obj) override;
    void DelObject(uint32_t id, int32_t page, uint32_t objId) override;

    // --- IMultiWBContainer (worker thread) ----------------------------------------------------
    // An id already held answers the board that holds it.
    WBContainer* AllocWBContainer(uint32_t id) override;
    void FreeWBContainer(WBContainer* board) override;
    WBContainer* FindWBContainer(uint32_t id) override;
    void OnLoginRep(uint16_t result) override;
    void OnBye() override;
    void OnClearDoc() override;
    void OnGetDocRep() override;

    // --- ISessionEventNotify (worker thread) --------------------------------------------------
    void OnSessionCreated() override;
    void OnSessionCreateFailed() override;
    void OnSessionClosed() override;

    // --- IMultiWBFileNotify (worker thread) ---------------------------------------------------
    void OnGetSubFile(uint32_t boardId, const GUID& file, uint32_t index, const char* subFilePath) override;
    void OnFileError(uint32_t boardId, const GUID& file, bool sending, uint32_t error) override;
    void OnFileFinished(uint32_t boardId, const GUID& file, bool sending) override;
    void OnFileProgress(uint32_t boardId, const GUID& file, bool sending, uint32_t total, uint32_t done) override;
    bool OnFileSrvInfo(uint32_t boardId, const GUID& file, uint32_t checkCode, uint16_t appId,
                       const char* address) override;

    // --- IOperateMsgHandler (worker thread) ---------------------------------------------------
    void OnMsg(HandlerMsg* msg) override;

    // Tests: a file manager in place of the core's own, set before Create.
    void SetFileManagerForTesting(IMultiWBFileManager* files) { m_files = files ? files : &m_file_manager; }
    uint32_t GetAccessMode() const { return m_access_mode.load(std::memory_order_acquire); }
    MsgDispatcher* GetDispatcher() { return m_dispatcher.get(); }
    MultiWBSessionProcessor* GetSessionProcessor() { return m_session.get(); }

private:
    // The worker's session handler: the session processor drains, then the boards' document
    // ids are copied for the same-document check of the caller's thread.
    void OnSessionMsg(uint32_t sessionId) override;

    // A new board with the core's modes, folder and neighbours; null when Init fails.
    WBContainer* MakeBoard(uint32_t id);
    // A new board for a document that `operation` opens, once the notify target is set and
    // documents are allowed; each refusal logged as that operation's failure.
    WBContainer* MakeDocumentBoard(const char* operation);
    static void DeleteBoard(WBContainer* board);
    void RemoveWBContainer(uint32_t id);
    void RemoveAllWBContainer();
    // Every board's id, lowest first, taken under the lock.
    std::vector<uint32_t> BoardIds();
    bool HasSameDocument(const GUID& file);
    // Copies each board's document id under the lock (worker thread, the boards' only writer).
    void PublishDocIds();
    // Hands a prepared board to the worker; false (board destroyed) when there is none.
    uint32_t FinishOpen(WBContainer* board, const char* successLine);
    bool Post(uint32_t type, uint32_t lparam, void* payload);
    // Frees the payload of an operate message that will never run.
    void DropOperate(const HandlerMsg& msg);
    void TearDown();

    IUnknown* m_framework = nullptr;
    IWLog* m_log = nullptr;
    ISessionManager2* m_session_manager = nullptr;
    IFileManager* m_file_manager_component = nullptr;
    IMemoryAllocator* m_allocator = nullptr;
    IMultiWhiteBoardNotify* m_notify = nullptr;

    std::atomic<int32_t> m_open_type{1};
    std::atomic<uint32_t> m_access_mode{0xFFFF};
    uint32_t m_convert_type = 0; // worker thread
    uint32_t m_user_id = 0;
    GUID m_room_id{};
    uint32_t m_second_login = 0;
    uint16_t m_app_id = 0;
    std::string m_server_addr;
    std::string m_filter;

    std::unique_ptr<MsgDispatcher> m_dispatcher;
    std::unique_ptr<MultiWBSessionProcessor> m_session;
    MultiWBFileManager m_file_manager;
    IMultiWBFileManager* m_files = &m_file_manager;

    WBASELIB::WLock m_lock; // guards the three below
    std::string m_wb_folder;
    std::map<uint32_t, WBContainer*> m_boards;    // owned; ascending ids
    std::map<WBContainer*, GUID> m_preparing;     // owned until the worker enters them
    std::map<uint32_t, GUID> m_doc_ids;           // the boards' document ids, as last published
};

} // namespace multiwhiteboard
