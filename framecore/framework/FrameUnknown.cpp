#include "framework/FrameUnknown.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace FRAMEWORKSDK {

std::atomic<int32_t> FrameObjectCount{0};

namespace {
// Objects enrolled for the framework's exit. An object leaves under the lock before it is
// deleted, and the exit takes its references under the same lock, so it never reaches one
// being deleted. Never destroyed: a component held by a global may go after static destruction.
std::mutex& ExitListLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::vector<CFrameUnknown*>& ExitList()
{
    static std::vector<CFrameUnknown*>* list = new std::vector<CFrameUnknown*>;
    return *list;
}
} // namespace

CFrameUnknown::CFrameUnknown(const char*, IUnknown* outer, IUnknown* framework)
    : m_self(this), m_pOwner(outer ? outer : &m_self), m_pFramework(framework)
{
    FrameObjectCount.fetch_add(1, std::memory_order_relaxed);
}

CFrameUnknown::~CFrameUnknown()
{
    LeaveFrameExit();
    FrameObjectCount.fetch_sub(1, std::memory_order_acq_rel);
}

void CFrameUnknown::JoinFrameExit()
{
    if (m_pOwner != &m_self || m_bExitEnrolled.exchange(true))
        return;
    std::lock_guard<std::mutex> guard(ExitListLock());
    ExitList().push_back(this);
}

void CFrameUnknown::LeaveFrameExit()
{
    if (!m_bExitEnrolled.exchange(false))
        return;
    std::lock_guard<std::mutex> guard(ExitListLock());
    auto& list = ExitList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool CFrameUnknown::TryAddRef()
{
    uint32_t count = m_nRef.load(std::memory_order_acquire);
    while (count != 0)
        if (m_nRef.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    return false;
}

void CFrameUnknown::RunFrameExit(IUnknown* framework)
{
    if (!framework)
        return;
    std::vector<CFrameUnknown*> live;
    {
        std::lock_guard<std::mutex> guard(ExitListLock());
        for (CFrameUnknown* object : ExitList())
            if (object->m_pFramework == framework && object->TryAddRef())
                live.push_back(object);
    }
    // Outside the lock: stopping joins threads, and objects come and go meanwhile.
    for (auto it = live.rbegin(); it != live.rend(); ++it)
    {
        (*it)->OnFrameExit();
        (*it)->NonDelegatingRelease();
    }
}

HRESULT CFrameUnknown::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown)
        return GetInterface(static_cast<IUnknown*>(&m_self), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t CFrameUnknown::NonDelegatingAddRef()
{
    return std::max(m_nRef.fetch_add(1, std::memory_order_acq_rel) + 1, 1u);
}

uint32_t CFrameUnknown::NonDelegatingRelease()
{
    const uint32_t count = DropRef();
    if (count != 0)
        return std::max(count, 1u);
    // Off the exit list before anything is destroyed: at 0 the exit no longer takes it.
    LeaveFrameExit();
    // Anything during destruction that takes and drops a reference must not delete us twice.
    m_nRef.store(1, std::memory_order_relaxed);
    delete this;
    return 0;
}

} // namespace FRAMEWORKSDK
