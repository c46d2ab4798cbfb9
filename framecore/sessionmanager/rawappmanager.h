// Raw applications: components that register a short byte pattern and receive, untouched, the
// UDP datagrams and TCP connections whose data begins with it and that no session took. A
// claimed TCP connection is served by the application's own worker thread, paused while the
// application is 5000 events behind and resumed below 2500.
#pragma once

#include "sessionmanager/isessionmanager.h"

#include "frameclient/INetworkMsgCallback.h"
#include "frameclient/WorkingThread.h"
#include "wbase/WLock.h"
#include "wbase/WNotify.h"
#include "wnetwork/IWNetwork.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

class RawApplication final : public INetworkMsgCallback
{
public:
    static constexpr int32_t kFullCount = 5000;
    static constexpr int32_t kLowCount = 2500;

    RawApplication(const RAW_APP_INFO& info, const WBASE_NOTIFY& notify, uint32_t dwID, IWNetwork* pNetwork);
    // Stops the worker, closes the sockets it claimed (nobody else would) and frees every
    // queued event. Out of the manager's table first: no socket's notification reaches it.
    ~RawApplication();
    RawApplication(const RawApplication&) = delete;
    RawApplication& operator=(const RawApplication&) = delete;

    bool StartWorker(WBASELIB::WElementAllocator<WBASE_MSG>* pPool);
    bool Matches(const WNET_EVENT* pEvent, bool bTcp) const;
    // Takes the socket: its events go to this application's worker from now on, announced
    // through `notify` (the manager's, which outlives this application).
    void ClaimSocket(uint32_t dwSock, const WBASE_NOTIFY& notify);
    // Wakes the worker for the socket's waiting events; false when its queue is full.
    bool PostSockEvent(void* code, uint64_t sock);

    bool OnUdpRecvComplete(int socketId, WNET_EVENT* event, bool* release) override;
    bool OnTcpRecvComplete(int socketId, WNET_EVENT* event, bool* release) override;
    WNET_EVENT* PopEvent();

    uint32_t GetID() const { return m_dwID; }
    bool IsTcp() const { return m_bTcp != 0; }
    bool IsUdp() const { return m_bUdp != 0; }
    int32_t GetEventCount();
    bool IsPaused();

private:
    void Notify(const WNET_EVENT* pEvent);

    uint8_t m_pattern[32] = {};
    uint32_t m_dwPatternLen = 0;
    uint8_t m_bExactCompare = 0;
    uint8_t m_bTcp = 0;
    uint8_t m_bUdp = 0;
    WBASE_NOTIFY m_notify{};
    uint32_t m_dwID = 0;
    WBASELIB::WLock m_lock; // the list, the count, the paused flag and the claimed sockets
    std::deque<WNET_EVENT*> m_events;
    int32_t m_nCount = 0;
    uint8_t m_bPaused = 0;
    std::set<uint32_t> m_claimed;
    FRAMEWORKSDK::CWorkingThread m_worker;
    std::atomic<bool> m_bWorkerStarted{false};
    IWNetwork* m_pNetwork = nullptr;
};

class CRawAppManager
{
public:
    static constexpr uint32_t kFirstID = 0x10000;

    CRawAppManager() = default;
    virtual ~CRawAppManager();
    CRawAppManager(const CRawAppManager&) = delete;
    CRawAppManager& operator=(const CRawAppManager&) = delete;

    bool Init(IWNetwork* pNetwork, WBASELIB::WElementAllocator<WBASE_MSG>* pPool);
    void Clear();

    // 0 for a null argument, a pattern longer than 32 bytes, or before Init.
    uint32_t Register(const RAW_APP_INFO* pInfo, const WBASE_NOTIFY* pNotify);
    HRESULT Unregister(uint32_t dwID);
    WNET_EVENT* GetEvent(uint32_t dwID);
    void FreeEvent(uint32_t dwID, WNET_EVENT* pEvent);

    // Offers of events no session took; true when an application took the event (it clears
    // *pRelease when it keeps it).
    bool OnUdpRecv(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease);
    bool OnTcpRecv(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease);

    // For tests: the application's queue length and paused flag; -1 / false for an unknown id.
    int32_t GetEventCount(uint32_t dwID);
    bool IsPaused(uint32_t dwID);

private:
    RawApplication* FindMatch(const WNET_EVENT* pEvent, bool bTcp);
    // The target of every claimed socket (message id: the application's id). It finds the
    // application under the table lock: a socket worker announcing a close while the
    // application goes either wakes it before Unregister takes it out of the table, or finds
    // it gone, never its freed worker.
    static bool SockNotify(uint32_t dwAppID, void* code, uint64_t sock, uint32_t reserved, void* user);

    std::atomic<int32_t> m_nUdpCount{0};
    std::atomic<int32_t> m_nTcpCount{0};
    std::atomic<IWNetwork*> m_pNetwork{nullptr};
    WBASELIB::WElementAllocator<WBASE_MSG>* m_pPool = nullptr;
    std::map<uint32_t, std::unique_ptr<RawApplication>> m_apps;
    uint32_t m_dwNextID = kFirstID;
    WBASELIB::WLock m_lock;
    // Held while received packets are handed over and announced (never taken under m_lock),
    // so Unregister and Clear can wait for a notification on its way.
    WBASELIB::WLock m_deliverLock;
};
