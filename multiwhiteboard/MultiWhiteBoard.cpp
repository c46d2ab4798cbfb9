/*
 * Checks and logs each request from the program and passes it to the core, mostly through Forward.
 * Initialize has to come first, since it takes the managers and makes the core; Create then starts
 * the core's work for a room or for local use. S_OK from a forwarded operation means that the core
 * was given the call, not that a board has already changed, because the core works from a queue.
 * After OnFrameExit the core is gone, and operations that need it are refused.
 */
#include "multiwhiteboard/MultiWhiteBoard.h"

#include "frameclient/FrameSdk.h"
#include "multiwhiteboard/WBLog.h"

#include <iterator>
#include <new>
#include <string>

namespace multiwhiteboard {

namespace {

// Positive, so FAILED(kRefused) is false; a caller has to compare with S_OK to notice a refusal.
constexpr HRESULT kRefused = 1;

// Forwards to the core, or refuses with the operation's failure line when there is none.
template <typename Call>
HRESULT Forward(IMultiWBCore* core, const char* failLine, Call call)
{
    if (!core)
    {
        // A null failLine refuses without a line of its own, for operations that have already
        // logged the call on entry.
        if (failLine)
            WBLog("%s", failLine);
        return kRefused;
    }
    call(core);
    return S_OK;
}

} // namespace

// The result is reported twice: through hr and by a null return. Without hr nothing is created,
// since the caller could not learn why a creation failed.
FRAMEWORKSDK::INonDelegatingUnknown* IMultiWhiteBoardImp::CreateInstance(IUnknown* outer, IUnknown* framework,
                                                                         HRESULT* hr)
{
    WBLog("IMultiWhiteBoardImp::CreateInstance.\n");
    if (!hr)
        return nullptr;
    IMultiWhiteBoardImp* object = nullptr;
    if (!framework)
        *hr = E_FAIL;
    else if (!(object = new (std::nothrow) IMultiWhiteBoardImp(outer, framework)))
        *hr = E_OUTOFMEMORY;
    else
        *hr = S_OK;
    WBLog("IMultiWhiteBoardImp::CreateInstance :%p.\n", static_cast<void*>(object));
    return object ? static_cast<FRAMEWORKSDK::CFrameUnknown*>(object) : nullptr;
}

IMultiWhiteBoardImp::IMultiWhiteBoardImp(IUnknown* outer, IUnknown* framework)
    : CFrameUnknown("MultiWhiteBoard", outer, framework), m_framework(framework)
{
    JoinFrameExit();
}

void IMultiWhiteBoardImp::OnFrameExit()
{
    WBLog("IMultiWhiteBoardImp::OnFrameExit .\n");
    // Set before the core goes, and never cleared: it is what stops a later Initialize from making
    // a new core.
    m_exited = true;
    DestroyCore();
}

void IMultiWhiteBoardImp::DestroyCore()
{
    IMultiWBCore* core = m_core;
    // Cleared before the teardown runs, so a call that comes back in from the core's own Destroy
    // finds no core and is refused instead of reaching one that is half gone.
    m_core = nullptr;
    if (!core)
        return;
    // The factory pointer tells whose core this is. Only one made by CreateMultiWBCore is deleted
    // here.
    if (m_core_factory == &CreateMultiWBCore)
        DestroyMultiWBCore(core);
    else
        core->Destroy(); // a test's core stays the test's
}

IMultiWhiteBoardImp::~IMultiWhiteBoardImp()
{
    // The core first: its teardown still stops transfers at the file manager and closes the
    // session, so both must outlive it.
    DestroyCore();
    if (m_session_manager)
        m_session_manager->Release();
    if (m_file_manager)
        m_file_manager->Release();
}

HRESULT IMultiWhiteBoardImp::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // Answers for the whiteboard interface and leaves the rest to the base class. QueryInterface
    // itself goes to GetOwner(), so an outer object, when there is one, is asked first.
    if (iid == IID_IWMultiWhiteBoard)
        return GetInterface(static_cast<IWMultiWhiteBoard*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// May be called more than once. A null argument keeps the manager held from an earlier call, so
// the two can also arrive separately: the first call then answers kRefused because the core's Init
// wants both, the core stays, and the next call runs Init on it again.
HRESULT IMultiWhiteBoardImp::Initialize(IUnknown* sessionManager, IUnknown* fileManager)
{
    WBLog("IMultiWhiteBoardImp::Initialize :%p.\n", static_cast<void*>(sessionManager));
    if (sessionManager)
    {
        ISessionManager2* found = nullptr;
        const HRESULT hr = sessionManager->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&found));
        if (FAILED(hr))
            return hr;
        // The old manager is released after the new reference is in hand, so passing the same
        // manager again does not drop its last reference in between.
        if (m_session_manager)
            m_session_manager->Release();
        m_session_manager = found;
    }
    if (fileManager)
    {
        IFileManager* found = nullptr;
        const HRESULT hr = fileManager->QueryInterface(IID_IFileManager, reinterpret_cast<void**>(&found));
        // A file manager that fails here leaves the session manager from the step above already
        // replaced.
        if (FAILED(hr))
            return hr;
        if (m_file_manager)
            m_file_manager->Release();
        m_file_manager = found;
    }
    // After the framework's exit a new core would take services from a framework that is gone.
    if (!m_core && m_exited)
        return kRefused;
    if (!m_core)
    {
        m_core = m_core_factory ? m_core_factory() : nullptr;
        WBLog("IMultiWhiteBoardImp::Initialize Create m_pMultiWBCore :%p.\n", static_cast<void*>(m_core));
        if (!m_core)
            return kRefused;
    }
    // Runs on each Initialize, also for a core that existed before, so that the core gets the
    // managers now held.
    if (!m_core->Init(m_framework, FrameGetModuleWLog(), m_session_manager, m_file_manager))
        return kRefused;
    WBLog("IMultiWhiteBoardImp::Initialize Create m_pMultiWBCore Init OK.\n");
    return S_OK;
}

HRESULT IMultiWhiteBoardImp::Create(int32_t openType, const GUID& roomId, uint32_t userId, uint32_t secondLogin,
                                    uint16_t appId, const char* serverAddr, const char* tempFolder,
                                    IMultiWhiteBoardNotify* notify)
{
    WBLog("IMultiWhiteBoardImp::Create .\n");
    // Without a core there was no successful Initialize. The server address, user id and listener
    // are checked by the core's own Create.
    if (!m_core || !tempFolder || !*tempFolder)
    {
        WBLog("IMultiWhiteBoardImp::Create m_pMultiWBCore == NULL || szWBTempFolder == NULL .\n");
        return kRefused;
    }
    if (!m_core->Create(openType, roomId, userId, secondLogin, appId, serverAddr, notify))
    {
        WBLog("IMultiWhiteBoardImp::Create m_pMultiWBCore->Create Fail.\n");
        return kRefused;
    }
    // The folder follows Create because SetWBFolder also queues a message for the boards, and the
    // dispatcher that takes it exists only once the core's Create has run.
    WBLog("IMultiWhiteBoardImp::Create m_pMultiWBCore->SetWBFolder %s.\n", tempFolder);
    m_core->SetWBFolder(tempFolder);
    return S_OK;
}

// Ends the core's work but keeps the core object, so Create can be called again without another
// Initialize. Answers S_OK even with no core; DestroyCore is the one that gives the object up.
HRESULT IMultiWhiteBoardImp::Destroy()
{
    WBLog("IMultiWhiteBoardImp::Destroy .\n");
    if (m_core)
        m_core->Destroy();
    return S_OK;
}

HRESULT IMultiWhiteBoardImp::SetAccessMode(uint32_t mode)
{
    WBLog("IMultiWhiteBoardImp::SetAccessMode :%u.\n", mode);
    return Forward(m_core, nullptr, [&](IMultiWBCore* core) { core->SetAccessMode(mode); });
}

HRESULT IMultiWhiteBoardImp::SetParentGuid(const GUID& parent)
{
    WBLog("IMultiWhiteBoardImp::SetParentGuid.\n");
    return Forward(m_core, nullptr, [&](IMultiWBCore* core) { core->SetParentGuid(parent); });
}

const char* IMultiWhiteBoardImp::GetFileFilter(uint32_t flags)
{
    WBLog("IMultiWhiteBoardImp::GetFileFilter.\n");
    // The text belongs to the core and changes with the next call, so it must be copied to be
    // kept. Null without a core.
    return m_core ? m_core->GetSurpportFilter(flags) : nullptr;
}

HRESULT IMultiWhiteBoardImp::SetWBFolder(const char* folder)
{
    if (!m_core || !folder || !*folder)
    {
        WBLog("IMultiWhiteBoardImp::SetWBFolder Fail.\n");
        return kRefused;
    }
    WBLog("IMultiWhiteBoardImp::SetWBFolder :%s.\n", folder);
    m_core->SetWBFolder(folder);
    return S_OK;
}

HRESULT IMultiWhiteBoardImp::SetDefaultConvertDocOutType(uint32_t type)
{
    // Logged here only with a core; without one Forward writes the failure line, so a call leaves
    // one line of this class either way.
    if (m_core)
        WBLog("IMultiWhiteBoardImp::SetDefaultConvertDocOutType :%d.\n", static_cast<int>(type));
    return Forward(m_core, "IMultiWhiteBoardImp::SetDefaultConvertDocOutType Fail.\n",
                   [&](IMultiWBCore* core) { core->SetConvertDocOutType(type); });
}

HRESULT IMultiWhiteBoardImp::SetDefaultDownloadPageCount(uint32_t count)
{
    if (m_core)
        WBLog("IMultiWhiteBoardImp::SetDefaultDownloadPageCount :%d.\n", static_cast<int>(count));
    return Forward(m_core, "IMultiWhiteBoardImp::SetDefaultDownloadPageCount Fail.\n",
                   [&](IMultiWBCore* core) { core->SetDefaultDownloadPageCount(count); });
}

uint32_t IMultiWhiteBoardImp::GetCount()
{
    // No core holds no boards: a count of 1 would announce a board that does not exist.
    const uint32_t count = m_core ? m_core->GetCount() : 0;
    WBLog("IMultiWhiteBoardImp::GetCount :%u.\n", count);
    return count;
}

HRESULT IMultiWhiteBoardImp::Clear()
{
    WBLog("IMultiWhiteBoardImp::Clear.\n");
    // Clear closes the boards themselves, not just what is drawn on them.
    return Forward(m_core, nullptr, [](IMultiWBCore* core) { core->CloseAll(); });
}

HRESULT IMultiWhiteBoardImp::Close(uint32_t id)
{
    if (m_core)
        WBLog("IMultiWhiteBoardImp::Close %u.\n", id);
    return Forward(m_core, "IMultiWhiteBoardImp::Close m_pMultiWBCore == NULL.\n",
                   [&](IMultiWBCore* core) { core->Close(id); });
}

// The numbering differs from the core's: Open1 takes a path and calls the core's Open2, while
// Open2 takes a file list item and calls the core's Open. pictureSize points to two numbers, width
// then height, and may be null for other files.
uint32_t IMultiWhiteBoardImp::Open1(const char* path, const int32_t* pictureSize, uint32_t pictureLength)
{
    // 0 on every failure: 1 is a valid board id.
    if (!m_core || !path || !*path)
    {
        WBLog("IMultiWhiteBoardImp::Open1 Fail.\n");
        return 0;
    }
    WBLog("IMultiWhiteBoardImp::Open1 %s.\n", path);
    return m_core->Open2(path, pictureSize, pictureLength);
}

uint32_t IMultiWhiteBoardImp::Open2(const WFILELISTITEM* item)
{
    if (!m_core || !item)
    {
        WBLog("IMultiWhiteBoardImp::Open2 Fail.\n");
        return 0;
    }
    std::string name;
    // The scan stops at the end of the array, so a name that fills it without an end mark is not
    // read past. Characters from 0x80 up become '?': "é1.pdf" is logged as "?1.pdf". Only the log
    // uses this text; the core gets the item itself.
    for (const wchar_t* c = item->szFileName; c < item->szFileName + std::size(item->szFileName) && *c; ++c)
        name.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    WBLog("IMultiWhiteBoardImp::Open2 :%s.\n", name.c_str());
    return m_core->Open(item);
}

HRESULT IMultiWhiteBoardImp::UploadDocument(uint32_t id, bool saveInServer)
{
    if (m_core)
        WBLog("IMultiWhiteBoardImp::UploadDocument :%u , %d.\n", id, saveInServer);
    return Forward(m_core, "IMultiWhiteBoardImp::UploadDocument Fail.\n",
                   [&](IMultiWBCore* core) { core->UploadDocument(id, saveInServer); });
}

HRESULT IMultiWhiteBoardImp::SetBkColorIndex(uint32_t id, int32_t index)
{
    if (m_core)
        WBLog("IMultiWhiteBoardImp::SetBkColorIndex :%u , %d.\n", id, index);
    return Forward(m_core, "IMultiWhiteBoardImp::SetBkColorIndex Fail.\n",
                   [&](IMultiWBCore* core) { core->SetBkColorIndex(id, index); });
}

HRESULT IMultiWhiteBoardImp::SetCurPage(uint32_t id, int32_t page)
{
    if (m_core)
        WBLog("IMultiWhiteBoardImp::SetCurPage :%u , %d.\n", id, page);
    return Forward(m_core, "IMultiWhiteBoardImp::SetCurPage Fail.\n",
                   [&](IMultiWBCore* core) { core->SetCurPage(id, page); });
}

HRESULT IMultiWhiteBoardImp::SetCurZoom(uint32_t id, int32_t zoom)
{
    if (m_core)
        WBLog("IMultiWhiteBoardImp::SetCurZoom :%u , %d.\n", id, zoom);
    return Forward(m_core, "IMultiWhiteBoardImp::SetCurZoom Fail.\n",
                   [&](IMultiWBCore* core) { core->SetCurZoom(id, zoom); });
}

HRESULT IMultiWhiteBoardImp::SetRotateAngle(uint32_t id, int32_t direction)
{
    if (m_core)
        WBLog("IMultiWhiteBoardImp::SetRotateAngle :%u , %d.\n", id, direction);
    return Forward(m_core, "IMultiWhiteBoardImp::SetRotateAngle Fail.\n",
                   [&](IMultiWBCore* core) { core->SetRotateAngle(id, direction); });
}

HRESULT IMultiWhiteBoardImp::SetScroll(uint32_t id, const WBPoint& point)
{
    if (m_core)
        WBLog("IMultiWhiteBoardImp::SetScroll :%u ,{%d,%d}.\n", id, point.x, point.y);
    return Forward(m_core, "IMultiWhiteBoardImp::SetScroll Fail.\n",
                   [&](IMultiWBCore* core) { core->SetScroll(id, point); });
}

HRESULT IMultiWhiteBoardImp::SetActive(uint32_t id, bool active)
{
    if (m_core)
        WBLog("IMultiWhiteBoardImp::SetActive :%u ,%d.\n", id, active);
    return Forward(m_core, "IMultiWhiteBoardImp::SetActive Fail.\n",
                   [&](IMultiWBCore* core) { core->SetActive(id, active); });
}

HRESULT IMultiWhiteBoardImp::SetIndicator(uint32_t id, const WBPoint& point)
{
    // A refusal is logged here, a forwarded point is not.
    return Forward(m_core, "IMultiWhiteBoardImp::SetIndicator Fail.\n",
                   [&](IMultiWBCore* core) { core->SetIndicator(id, point); });
}

// On a refusal obj stays with the caller. Once it is forwarded, MultiWBContainer owns it and the
// caller must not use or free it. Page 0 is accepted; negative pages are not.
HRESULT IMultiWhiteBoardImp::AddObject(uint32_t id, int32_t page, WBGraphicsObj* obj)
{
    if (!m_core || !obj || page < 0)
    {
        WBLog("IMultiWhiteBoardImp::AddObject Fail.\n");
        return kRefused;
    }
    // Logged before the call, because obj may already be freed by the time AddObject returns.
    WBLog("IMultiWhiteBoardImp::AddObject %u,{page:%d ,id:%u ,type:%d}.\n", id, page, obj->m_id, obj->m_obj_type);
    m_core->AddObject(id, page, obj);
    return S_OK;
}

// The same hand-over as AddObject: a forwarded obj belongs to the core, which frees it after the
// change has been applied.
HRESULT IMultiWhiteBoardImp::ModifyObject(uint32_t id, int32_t page, WBGraphicsObj* obj)
{
    if (!m_core || !obj || page < 0)
    {
        WBLog("IMultiWhiteBoardImp::ModifyObject Fail.\n");
        return kRefused;
    }
    WBLog("IMultiWhiteBoardImp::ModifyObject %u,{page:%d ,id:%u ,type:%d}.\n", id, page, obj->m_id, obj->m_obj_type);
    m_core->ModifyObject(id, page, obj);
    return S_OK;
}

HRESULT IMultiWhiteBoardImp::DelObject(uint32_t id, int32_t page, uint32_t objId)
{
    // Object id 0 is refused here, so it never reaches a board as something to delete.
    if (!m_core || objId == 0 || page < 0)
    {
        WBLog("IMultiWhiteBoardImp::DelObject Fail.\n");
        return kRefused;
    }
    WBLog("IMultiWhiteBoardImp::DelObject %u,{page:%d ,id:%u }.\n", id, page, objId);
    m_core->DelObject(id, page, objId);
    return S_OK;
}

} // namespace multiwhiteboard
