// The component's pool of session objects: made a block at a time and reused, destroyed only
// when the component stops.
#pragma once

#include "wbase/WLock.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CWSession;

class CSessionPool
{
public:
    static constexpr uint32_t kBlock = 100;

    CSessionPool();
    virtual ~CSessionPool();
    CSessionPool(const CSessionPool&) = delete;
    CSessionPool& operator=(const CSessionPool&) = delete;

    // A session in the state of a new object; null when the pool cannot grow.
    CWSession* Alloc();
    // The session must be reset already.
    void Free(CWSession* pSession);
    // Destroys every session; all of them must be back.
    void Clear();

private:
    WBASELIB::WLock m_lock;
    std::vector<std::unique_ptr<CWSession[]>> m_blocks;
    std::deque<CWSession*> m_free;
};
