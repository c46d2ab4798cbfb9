/*
 * Postpones notifications raised during a worker's read pass and calls them when the pass ends. A
 * thread-local pointer names the current pass, so WNET_DeferToPassEnd finds it without being
 * handed one. Entries wait in order of arrival, and a dropped one stays in the list with its
 * callback cleared.
 */
#include "wnetwork/proxy/readpass.h"

#include "wnetwork/wnetlog.h"

#include <algorithm>

namespace WNET_NETWORK {

namespace {
thread_local CReadPass* t_pass = nullptr;
} // namespace

CReadPass::CReadPass() : m_previous(t_pass) { t_pass = this; }

CReadPass::~CReadPass()
{
    // Runs while t_pass still points here, so that a target going away during delivery can drop
    // its other entries. After an explicit Deliver the list is already empty.
    Deliver();
    t_pass = m_previous;
}

CReadPass* CReadPass::Current() { return t_pass && t_pass->m_open ? t_pass : nullptr; }

bool CReadPass::Holds(uint64_t p2) const
{
    // A cleared callback marks a dropped entry, which no longer waits.
    return std::any_of(m_deferred.begin(), m_deferred.end(),
                       [&](const Deferred& d) { return d.p2 == p2 && d.notify.pfnNotify; });
}

bool CReadPass::Holds(const WBASE_NOTIFY& notify, uint64_t p2) const
{
    // The three target fields and p2 must agree; p1 is not compared.
    return std::any_of(m_deferred.begin(), m_deferred.end(), [&](const Deferred& d) {
        return d.p2 == p2 && d.notify.pfnNotify == notify.pfnNotify && d.notify.nMsgID == notify.nMsgID &&
               d.notify.pUserData == notify.pUserData;
    });
}

void CReadPass::Add(const WBASE_NOTIFY& notify, void* p1, uint64_t p2) { m_deferred.push_back({notify, p1, p2}); }

uint32_t CReadPass::Drop(const void* user)
{
    uint32_t dropped = 0;
    // Marked rather than erased: Deliver may be walking the list further up this thread's stack.
    for (Deferred& d : m_deferred)
        if (d.notify.pfnNotify && d.notify.pUserData == user)
        {
            d.notify.pfnNotify = nullptr;
            ++dropped;
        }
    return dropped + (m_previous ? m_previous->Drop(user) : 0);
}

void CReadPass::Deliver()
{
    m_open = false;
    // By index: a target called here may drop later deliveries (never add: the pass is closed).
    for (size_t i = 0; i < m_deferred.size(); ++i)
    {
        const Deferred d = m_deferred[i];
        if (!d.notify.pfnNotify)
            continue;
        if (!d.notify.pfnNotify(d.notify.nMsgID, d.p1, d.p2, WNET_NOTIFY_PASS_END, d.notify.pUserData))
            WNET_LOG("Deferred notify refused,sock = %u.\n", static_cast<uint32_t>(d.p2));
    }
    m_deferred.clear();
}

} // namespace WNET_NETWORK

bool WNET_DeferToPassEnd(const WBASE_NOTIFY& notify, void* p1, uint64_t p2, bool* queued)
{
    if (queued)
        *queued = false;
    WNET_NETWORK::CReadPass* pass = WNET_NETWORK::CReadPass::Current();
    if (!pass || notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || !notify.pfnNotify)
        return false;
    // A repeat keeps the first p1 and still returns true: the waiting delivery serves both calls.
    if (!pass->Holds(notify, p2))
    {
        pass->Add(notify, p1, p2);
        if (queued)
            *queued = true;
    }
    return true;
}

uint32_t WNET_DropDeferred(const void* user) { return WNET_NETWORK::t_pass ? WNET_NETWORK::t_pass->Drop(user) : 0; }
