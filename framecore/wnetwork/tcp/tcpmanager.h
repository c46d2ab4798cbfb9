// The TCP manager over its socket class: socket ids from 256, the table from id to socket, the
// pool that recycles socket objects, and the 30-second sweep for idle sockets. The thread model
// (which worker serves which socket) is left to the concrete class.
#pragma once

#include "wnetwork/globalconfig.h"
#include "wnetwork/itcpmanager.h"
#include "wnetwork/rwlockguard.h"
#include "wbase/WElementAllocator.h"
#include "wbase/WSysUtil.h"
#include "wbase/WTimerManager.h"
#include "wnetwork/wnetdefine.h"
#include "wnetwork/wnetlog.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace WNET_NETWORK {

template <typename TSock>
class CTcpManagerImp : public WBASELIB::ITimer, public ITcpManager
{
public:
    static constexpr uint32_t kSweepIntervalMs = 30000;
    static constexpr uint32_t kPoolGrowth = 100;

    CTcpManagerImp() = default;
    ~CTcpManagerImp() override = default;

    // The sweep: closes sockets that have received nothing for their time-out. Closed sockets
    // stay in the table, with their close event queued, until their owner closes them. The
    // owners hear of it after the table lock is released, so that they may call back in.
    int OnTimer(uint32_t timerId) override
    {
        if (timerId == 0 || timerId != m_nTimerId.load())
            return 0;
        std::vector<std::pair<uint32_t, typename TSock::PendingNotify>> closes;
        {
            WriteGuard guard(m_tableLock);
            const uint32_t end = std::min(m_nNextId - WNET_TCP_ID_BASE, m_nTableSize);
            for (uint32_t i = 0; m_table && i < end; ++i)
            {
                TSock* sock = m_table[i].load();
                if (!sock || !sock->IsTimedOut())
                    continue;
                // A socket whose close already reached its owner has nothing more to say.
                if (!sock->IsClosed())
                    WNET_LOG("sock timeout,sock = %u.\n", sock->GetSockId());
                typename TSock::PendingNotify pending;
                if (sock->PrepareClose(&pending))
                    closes.emplace_back(sock->GetSockId(), pending);
            }
        }
        for (const auto& [sockId, pending] : closes)
            if (!WNET_Notify(sockId, pending.code, &pending.notify))
                WithSock(sockId, false, [](TSock* s) {
                    s->CloseUndelivered();
                    return WNET_OK;
                });
        return 0;
    }

    uint32_t Start(WBASELIB::WMemoryAllocator* memory, uint32_t maxSockets) override
    {
        if (!memory || maxSockets == 0)
            return WNET_ERR_INVALID_ARG;
        {
            WriteGuard guard(m_tableLock);
            m_pMemory = memory;
            m_table.reset(new (std::nothrow) std::atomic<TSock*>[maxSockets]);
            if (!m_table)
                return WNET_ERR_NO_MEMORY;
            for (uint32_t i = 0; i < maxSockets; ++i)
                m_table[i].store(nullptr);
            m_nTableSize = maxSockets;
            m_nActive = 0;
        }
        if (const uint32_t result = CreateWorkThreads())
            return result;
        if (WBASELIB::WTimerManager* timer = CGlobalConfig::GetTimerManager())
            m_nTimerId.store(timer->SetTimer(this, kSweepIntervalMs));
        m_bStarted.store(true);
        return WNET_OK;
    }

    uint32_t Stop() override
    {
        const uint32_t timerId = m_nTimerId.exchange(0);
        if (timerId != 0)
            if (WBASELIB::WTimerManager* timer = CGlobalConfig::GetTimerManager())
                timer->KillTimer(timerId);
        std::vector<TSock*> open;
        {
            WriteGuard guard(m_tableLock);
            for (uint32_t i = 0; m_table && i < m_nTableSize; ++i)
                if (TSock* sock = m_table[i].exchange(nullptr))
                    open.push_back(sock);
        }
        // Off the workers outside the table lock (see CloseSock).
        for (TSock* sock : open)
        {
            RemoveFromWorkThread(sock);
            sock->Reset();
            FreeSock(sock);
        }
        // The workers end before the table goes: a delivery left to the end of a read pass
        // may still pop from it, and finds its socket gone rather than the table freed.
        DestroyWorkThreads();
        {
            WriteGuard guard(m_tableLock);
            m_table.reset();
            m_nActive = 0;
            m_nTableSize = 0;
            m_nNextId = WNET_TCP_ID_BASE;
        }
        m_pool.Clear();
        m_pMemory = nullptr;
        m_bStarted.store(false);
        return WNET_OK;
    }

    uint32_t CreateTcpSock(uint32_t remoteIP, uint16_t remotePort, uint32_t timeoutMs,
                           const WBASE_NOTIFY* notify, void* user) override
    {
        if (!m_bStarted.load())
            return 0;
        char ipText[16] = {};
        WBASELIB::IPToString(remoteIP, ipText);
        TSock* sock = AllocSock();
        if (!sock)
            return 0;
        const uint32_t id = sock->GetSockId();
        WNET_LOG("start to create connecting sock, ip : %s, port = %d,sock = %u.\n", ipText,
                 remotePort, id);
        bool connected = false;
        if (sock->Connect(remoteIP, remotePort, timeoutMs, notify, user, &connected) != WNET_OK)
        {
            WNET_LOG("failed to connect ip : %s, port = %d,sock = %u.\n", ipText, remotePort, id);
            sock->Reset();
            FreeSock(sock);
            return 0;
        }
        {
            // In the table before a worker sees it: a worker may announce the connection at
            // once, and the owner's pop (which takes no lock) must find the socket.
            WriteGuard guard(m_tableLock);
            m_table[id - WNET_TCP_ID_BASE].store(sock);
            ++m_nActive;
            AddToWorkThread(sock);
        }
        // Announced outside the table lock, so that a callback may call this manager; the
        // worker may race to the same announcement, which the socket makes only once.
        if (connected && timeoutMs == 0)
            sock->OnConnect();
        WNET_LOG("finish to create connecting sock, ip : %s, port = %d,sock = %u.\n", ipText,
                 remotePort, id);
        return id;
    }

    uint32_t CreateSock(const AcceptItem* item) override
    {
        if (!item || !m_bStarted.load())
            return 0;
        TSock* sock = AllocSock();
        if (!sock)
            return 0;
        if (sock->Attach(*item) != WNET_OK)
        {
            sock->Reset();
            FreeSock(sock);
            return 0;
        }
        WriteGuard guard(m_tableLock);
        m_table[sock->GetSockId() - WNET_TCP_ID_BASE].store(sock);
        ++m_nActive;
        AddConnectedToWorkThread(sock); // after the table: see CreateTcpSock
        return sock->GetSockId();
    }

    void AcceptSock(uint32_t sockId, bool keep) override
    {
        if (!m_bStarted.load())
            return;
        if (!keep)
        {
            CloseSock(sockId);
            return;
        }
        typename TSock::PendingNotify pending;
        bool announce = false;
        {
            WriteGuard guard(m_tableLock);
            if (InTable(sockId))
                if (TSock* sock = m_table[sockId - WNET_TCP_ID_BASE].load())
                    announce = sock->HandOver(&pending);
        }
        // Told once the table lock is released, so that the owner may call back in.
        if (announce)
            WNET_Notify(sockId, pending.code, &pending.notify);
    }

    uint32_t CloseSock(uint32_t sockId) override
    {
        if (!m_bStarted.load())
            return WNET_ERR_FAILED;
        TSock* sock = nullptr;
        {
            WriteGuard guard(m_tableLock);
            if (!InTable(sockId))
                return WNET_ERR_BAD_SOCK;
            sock = m_table[sockId - WNET_TCP_ID_BASE].exchange(nullptr);
        }
        // Out of the table, the socket is reachable only by its worker. It leaves the worker
        // with the table lock released: the worker may be running its handler, and the owner's
        // callback there may be waiting for the table lock. One order for the two locks: the
        // table's, then a worker's list, never the other way.
        if (sock)
        {
            RemoveFromWorkThread(sock);
            sock->Reset();
            FreeSock(sock);
            WriteGuard guard(m_tableLock);
            --m_nActive;
        }
        WNET_LOG("close sock : %u.\n", sockId);
        return sock ? WNET_OK : WNET_ERR_FAILED;
    }

    WNET_EVENT* PopupMsg(uint32_t sockId, uint32_t reserved) override
    {
        // No lock: an owner never pops from a socket while it closes it elsewhere.
        if (!m_bStarted.load() || !InTable(sockId))
            return nullptr;
        TSock* sock = m_table[sockId - WNET_TCP_ID_BASE].load();
        if (!sock)
        {
            WNET_LOG("PopupMsg Failed,Not Found Sock %u.\n", sockId);
            return nullptr;
        }
        return sock->PopupMsg(reserved);
    }

    uint32_t SetSockUserData(uint32_t sockId, void* user) override
    {
        return WithSock(sockId, true, [&](TSock* s) { return s->SetUserData(user); });
    }
    uint32_t PauseRecv(uint32_t sockId, bool pause) override
    {
        return WithSock(sockId, true, [&](TSock* s) { return s->SetRecvPause(pause); });
    }
    // A queued event is announced to the new target after the table lock is released.
    uint32_t SetSockNotify(uint32_t sockId, const WBASE_NOTIFY* notify) override
    {
        typename TSock::PendingNotify pending;
        bool hasPending = false;
        TSock* sock = nullptr;
        const uint32_t result = WithSock(sockId, true, [&](TSock* s) {
            sock = s;
            return s->SetNotify(notify, &pending, &hasPending);
        });
        // An announcement to the old target still under way ends first, so that the old owner
        // hears nothing once this returns; waited for with the table lock released, as that
        // owner's callback may need it. Socket objects stay in the pool while the manager runs.
        if (result == WNET_OK && sock)
            sock->WaitAnnouncements();
        if (hasPending)
        {
            const bool delivered = WNET_Notify(sockId, pending.code, &pending.notify);
            WithSock(sockId, false, [&](TSock* s) {
                s->SetDataNotifyDelivered(delivered);
                return WNET_OK;
            });
        }
        return result;
    }
    uint32_t SetSockOpt(uint32_t sockId, uint32_t option, void* value, int* length) override
    {
        return WithSock(sockId, true, [&](TSock* s) { return s->SetOpt(option, value, length); });
    }
    uint32_t GetSockOpt(uint32_t sockId, uint32_t option, void* value, int* length) override
    {
        return WithSock(sockId, false, [&](TSock* s) { return s->GetOpt(option, value, length); });
    }
    uint32_t Send(uint32_t sockId, const void* data, uint32_t length) override
    {
        return SendWith(sockId, [&](TSock* s) { return s->Send(data, length); });
    }
    uint32_t SendPieces(uint32_t sockId, const WNET_PIECE* pieces, uint32_t count) override
    {
        return SendWith(sockId, [&](TSock* s) { return s->Send(pieces, count); });
    }

    uint32_t GetTimerId() const { return m_nTimerId.load(); }
    uint32_t GetActiveCount()
    {
        ReadGuard guard(m_tableLock);
        return m_nActive;
    }
    // The socket's events that its owner has not taken yet; 0 for an unknown socket.
    uint32_t CountUntakenEvents(uint32_t sockId)
    {
        uint32_t count = 0;
        WithSock(sockId, false, [&](TSock* s) {
            count = s->CountUntakenEvents();
            return WNET_OK;
        });
        return count;
    }

private:
    template <typename SendFn>
    uint32_t SendWith(uint32_t sockId, SendFn send)
    {
        // A send that finishes a queued buffer may owe its owner a send-complete announcement:
        // made once the table lock is released, so that the callback may call back in.
        typename TSock::PendingNotify pending;
        bool owed = false;
        const uint32_t result = WithSock(sockId, false, [&](TSock* s) {
            const uint32_t sent = send(s);
            owed = s->TakeSendComplete(&pending);
            return sent;
        });
        if (owed && !WNET_Notify(sockId, pending.code, &pending.notify))
            WithSock(sockId, false, [](TSock* s) {
                s->SendCompleteUndelivered();
                return WNET_OK;
            });
        return result;
    }

protected:
    virtual void RemoveFromWorkThread(TSock* sock) = 0;
    virtual void AddToWorkThread(TSock* sock) = 0;
    virtual void AddConnectedToWorkThread(TSock* sock) = 0;
    virtual uint32_t CreateWorkThreads() = 0;
    virtual void DestroyWorkThreads() = 0;

    uint32_t GetTableSize() const { return m_nTableSize; }

private:
    using Pool = WBASELIB::WElementAllocator<TSock>;

    bool InTable(uint32_t sockId) const
    {
        return sockId >= WNET_TCP_ID_BASE && sockId - WNET_TCP_ID_BASE < m_nTableSize;
    }

    template <typename F>
    uint32_t WithSock(uint32_t sockId, bool exclusive, F operation)
    {
        if (!m_bStarted.load())
            return WNET_ERR_FAILED;
        if (exclusive)
            m_tableLock.WriteLock();
        else
            m_tableLock.ReadLock();
        uint32_t result = WNET_ERR_BAD_SOCK;
        if (InTable(sockId))
        {
            TSock* sock = m_table[sockId - WNET_TCP_ID_BASE].load();
            result = sock ? operation(sock) : WNET_ERR_FAILED;
        }
        if (exclusive)
            m_tableLock.WriteUnlock();
        else
            m_tableLock.ReadUnlock();
        return result;
    }

    // A socket object with an id inside the table, or null when the table is full.
    TSock* AllocSock()
    {
        WriteGuard guard(m_tableLock);
        if (m_nActive >= m_nTableSize)
            return nullptr;
        // Objects that never had an id sit in the pool beside recycled ones. Once the ids are
        // used up, an id-less object goes back and the search goes on, so a recycled object
        // further down the pool is still found.
        const uint32_t tries = m_pool.TotalAllocated() + kPoolGrowth;
        for (uint32_t i = 0; i <= tries; ++i)
        {
            typename Pool::it* element = m_pool.Alloc();
            if (!element)
                return nullptr;
            TSock* sock = &element->data;
            if (sock->GetSockId() != 0)
                return sock;
            if (m_nNextId - WNET_TCP_ID_BASE < m_nTableSize)
            {
                sock->SetSockId(m_nNextId++);
                return sock;
            }
            m_pool.Free(element);
        }
        return nullptr;
    }

    void FreeSock(TSock* sock)
    {
        // The element's object is its first member.
        m_pool.Free(reinterpret_cast<typename Pool::it*>(sock));
    }

    std::atomic<bool> m_bStarted{false};
    uint32_t m_nNextId = WNET_TCP_ID_BASE;
    WBASELIB::WMemoryAllocator* m_pMemory = nullptr; // kept; sockets use the library's pool
    Pool m_pool{kPoolGrowth};
    WBASELIB::WRWLock m_tableLock;
    std::unique_ptr<std::atomic<TSock*>[]> m_table;
    uint32_t m_nTableSize = 0;
    uint32_t m_nActive = 0;
    std::atomic<uint32_t> m_nTimerId{0};
};

} // namespace WNET_NETWORK
