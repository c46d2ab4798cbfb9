/*
 * Holds the open boards and carries out on one worker thread what callers ask for on theirs. A
 * public operation packs its values into a message and returns; the dispatcher's worker brings it
 * to OnMsg, which finds the board by id and applies it. Session messages arrive on the same
 * worker, so they and local operations take turns on the boards. A locally opened board waits in
 * m_preparing until its open message is handled and then moves to m_boards; m_lock guards both
 * maps and m_doc_ids. Init must precede Create, and Create the queued operations.
 */
#include "multiwhiteboard/container/MultiWBContainer.h"

#include "multiwhiteboard/session/MsgDispatcher.h"
#include "multiwhiteboard/session/MultiWBSessionProcessor.h"
#include "multiwhiteboard/container/WBContainer.h"
#include "multiwhiteboard/files/WBFileUtil.h"
#include "multiwhiteboard/WBLog.h"

#include <cstring>
#include <new>

namespace multiwhiteboard {

namespace {

// What an operate message carries besides its type and board id. One record for every kind,
// owned by the message until the worker (or the drop of a stopped queue) frees it.
struct OperatePayload
{
    // Holds a page, zoom, colour index or direction, or a flag as 1 or 0, depending on the
    // operation.
    int32_t value = 0;
    uint32_t object_id = 0;
    WBPoint point{0, 0};
    WBGraphicsObj* obj = nullptr; // owned
    GUID guid{};
    std::string text;

    // Frees an object that nobody took. The worker sets obj to null once a board has taken it, and
    // without that the object would be freed twice.
    ~OperatePayload() { DestroyWBGraphicsObj(obj); }
};

OperatePayload* NewPayload()
{
    return new (std::nothrow) OperatePayload();
}

} // namespace

MultiWBContainer::MultiWBContainer() = default;

MultiWBContainer::~MultiWBContainer()
{
    // The session was given the allocator in Create, so the teardown that closes the session comes
    // before the allocator's release.
    Destroy();
    if (m_allocator)
        m_allocator->Release();
}

// --- set-up and teardown ----------------------------------------------------------------------

bool MultiWBContainer::Init(IUnknown* framework, IWLog* log, ISessionManager2* sessionManager,
                            IFileManager* fileManager)
{
    if (!framework || !sessionManager || !fileManager)
    {
        WBLog("MultiWBContainer::Init Fail.\n");
        return false;
    }
    // These stay plain pointers without a reference of their own, so whoever calls Init must keep
    // the objects alive as long as the core uses them. The allocator is different: QueryInterface
    // gives a reference, which is released here on a second Init or in the destructor.
    m_framework = framework;
    m_log = log;
    m_session_manager = sessionManager;
    m_file_manager_component = fileManager;
    if (m_allocator)
    {
        m_allocator->Release();
        m_allocator = nullptr;
    }
    if (FAILED(framework->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_allocator))) ||
        !m_allocator)
    {
        m_allocator = nullptr;
        WBLog("MultiWBContainer::Init IID_IMemoryAllocator Fail.\n");
        return false;
    }
    WBLog("MultiWBContainer::Init Success.\n");
    return true;
}

// Builds the parts in the order they depend on each other: dispatcher, handlers, session
// processor, file manager, and last the session itself. When a later step fails, the parts already
// built stay until the next Create or Destroy clears them.
bool MultiWBContainer::Create(int32_t openType, const GUID& roomId, uint32_t userId, uint32_t secondLogin,
                              uint16_t appId, const char* serverAddr, IMultiWhiteBoardNotify* notify)
{
    if (userId == 0 || !serverAddr || !notify)
    {
        WBLog("MultiWBContainer::Create Fail.\n");
        return false;
    }
    // A second Create (after a failed one, say) starts from nothing rather than leaking the
    // worker and session of the first.
    TearDown();
    // Stored before the worker starts, so that it never sees them change.
    m_open_type.store(openType, std::memory_order_release);
    m_notify = notify;

    m_dispatcher = std::make_unique<MsgDispatcher>();
    m_dispatcher->OperateChannel()->SetHandler(this);
    m_session = std::make_unique<MultiWBSessionProcessor>();
    m_dispatcher->SessionChannel()->SetHandler(this);
    m_session->Init(m_session_manager, m_allocator, this, this);
    // Before the session exists: the room's first boards must already find the mode that holds.
    SetAccessMode(openType == WB_OPENMODE_LOCAL ? 0xFFFF : 0);
    if (!m_file_manager.Init(openType == WB_OPENMODE_LOCAL, this, m_framework, m_session_manager,
                             m_file_manager_component, m_dispatcher->FileManagerChannel()))
    {
        WBLog("MultiWBContainer::Create Fail,Init File Manager Failed.\n");
        return false;
    }

    // Local use ends its set-up above: the session processor exists, but no session is opened and
    // no login is sent.
    if (openType == WB_OPENMODE_NETSHARE)
    {
        // Stored before CreateSession, because OnSessionCreated reads them to write the login
        // request and may run as soon as the session is up.
        m_room_id = roomId;
        m_user_id = userId;
        m_second_login = secondLogin;
        m_app_id = appId;
        m_server_addr = serverAddr;
        if (!m_session->CreateSession(m_dispatcher->SessionChannel(), appId, serverAddr))
        {
            WBLog("MultiWBContainer::Create Fail,Create Session Failed.\n");
            return false;
        }
    }
    WBLog("MultiWBContainer::Create Success.\n");
    return true;
}

void MultiWBContainer::Destroy()
{
    WBLog("MultiWBContainer::Destroy.\n");
    TearDown();
}

// Frees everything Create and the opens have built, and may run on a container that has nothing:
// null members are skipped and empty maps free nothing. Create, Destroy and the destructor all
// come through here.
void MultiWBContainer::TearDown()
{
    // The worker goes first: nothing may touch a board while they are freed below.
    if (m_dispatcher)
        for (const HandlerMsg& msg : m_dispatcher->StopAndTakeQueued())
            DropOperate(msg);
    if (m_session)
    {
        // The goodbye needs a session that is still there, so it is written before the reset.
        m_session->GetDocProcessor()->GetWriter()->WriteByeReq();
        m_session.reset(); // closes the session
    }
    RemoveAllWBContainer();
    std::map<WBContainer*, GUID> preparing;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        preparing.swap(m_preparing);
    }
    // Boards whose open message was never handled are in no other map, so they are freed here. The
    // map was swapped out first, which keeps the lock off while the boards release themselves.
    for (auto& entry : preparing)
        DeleteBoard(entry.first);
    // Every transfer stops; received files of the boards' pictures go with their folders.
    m_file_manager.Clear();
    // Last, because the session and the file manager were given channels that belong to the
    // dispatcher.
    m_dispatcher.reset();
}

// --- queued operations -------------------------------------------------------------------------

bool MultiWBContainer::Post(uint32_t type, uint32_t lparam, void* payload)
{
    // Before Create and after Destroy there is no queue, so the payload is freed at once and the
    // operation is lost. Otherwise type travels as wparam and the board id, or a plain value, as
    // lparam: Close(5) arrives as WB_OP_CLOSE with 5, SetDefaultDownloadPageCount(3) as
    // WB_OP_PAGE_COUNT with 3.
    if (!m_dispatcher)
    {
        DropOperate(HandlerMsg{static_cast<int32_t>(WBMSG_DISPATCH_OPERATE), type, lparam, payload});
        return false;
    }
    return m_dispatcher->Post(WBMSG_DISPATCH_OPERATE, type, lparam, payload);
}

// Payloads come in two types: WB_OP_OPEN carries a WBContainer, the other operations an
// OperatePayload or null. The test on wparam keeps a board from being deleted as the wrong type.
void MultiWBContainer::DropOperate(const HandlerMsg& msg)
{
    if (static_cast<uint32_t>(msg.id) != WBMSG_DISPATCH_OPERATE || !msg.payload)
        return;
    // An open's board stays among those being prepared; the teardown frees it there.
    if (msg.wparam != WB_OP_OPEN)
        delete static_cast<OperatePayload*>(msg.payload);
}

void MultiWBContainer::SetAccessMode(uint32_t mode)
{
    WBLog("MultiWBContainer::SetAccessMode %u.\n", mode);
    // Holds for Open and Open2 at once; the boards learn it in queue order.
    m_access_mode.store(mode, std::memory_order_release);
    Post(WB_OP_ACCESS_MODE, mode, nullptr);
}

const char* MultiWBContainer::GetSurpportFilter(uint32_t flags)
{
    WBLog("MultiWBContainer::GetSurpportFilter.\n");
    // Valid until the next call; the component's one caller thread reads it at once.
    GetSupportFilter(flags, &m_filter);
    return m_filter.c_str();
}

void MultiWBContainer::SetWBFolder(const char* folder)
{
    if (!folder || !*folder)
        return;
    WBLog("MultiWBContainer::SetWBFolder :%s.\n", folder);
    {
        // Locked because MakeBoard copies the folder, on the worker for room boards and on the
        // caller's thread for opened ones.
        WBASELIB::WAutoLock guard(&m_lock);
        m_wb_folder = folder;
    }
    // At once: a board opened on the room's list right after starts its download there.
    m_file_manager.SetWBFolder(folder);
    // This message is for the boards already held; later ones take the folder from m_wb_folder
    // when they are made.
    OperatePayload* payload = NewPayload();
    if (!payload)
        return;
    payload->text = folder;
    Post(WB_OP_FOLDER, 0, payload);
}

void MultiWBContainer::SetConvertDocOutType(uint32_t type)
{
    WBLog("MultiWBContainer::SetConvertDocOutType :%d.\n", static_cast<int>(type));
    Post(WB_OP_CONVERT_TYPE, type, nullptr);
}

void MultiWBContainer::SetParentGuid(const GUID& parent)
{
    WBLog("MultiWBContainer::SetParentGuid.\n");
    OperatePayload* payload = NewPayload();
    if (!payload)
        return;
    payload->guid = parent;
    Post(WB_OP_PARENT_GUID, 0, payload);
}

void MultiWBContainer::SetDefaultDownloadPageCount(uint32_t count)
{
    WBLog("MultiWBContainer::SetDefaultDownloadPageCount :%d.\n", static_cast<int>(count));
    Post(WB_OP_PAGE_COUNT, count, nullptr);
}

// Counts boards the worker has entered and that report themselves opened. A board just returned by
// Open is still in m_preparing and is missing from the count until its message has been handled.
uint32_t MultiWBContainer::GetCount()
{
    uint32_t count = 0;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        for (const auto& entry : m_boards)
            if (entry.second->IsOpened())
                ++count;
    }
    WBLog("MultiWBContainer::GetCount :%d.\n", static_cast<int>(count));
    return count;
}

void MultiWBContainer::CloseAll()
{
    WBLog("MultiWBContainer::CloseAll.\n");
    // Queue order decides what is closed: a board opened before this call is entered first and
    // closes with the rest, while one opened after it is still in m_preparing at that point and
    // survives.
    Post(WB_OP_CLOSE_ALL, 0, nullptr);
}

void MultiWBContainer::Close(uint32_t id)
{
    WBLog("MultiWBContainer::Close %u.\n", id);
    Post(WB_OP_CLOSE, id, nullptr);
}

void MultiWBContainer::UploadDocument(uint32_t id, bool saveInServer)
{
    WBLog("MultiWBContainer::UploadDocument %u,isSaveInServer %d.\n", id, saveInServer);
    OperatePayload* payload = NewPayload();
    if (!payload)
        return;
    // OnMsg turns this back into a flag by testing for a value other than 0.
    payload->value = saveInServer ? 1 : 0;
    Post(WB_OP_UPLOAD, id, payload);
}

namespace {

// Runs fill only on a payload that could be allocated. A null return makes the setters below skip
// the Post, so the operation is dropped when memory runs out.
template <typename Fill>
OperatePayload* MakePayload(Fill fill)
{
    OperatePayload* payload = NewPayload();
    if (payload)
        fill(*payload);
    return payload;
}

} // namespace

void MultiWBContainer::SetBkColorIndex(uint32_t id, int32_t index)
{
    WBLog("MultiWBContainer::SetBkColorIndex %u,nBkColor %d.\n", id, index);
    if (OperatePayload* p = MakePayload([&](OperatePayload& x) { x.value = index; }))
        Post(WB_OP_BK_COLOR, id, p);
}

void MultiWBContainer::SetCurPage(uint32_t id, int32_t page)
{
    WBLog("MultiWBContainer::SetCurPage %u,nPage %d.\n", id, page);
    if (OperatePayload* p = MakePayload([&](OperatePayload& x) { x.value = page; }))
        Post(WB_OP_CUR_PAGE, id, p);
}

void MultiWBContainer::SetCurZoom(uint32_t id, int32_t zoom)
{
    WBLog("MultiWBContainer::SetCurZoom %u,nZoom %d.\n", id, zoom);
    if (OperatePayload* p = MakePayload([&](OperatePayload& x) { x.value = zoom; }))
        Post(WB_OP_ZOOM, id, p);
}

void MultiWBContainer::SetRotateAngle(uint32_t id, int32_t direction)
{
    WBLog("MultiWBContainer::SetRotateAngle %u,emAgl %d.\n", id, direction);
    if (OperatePayload* p = MakePayload([&](OperatePayload& x) { x.value = direction; }))
        Post(WB_OP_ROTATE, id, p);
}

void MultiWBContainer::SetScroll(uint32_t id, const WBPoint& point)
{
    if (OperatePayload* p = MakePayload([&](OperatePayload& x) { x.point = point; }))
        Post(WB_OP_SCROLL, id, p);
}

void MultiWBContainer::SetActive(uint32_t id, bool active)
{
    WBLog("MultiWBContainer::SetActive %u,bActive %d.\n", id, active);
    if (OperatePayload* p = MakePayload([&](OperatePayload& x) { x.value = active ? 1 : 0; }))
        Post(WB_OP_ACTIVE, id, p);
}

void MultiWBContainer::SetIndicator(uint32_t id, const WBPoint& point)
{
    if (OperatePayload* p = MakePayload([&](OperatePayload& x) { x.point = point; }))
        Post(WB_OP_INDICATOR, id, p);
}

// Takes obj over from the first line on, whatever happens later: it is freed here when there is no
// payload, otherwise the payload owns it until a board takes it in OnMsg.
void MultiWBContainer::AddObject(uint32_t id, int32_t page, WBGraphicsObj* obj)
{
    if (!obj)
        return;
    WBLog("MultiWBContainer::AddObject %u,nPage %d,type %d.\n", id, page, obj->m_obj_type);
    OperatePayload* p = NewPayload();
    if (!p)
    {
        DestroyWBGraphicsObj(obj);
        return;
    }
    p->value = page;
    p->obj = obj;
    Post(WB_OP_ADD_OBJECT, id, p);
}

// Takes obj over like AddObject, but no board keeps it: the payload frees it after the worker's
// OnLocalModifyObject, so a board may use it only during that call.
void MultiWBContainer::ModifyObject(uint32_t id, int32_t page, WBGraphicsObj* obj)
{
    if (!obj)
        return;
    WBLog("MultiWBContainer::ModifyObject %u,nPage %d,type %d.\n", id, page, obj->m_obj_type);
    OperatePayload* p = NewPayload();
    if (!p)
    {
        DestroyWBGraphicsObj(obj);
        return;
    }
    p->value = page;
    p->obj = obj;
    Post(WB_OP_MODIFY_OBJECT, id, p);
}

void MultiWBContainer::DelObject(uint32_t id, int32_t page, uint32_t objId)
{
    WBLog("MultiWBContainer::DelObject %u,nPage %d,dwObjID %d.\n", id, page, static_cast<int>(objId));
    if (OperatePayload* p = MakePayload([&](OperatePayload& x) {
            x.value = page;
            x.object_id = objId;
        }))
        Post(WB_OP_DEL_OBJECT, id, p);
}

// --- opening -----------------------------------------------------------------------------------

bool MultiWBContainer::HasSameDocument(const GUID& file)
{
    // Looks in both maps, since a document whose open is still queued counts as open too.
    // Comparing the copies in m_doc_ids lets the caller's thread do this without reading the
    // documents of boards the worker may be changing.
    WBASELIB::WAutoLock guard(&m_lock);
    for (const auto& entry : m_doc_ids)
        if (entry.second == file)
            return true;
    for (const auto& entry : m_preparing)
        if (entry.second == file)
            return true;
    return false;
}

WBContainer* MultiWBContainer::MakeDocumentBoard(const char* operation)
{
    // The listener is set by Create, so opening a document before that ends here.
    if (!m_notify)
    {
        WBLog("%s Fail, NULL == m_notify.\n", operation);
        return nullptr;
    }
    // Create starts every mode except local use with access 0, which has no bit set, so opens are
    // refused there until SetAccessMode grants WB_ACCESS_DOC.
    if (!(m_access_mode.load(std::memory_order_acquire) & WB_ACCESS_DOC))
    {
        WBLog("%s Fail, !(m_access_mode & WB_ACCESS_DOC ).\n", operation);
        return nullptr;
    }
    // Made with id 0, because a local board is not asked for under a given id. FinishOpen reads
    // the id after the open step and refuses the board if it is 0 then.
    WBContainer* board = MakeBoard(0);
    if (!board)
        WBLog("%s Fail, NULL == pWBContainer.\n", operation);
    return board;
}

uint32_t MultiWBContainer::Open(const WFILELISTITEM* item)
{
    WBLog("MultiWBContainer::Open 1.\n");
    if (!item)
        return 0;
    // Tested before a board is made, so a repeated open costs nothing and leaves the first board
    // alone.
    if (HasSameDocument(item->guidFile))
    {
        WBLog("MultiWBContainer::Open Fail, IsHaveSameWB.\n");
        return 0;
    }
    WBContainer* board = MakeDocumentBoard("MultiWBContainer::Open");
    if (!board)
        return 0;
    if (!board->OnLocalOpenWithRemoteFile(item))
    {
        // The board is in no map yet, so it has to be deleted here or it would be lost.
        DeleteBoard(board);
        return 0;
    }
    return FinishOpen(board, "MultiWBContainer::Open Success :%u.\n");
}

// Picks the board operation by the kind of file and answers the new board's id, or 0 on failure.
// The file tests run in a fixed order, and the first that fits decides.
uint32_t MultiWBContainer::Open2(const char* path, const int32_t* pictureSize, uint32_t pictureLength)
{
    if (!path)
    {
        WBLog("MultiWBContainer::Open2 Fail, szFilePath == NULL.\n");
        return 0;
    }
    WBContainer* board = MakeDocumentBoard("MultiWBContainer::Open2");
    if (!board)
        return 0;
    bool opened = false;
    std::string folder, name, ext;
    if (GetFilePathInfo(path, &folder, &name, &ext))
    {
        const std::string fileName = name + "." + ext;
        // A picture needs its measures as well: one with size {800, 600} and length 5000 opens as
        // a picture, the same path with length 0 goes on to the tests below.
        if (IsPictureFile(path) && pictureSize && pictureSize[0] != 0 && pictureSize[1] != 0 && pictureLength != 0)
            opened = board->OnLocalOpenWithPicture(fileName.c_str(), path, pictureSize[0], pictureSize[1],
                                                   pictureLength);
        else if (IsDocFile(path))
            opened = false; // no board operation opens these
        else if (IsConvertFile(path))
            opened = board->OnLocalOpenWithConvert(path);
        else
            opened = board->OnLocalOpenWithName(path);
    }
    else
    {
        // A path that cannot be split into folder, name and extension is still tried, just by its
        // name as given.
        opened = board->OnLocalOpenWithName(path);
    }
    if (!opened)
    {
        DeleteBoard(board);
        return 0;
    }
    return FinishOpen(board, "MultiWBContainer::Open2 Success :%u.\n");
}

// Hands a prepared board to the worker. It is recorded in m_preparing before the message is
// posted, because the worker drops an open whose board it does not find there.
uint32_t MultiWBContainer::FinishOpen(WBContainer* board, const char* successLine)
{
    // Read now: after the Post below the worker may already have entered or deleted the board, so
    // this method must not touch it again.
    const uint32_t id = board->GetID();
    if (id == 0 || !m_dispatcher)
    {
        DeleteBoard(board);
        return 0;
    }
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_preparing.emplace(board, board->GetWBData()->m_document.m_file_guid);
    }
    Post(WB_OP_OPEN, 0, board);
    WBLog(successLine, id);
    return id;
}

// --- the board map -----------------------------------------------------------------------------

WBContainer* MultiWBContainer::MakeBoard(uint32_t id)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // Waiting boards count as well: 6 entered and 2 still being prepared make 8 against
        // kMaxBoards. Without them a quick run of opens could pass the limit before the worker
        // entered any.
        if (m_boards.size() + m_preparing.size() >= kMaxBoards)
        {
            WBLog("MultiWBContainer::AllocWBContainer Fail, %u boards open.\n", static_cast<uint32_t>(kMaxBoards));
            return nullptr;
        }
    }
    auto* board = new (std::nothrow) WBContainer(id);
    if (!board)
        return nullptr;
    // Room boards get the core's modes too: a watcher's board must not announce changes.
    board->SetOpentMode(m_open_type.load(std::memory_order_acquire));
    board->SetAccessMode(m_access_mode.load(std::memory_order_acquire));
    // Null when there is no session processor; the board's Init is called with null then.
    IXMLDocMsgProcessor* processor = m_session ? m_session->GetDocProcessor() : nullptr;
    if (!board->Init(m_framework, processor, m_files, m_notify))
    {
        WBLog("MultiWBContainer::AllocWBContainer Fail,Init.\n");
        DeleteBoard(board);
        return nullptr;
    }
    // Copied under the lock and used after it, so the board is not called while m_lock is held.
    std::string folder;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        folder = m_wb_folder;
    }
    board->SetWBFolder(folder.c_str());
    return board;
}

void MultiWBContainer::DeleteBoard(WBContainer* board)
{
    if (!board)
        return;
    // Release lets the board give up what it holds while it is still whole; the delete follows.
    board->Release();
    delete board;
}

// Answers the board already held under id or makes one. A new board goes straight into m_boards,
// without the wait in m_preparing that local opens have. Null when the limit is reached or Init
// fails.
WBContainer* MultiWBContainer::AllocWBContainer(uint32_t id)
{
    WBLog("MultiWBContainer::AllocWBContainer %u.\n", id);
    if (WBContainer* held = FindWBContainer(id))
        return held;
    WBContainer* board = MakeBoard(id);
    if (!board)
        return nullptr;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_boards.emplace(board->GetID(), board);
        // The document is not known yet; PublishDocIds copies the real identifier after the
        // session message has been handled.
        m_doc_ids[board->GetID()] = GUID{};
    }
    return board;
}

void MultiWBContainer::FreeWBContainer(WBContainer* board)
{
    WBLog("MultiWBContainer::FreeWBContainer %p.\n", static_cast<void*>(board));
    // Goes by the id, so the board is freed through the map; the caller's pointer must not be used
    // afterwards.
    if (board)
        RemoveWBContainer(board->GetID());
}

// The lock covers the lookup only. The pointer holds as long as nobody removes the board, so code
// that goes on using it belongs on the worker, or after the worker has stopped.
WBContainer* MultiWBContainer::FindWBContainer(uint32_t id)
{
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_boards.find(id);
    return it == m_boards.end() ? nullptr : it->second;
}

void MultiWBContainer::RemoveWBContainer(uint32_t id)
{
    WBLog("MultiWBContainer::RemoveWBContainer %u.\n", id);
    WBContainer* board = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_boards.find(id);
        if (it == m_boards.end())
            return;
        board = it->second;
        // Both maps lose the id under one lock, which keeps each id in m_doc_ids matched by a
        // board in m_boards.
        m_boards.erase(it);
        m_doc_ids.erase(id);
    }
    // Outside the lock: a board's release reaches the file manager.
    DeleteBoard(board);
}

void MultiWBContainer::RemoveAllWBContainer()
{
    WBLog("MultiWBContainer::RemoveAllWBContainer.\n");
    std::map<uint32_t, WBContainer*> boards;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // After the swap, lookups find no boards, although the boards themselves are freed only
        // below, outside the lock.
        boards.swap(m_boards);
        m_doc_ids.clear();
    }
    for (auto& entry : boards)
        DeleteBoard(entry.second);
}

// A copy of the ids for loops that call into boards. Walking m_boards itself would mean holding
// the lock during those calls, or an iterator that breaks when a board is removed. With the copy,
// a board that goes midway is skipped by the null test on FindWBContainer.
std::vector<uint32_t> MultiWBContainer::BoardIds()
{
    std::vector<uint32_t> ids;
    WBASELIB::WAutoLock guard(&m_lock);
    ids.reserve(m_boards.size());
    for (const auto& entry : m_boards)
        ids.push_back(entry.first);
    return ids;
}

// Brings the identifiers that HasSameDocument compares up to date with the boards. It runs after
// each session message and each completed open, which can change a board's document.
void MultiWBContainer::PublishDocIds()
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& entry : m_boards)
        m_doc_ids[entry.first] = entry.second->GetWBData()->m_document.m_file_guid;
}

// --- the worker's messages -----------------------------------------------------------------------

void MultiWBContainer::OnSessionMsg(uint32_t sessionId)
{
    if (m_session)
        m_session->OnSessionMsg(sessionId);
    PublishDocIds();
}

// wparam names the operation; lparam is a board id for some operations and a plain value for
// others, such as the mode in WB_OP_ACCESS_MODE. Opens are handled first because their payload is
// a board.
void MultiWBContainer::OnMsg(HandlerMsg* msg)
{
    if (!msg)
        return;
    const uint32_t type = msg->wparam;
    const uint32_t id = msg->lparam;
    if (type == WB_OP_OPEN)
    {
        auto* board = static_cast<WBContainer*>(msg->payload);
        bool entered = false;
        {
            WBASELIB::WAutoLock guard(&m_lock);
            // Only the pointer is compared here. The board is read after the entry was found and
            // removed, when it surely still exists and belongs to this call.
            if (!board || m_preparing.erase(board) == 0)
                return; // not ours, or freed by a teardown
            // emplace leaves an existing entry alone and reports false, so a board already held
            // under this id is not replaced.
            entered = m_boards.emplace(board->GetID(), board).second;
            if (entered)
                m_doc_ids[board->GetID()] = board->GetWBData()->m_document.m_file_guid;
        }
        if (!entered)
        {
            // The room already holds a board of that id: the new one would never be reached.
            WBLog("MultiWBContainer::OnMsg open of %u dropped, the id is taken.\n", board->GetID());
            DeleteBoard(board);
            return;
        }
        // The board is in the map by now, so whatever its open sets off, such as file events, can
        // find it by id.
        board->OnLocalOpen();
        PublishDocIds();
        return;
    }
    // Owns the payload from here on, so each return below frees it. A null payload is fine for the
    // operations that send none.
    std::unique_ptr<OperatePayload> payload(static_cast<OperatePayload*>(msg->payload));
    // This first switch takes the operations that concern all boards or none, and Close, which
    // carries no payload. The rest need both a board and a payload and go on to the second switch.
    switch (type)
    {
    case WB_OP_ACCESS_MODE:
        for (uint32_t boardId : BoardIds())
            if (WBContainer* board = FindWBContainer(boardId))
                board->SetAccessMode(id);
        return;
    case WB_OP_FOLDER:
        if (!payload)
            return;
        for (uint32_t boardId : BoardIds())
            if (WBContainer* board = FindWBContainer(boardId))
                board->SetWBFolder(payload->text.c_str());
        return;
    case WB_OP_CONVERT_TYPE: m_convert_type = id; return;
    case WB_OP_PARENT_GUID:
        if (payload)
            m_file_manager.SetParentGuid(payload->guid);
        return;
    case WB_OP_PAGE_COUNT: m_file_manager.SetDefaultDownloadPageCount(id); return;
    case WB_OP_CLOSE_ALL:
        // Each board hears of its close before the first one is freed.
        for (uint32_t boardId : BoardIds())
            if (WBContainer* board = FindWBContainer(boardId))
                board->OnLocalClose();
        RemoveAllWBContainer();
        return;
    case WB_OP_CLOSE:
        if (WBContainer* board = FindWBContainer(id))
        {
            // The close is announced while the board is still in the map and can be found;
            // removing it then frees it.
            board->OnLocalClose();
            RemoveWBContainer(id);
        }
        return;
    default: break;
    }
    // A board can be gone by the time its message comes up: after Close(5), a queued SetCurPage(5,
    // 2) finds nothing and is dropped, and its payload is freed.
    WBContainer* board = FindWBContainer(id);
    if (!board || !payload)
        return;
    switch (type)
    {
    case WB_OP_UPLOAD: board->OnLocalUploadDocument(payload->value != 0); break;
    case WB_OP_BK_COLOR: board->SetBkColorIndex(payload->value); break;
    case WB_OP_CUR_PAGE: board->SetCurPage(payload->value); break;
    case WB_OP_ZOOM: board->SetCurZoom(payload->value); break;
    case WB_OP_ROTATE: board->SetRotateAngle(payload->value); break;
    case WB_OP_SCROLL: board->SetScroll(payload->point); break;
    case WB_OP_ACTIVE: board->SetActive(payload->value != 0); break;
    case WB_OP_INDICATOR: board->SetIndicator(payload->point); break;
    case WB_OP_ADD_OBJECT:
        board->OnLocalAddObject(payload->value, payload->obj); // the board takes it
        // Without this the payload's destructor would free an object the board now holds.
        payload->obj = nullptr;
        break;
    case WB_OP_MODIFY_OBJECT: board->OnLocalModifyObject(payload->value, payload->obj); break;
    case WB_OP_DEL_OBJECT: board->OnLocalDelObject(payload->value, payload->object_id); break;
    default: break;
    }
}

// --- the session's replies ---------------------------------------------------------------------

void MultiWBContainer::OnLoginRep(uint16_t result)
{
    WBLog("MultiWBContainer::OnLoginRep %u.\n", result);
    // Result 0 alone counts as logged in. The state is set before the listener hears of it.
    if (m_session)
        m_session->GetDocProcessor()->SetLogin(result == 0);
    if (m_notify)
        m_notify->OnLoginRep(result);
    if (m_session)
        m_session->GetDocProcessor()->GetWriter()->WriteGetDocReq();
}

void MultiWBContainer::OnBye()
{
    WBLog("MultiWBContainer::OnBye.\n");
    if (m_notify)
        m_notify->OnLogout(1);
}

// The listener is told first, then the boards are freed. Boards still in m_preparing are not
// touched and enter later.
void MultiWBContainer::OnClearDoc()
{
    WBLog("MultiWBContainer::OnClearDoc.\n");
    if (m_notify)
        m_notify->OnCloseAllWB();
    RemoveAllWBContainer();
}

void MultiWBContainer::OnGetDocRep()
{
    WBLog("MultiWBContainer::OnGetDocRep.\n");
    // The selection is set up before the listener learns that the documents are there.
    if (m_session)
        m_session->GetDocProcessor()->InitSel(0);
    if (m_notify)
        m_notify->OnGetDocRep();
}

// First step of joining a room: the login request goes out here, its answer arrives in OnLoginRep,
// which asks for the documents, and OnGetDocRep ends the sequence.
void MultiWBContainer::OnSessionCreated()
{
    WBLog("MultiWBContainer::OnSessionCreated.\n");
    if (m_session)
        m_session->GetDocProcessor()->GetWriter()->WriteLoginReq(m_user_id, m_second_login, m_room_id);
}

void MultiWBContainer::OnSessionCreateFailed()
{
    WBLog("MultiWBContainer::OnSessionCreateFailed.\n");
    if (m_notify)
        m_notify->OnConnectFail();
}

void MultiWBContainer::OnSessionClosed()
{
    WBLog("MultiWBContainer::OnSessionClosed.\n");
    // A closed session reaches the listener as the same OnLogout(1) as a goodbye, so it cannot
    // tell the two apart.
    if (m_notify)
        m_notify->OnLogout(1);
}

// --- file events -------------------------------------------------------------------------------

void MultiWBContainer::OnGetSubFile(uint32_t boardId, const GUID& file, uint32_t index, const char* subFilePath)
{
    // A transfer can outlast its board. File events for an id no longer in the map are dropped,
    // here and in the handlers below.
    if (WBContainer* board = FindWBContainer(boardId))
        board->OnGetSubFile(file, index, subFilePath);
}

void MultiWBContainer::OnFileError(uint32_t boardId, const GUID& file, bool sending, uint32_t error)
{
    if (WBContainer* board = FindWBContainer(boardId))
        board->OnFileError(file, sending, error);
}

void MultiWBContainer::OnFileFinished(uint32_t boardId, const GUID& file, bool sending)
{
    if (WBContainer* board = FindWBContainer(boardId))
        board->OnFileFinished(file, sending);
}

void MultiWBContainer::OnFileProgress(uint32_t boardId, const GUID& file, bool sending, uint32_t total,
                                      uint32_t done)
{
    if (WBContainer* board = FindWBContainer(boardId))
        board->OnFileProgress(file, sending, total, done);
}

// Tells the room where a board's file can be fetched. True means that board and session processor
// were there and the details were passed on; OnFileAdded's own answer is not returned.
bool MultiWBContainer::OnFileSrvInfo(uint32_t boardId, const GUID& file, uint32_t checkCode, uint16_t appId,
                                     const char* address)
{
    if (!FindWBContainer(boardId) || !m_session)
        return false;
    m_session->GetDocProcessor()->OnFileAdded(boardId, file, checkCode, appId, address);
    return true;
}

} // namespace multiwhiteboard
