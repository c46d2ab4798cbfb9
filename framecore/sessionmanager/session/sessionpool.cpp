/*
 * Lends out session objects from a first-in, first-out free list that grows by 100 at a time.
 * m_blocks owns the objects and m_free only points into them.
 */
#include "sessionmanager/session/sessionpool.h"

#include "sessionmanager/session/wsession.h"

#include <new>

CSessionPool::CSessionPool() = default;

CSessionPool::~CSessionPool() { Clear(); }

CWSession* CSessionPool::Alloc()
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_free.empty())
    {
        std::unique_ptr<CWSession[]> block(new (std::nothrow) CWSession[kBlock]);
        if (!block)
            return nullptr;
        for (uint32_t i = 0; i < kBlock; ++i)
            m_free.push_back(&block[i]);
        // Moving the unique_ptr does not move the array, so the pointers just listed stay valid.
        m_blocks.push_back(std::move(block));
    }
    CWSession* session = m_free.front();
    m_free.pop_front();
    return session;
}

void CSessionPool::Free(CWSession* pSession)
{
    if (!pSession)
        return;
    WBASELIB::WAutoLock guard(&m_lock);
    m_free.push_back(pSession);
}

void CSessionPool::Clear()
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_free.clear();
    m_blocks.clear();
}
