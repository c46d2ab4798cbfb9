// The UDP manager over its socket class: round-robin socket ids from 1, the table from id to
// socket, the socket and packet pools, the shared pacer, and a 30-second timer that raises
// undelivered close events again. The thread model is left to the concrete class.
#pragma once

#include "wnetwork/iudpmanager.h"
#include "wnetwork/udp/pacedSender.h"
#include "wnetwork/rwlockguard.h"
#include "wnetwork/udp/udppacket.h"
#include "wbase/WElementAllocator.h"
#include "wbase/WLock.h"
#include "wbase/WTimerManager.h"
#include "wnetwork/wnetdefine.h"
#include "wnetwork/wnetlog.h"

#include <atomic>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace WNET_NETWORK {

template <typename TSock>
class CUdpManagerImp : public WBASELIB::ITimer, public IUdpManager
{
public:
    static constexpr uint32_t kTimerMs = 30000;
    static constexpr uint32_t kPoolGrowth = 100;
    static constexpr uint32_t kInitialBitrate = 1073741824;

    CUdpManagerImp() { CUdpManagerImp::InitPacedCtr(false, kInitialBitrate); }
    ~CUdpManagerImp() override = default;

    // Raises the close event again for closed sockets whose owner was not told yet.
    int OnTimer(uint32_t timerId) override
    {
        if (timerId == 0 || timerId != m_nTimerId.load())
            return 0;
        // Told after the table lock is released, so that an owner may call back in.
        std::vector<std::pair<uint32_t, WBASE_NOTIFY>> closes;
        {
            WriteGuard guard(m_tableLock);
            for (uint32_t i = 0; m_table && i < m_nMax.load(); ++i)
            {
                TSock* sock = m_table[i].load();
                WBASE_NOTIFY notify{};
                if (sock && sock->IsClosed() && sock->PrepareClose(&notify))
                    closes.emplace_back(sock->GetSockId(), notify);
            }
        }
        for (const auto& [sockId, notify] : closes)
            if (!WNET_Notify(sockId, WNET_EVENT_UDP_CLOSED, &notify))
                WithSock(sockId, false, [](TSock* s) {
                    s->CloseUndelivered();
                    return WNET_OK;
                });
        return 0;
    }

    uint32_t Start(WBASELIB::WMemoryAllocator* memory, WBASELIB::ITimerManager* timer,
                   uint32_t maxSockets) override
    {
        if (!memory || !timer || maxSockets == 0)
            return WNET_ERR_INVALID_ARG;
        {
            WriteGuard guard(m_tableLock);
            WBASELIB::WAutoLock idGuard(&m_idLock);
            m_pMemory = memory;
            m_pTimer = timer;
            m_table.reset(new (std::nothrow) std::atomic<TSock*>[maxSockets]);
            m_idUse.reset(new (std::nothrow) uint8_t[maxSockets]);
            if (!m_table || !m_idUse)
            {
                m_table.reset();
                m_idUse.reset();
                return WNET_ERR_NO_MEMORY;
            }
            for (uint32_t i = 0; i < maxSockets; ++i)
            {
                m_table[i].store(nullptr);
                m_idUse[i] = 0;
            }
            m_nMax.store(maxSockets);
            m_nCursor = 0;
            m_nOpen.store(0);
        }
        if (const uint32_t result = CreateWorkThreads())
            return result;
        m_packetPool.SetMemoryAllocator(memory);
        m_nTimerId.store(timer->SetTimer(this, kTimerMs));
        m_bStarted.store(true);
        WNET_LOG("Start udp manager success.\n");
        return WNET_OK;
    }

    uint32_t Stop() override
    {
        // Cancelled first: a tick must never reach a manager that is stopped or gone.
        const uint32_t timerId = m_nTimerId.exchange(0);
        if (timerId != 0 && m_pTimer)
            m_pTimer->KillTimer(timerId);
        std::vector<TSock*> open;
        {
            WriteGuard guard(m_tableLock);
            for (uint32_t i = 0; m_table && i < m_nMax.load(); ++i)
                if (TSock* sock = m_table[i].exchange(nullptr))
                    open.push_back(sock);
        }
        // Off the workers outside the table lock (see CloseSock).
        for (TSock* sock : open)
        {
            RemoveFromWorkThread(sock);
            sock->Close();
            FreeSock(sock);
        }
        // The workers end before the table goes (see the TCP manager's Stop).
        DestroyWorkThreads();
        WNET_LOG("CUdpManagerImp::Stop,internalstoped.\n");
        {
            WriteGuard guard(m_tableLock);
            m_table.reset();
            m_nOpen.store(0);
            m_nMax.store(0);
        }
        WNET_LOG("CUdpManagerImp::Stop,freed sock.\n");
        {
            WBASELIB::WAutoLock guard(&m_idLock);
            m_nCursor = 0;
            m_idUse.reset();
        }
        WNET_LOG("CUdpManagerImp::Stop,freed sockid.\n");
        m_socketPool.Clear();
        WNET_LOG("CUdpManagerImp::Stop,cleared udp sock allocator.\n");
        m_packetPool.Clear();
        m_packetPool.SetMemoryAllocator(nullptr);
        WNET_LOG("CUdpManagerImp::Stop,cleared udp pack allocator.\n");
        m_pMemory = nullptr;
        m_pTimer = nullptr;
        m_bStarted.store(false);
        return WNET_OK;
    }

    uint32_t CreateUdpSock(uint32_t ip, uint16_t port, bool bAsyncSend, const WBASE_NOTIFY* notify,
                           void* user) override
    {
        if (!m_bStarted.load())
        {
            WNET_LOG("Created udp sock failed,udp manager uninitialized.\n");
            return 0;
        }
        WNET_LOG("Starting create udp sock.\n");
        TSock* sock = nullptr;
        uint32_t id = 0;
        if (m_nOpen.load() < m_nMax.load())
            id = AllocId();
        if (id != 0)
        {
            typename Pool::it* element = m_socketPool.Alloc();
            if (element)
            {
                sock = &element->data;
                sock->SetSockId(id);
            }
            else
            {
                FreeId(id);
                id = 0;
            }
        }
        if (sock)
        {
            // The pacing flag at creation decides for the socket's whole life.
            sock->SetAllocator(&m_packetPool, m_bPacing.load() ? &m_pacer : nullptr);
            if (sock->Create(ip, port, bAsyncSend, notify, user) == WNET_OK)
            {
                // In the table before a worker sees it: a datagram the worker announces at once
                // must be found by the owner's pop, which takes no lock.
                WriteGuard guard(m_tableLock);
                m_nOpen.fetch_add(1);
                m_table[id - 1].store(sock);
                AddToWorkThread(sock);
            }
            else
            {
                FreeId(id);
                sock->Close();
                FreeSock(sock);
                id = 0;
            }
        }
        if (id == 0)
            WNET_LOG("Created udp sock failed, bindip = %u, bindport = %d.\n", ip, port);
        WNET_LOG("Created udp sock %u, bindip = %u, bindport = %d.\n", id, ip, port);
        return id;
    }

    uint32_t CloseSock(uint32_t sockId) override
    {
        if (const uint32_t check = CheckId(sockId))
            return check;
        TSock* sock = nullptr;
        {
            WriteGuard guard(m_tableLock);
            sock = m_table ? m_table[sockId - 1].exchange(nullptr) : nullptr;
        }
        if (!sock)
            return WNET_ERR_FAILED;
        // Out of the table, only its worker and send thread reach the socket; it leaves them
        // with the table lock released, as a handler's callback under way may be waiting for
        // the table lock (and the send thread may be joined).
        RemoveFromWorkThread(sock);
        sock->Close();
        FreeId(sockId);
        FreeSock(sock);
        m_nOpen.fetch_sub(1);
        return WNET_OK;
    }

    WNET_EVENT* PopupMsg(uint32_t sockId, uint32_t reserved) override
    {
        // No lock: socket objects live as long as the manager runs.
        if (CheckId(sockId) != WNET_OK || !m_table)
            return nullptr;
        TSock* sock = m_table[sockId - 1].load();
        return sock ? sock->PopupMsg(reserved) : nullptr;
    }

    uint32_t SetSockUserData(uint32_t sockId, void* user) override
    {
        return WithSock(sockId, true, [&](TSock* s) { return s->SetUserData(user); });
    }
    uint32_t GetSockOpt(uint32_t sockId, uint32_t option, void* value, int* length) override
    {
        return WithSock(sockId, false, [&](TSock* s) { return s->GetSockOpt(option, value, length); });
    }
    uint32_t SetSockOpt(uint32_t sockId, uint32_t option, const void* value, int* length) override
    {
        return WithSock(sockId, true, [&](TSock* s) { return s->SetSockOpt(option, value, length); });
    }
    uint32_t LeaveMulticast(uint32_t sockId, uint32_t group) override
    {
        return WithSock(sockId, true, [&](TSock* s) { return s->LeaveMulticast(group); });
    }
    uint32_t JoinMulticast(uint32_t sockId, uint32_t group) override
    {
        return WithSock(sockId, true, [&](TSock* s) { return s->JoinMulticast(group); });
    }
    uint32_t SetSockNotify(uint32_t sockId, const WBASE_NOTIFY* notify) override
    {
        // A waiting datagram is announced to the new target after the table lock is released.
        uint32_t waiting = 0;
        TSock* sock = nullptr;
        const uint32_t result = WithSock(sockId, true, [&](TSock* s) {
            sock = s;
            return s->SetSockNotify(notify, &waiting);
        });
        // An announcement to the old target still under way ends first, so that the old owner
        // hears nothing once this returns; waited for with the table lock released, as that
        // owner's callback may need it. Socket objects stay in the pool while the manager runs.
        if (result == WNET_OK && sock)
            sock->WaitAnnouncements();
        if (waiting != 0)
        {
            const bool delivered = WNET_Notify(sockId, waiting, notify);
            WithSock(sockId, false, [&](TSock* s) {
                s->SetNotifyDelivered(delivered);
                return WNET_OK;
            });
        }
        return result;
    }
    uint32_t SendTo(uint32_t sockId, const void* data, uint32_t length, uint32_t ip,
                    uint16_t port) override
    {
        return WithSock(sockId, false, [&](TSock* s) { return s->SendTo(data, length, ip, port); });
    }

    uint32_t InitPacedCtr(bool bPacedCtr, uint32_t bitrate) override
    {
        m_bPacing.store(bPacedCtr);
        m_pacer.setBitrate(bPacedCtr, bitrate);
        return WNET_OK;
    }

    // The socket object of an open id, or null; for diagnostics and tests. It stays valid
    // only while the id stays open.
    TSock* GetSock(uint32_t sockId)
    {
        if (CheckId(sockId) != WNET_OK || !m_table)
            return nullptr;
        return m_table[sockId - 1].load();
    }
    uint32_t GetTimerId() const { return m_nTimerId.load(); }
    uint32_t GetOpenCount() const { return m_nOpen.load(); }
    PacedSender& GetPacer() { return m_pacer; }

protected:
    virtual void RemoveFromWorkThread(TSock* sock) = 0;
    virtual uint32_t AddToWorkThread(TSock* sock) = 0;
    virtual void DestroyWorkThreads() = 0;
    virtual uint32_t CreateWorkThreads() = 0;

    uint32_t GetMaxSockets() const { return m_nMax.load(); }

private:
    using Pool = WBASELIB::WElementAllocator<TSock>;

    // 0 when the id may be looked up; 1 when not started, 3 outside the table.
    uint32_t CheckId(uint32_t sockId) const
    {
        if (!m_bStarted.load())
            return WNET_ERR_FAILED;
        if (sockId == 0 || sockId - 1 >= m_nMax.load())
            return WNET_ERR_BAD_SOCK;
        return WNET_OK;
    }

    template <typename F>
    uint32_t WithSock(uint32_t sockId, bool exclusive, F operation)
    {
        if (const uint32_t check = CheckId(sockId))
            return check;
        if (exclusive)
            m_tableLock.WriteLock();
        else
            m_tableLock.ReadLock();
        TSock* sock = m_table ? m_table[sockId - 1].load() : nullptr;
        const uint32_t result = sock ? operation(sock) : WNET_ERR_FAILED;
        if (exclusive)
            m_tableLock.WriteUnlock();
        else
            m_tableLock.ReadUnlock();
        return result;
    }

    // Round robin: a released id comes back only after the ids behind it have been offered.
    uint32_t AllocId()
    {
        WBASELIB::WAutoLock guard(&m_idLock);
        const uint32_t max = m_nMax.load();
        for (uint32_t passed = 0; m_idUse && passed < max; ++passed)
        {
            const uint32_t k = m_nCursor;
            m_nCursor = k + 1 >= max ? 0 : k + 1;
            if (!m_idUse[k])
            {
                m_idUse[k] = 1;
                return k + 1;
            }
        }
        return 0;
    }

    void FreeId(uint32_t sockId)
    {
        WBASELIB::WAutoLock guard(&m_idLock);
        if (m_idUse && sockId >= 1 && sockId <= m_nMax.load())
            m_idUse[sockId - 1] = 0;
    }

    void FreeSock(TSock* sock)
    {
        // The element's object is its first member.
        m_socketPool.Free(reinterpret_cast<typename Pool::it*>(sock));
    }

    std::atomic<bool> m_bStarted{false};
    std::atomic<uint32_t> m_nMax{0};
    WBASELIB::WLock m_idLock;
    std::unique_ptr<uint8_t[]> m_idUse;
    uint32_t m_nCursor = 0;
    WBASELIB::ITimerManager* m_pTimer = nullptr;
    WBASELIB::WMemoryAllocator* m_pMemory = nullptr;
    Pool m_socketPool{kPoolGrowth};
    CUdpPackAllocator m_packetPool;
    std::atomic<bool> m_bPacing{false};
    PacedSender m_pacer;
    WBASELIB::WRWLock m_tableLock;
    std::unique_ptr<std::atomic<TSock*>[]> m_table;
    std::atomic<uint32_t> m_nOpen{0};
    std::atomic<uint32_t> m_nTimerId{0};
};

} // namespace WNET_NETWORK
