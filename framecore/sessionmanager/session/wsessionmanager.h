// The session-manager component: the object behind ISessionManager and ISessionManager2. It
// owns the session layer's context, the two network-event workers, the application registry,
// the session-id space, the per-session event queues, the manager thread and the reliable-UDP
// flush thread.
#pragma once

#include "sessionmanager/appmanager.h"
#include "sessionmanager/calloutscope.h"
#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/kcp/kcpflushthread.h"
#include "sessionmanager/rawappmanager.h"
#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/dialers/sessiondialerfactory.h"
#include "sessionmanager/session/sessionidallocator.h"
#include "sessionmanager/listen/sessionlistenmanager.h"
#include "sessionmanager/session/sessionpool.h"
#include "sessionmanager/session/sessionqueuemap.h"
#include "sessionmanager/listen/sourcelimit.h"
#include "sessionmanager/session/stopgate.h"
#include "sessionmanager/packets/tcpfirstdata.h"

#include "frameclient/INetworkMsgCallback.h"
#include "frameclient/WorkingThread.h"
#include "framework/FrameUnknown.h"
#include "framework/IWTimer.h"
#include "wbase/WLock.h"
#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

class CWSession;

class CWSessionManager : public ISessionManager,
                         public ISessionManager2,
                         public FRAMEWORKSDK::CFrameUnknown,
                         public IWTimer,
                         public INetworkMsgCallback,
                         public IKcpFlushTarget
{
public:
    static constexpr uint32_t WM_SESSION_TIMER = 210;
    // Tells the manager thread to look at its deadlines again (a closed session to free, a
    // reliable-UDP state to turn); it carries nothing.
    static constexpr uint32_t WM_SESSION_RECHECK = 211;

    // The class-table create function: null when hr is null or the object reports a failure.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);

    // hr receives S_OK, or E_POINTER without a framework object.
    CWSessionManager(IUnknown* outer, IUnknown* framework, HRESULT* hr);
    ~CWSessionManager() override;

    // IUnknown of both faces: the owner's.
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Operations of both interfaces. Start checks every step and undoes what it did when one
    // fails; a second Start while started changes nothing.
    HRESULT Start(bool bNotifyOnce) override;
    HRESULT Stop() override;
    uint32_t AddUdpListen(uint32_t dwIP, uint16_t wPort) override;
    uint32_t AddUdpListen(uint32_t dwIP, uint16_t wPort, bool bPersistent) override;
    HRESULT RemoveUdpListen(uint32_t dwListenID) override;
    uint32_t AddTcpListen(uint32_t dwIP, uint16_t wPort) override;
    uint32_t AddTcpListen(uint32_t dwIP, uint16_t wPort, bool bPersistent) override;
    HRESULT RemoveTcpListen(uint32_t dwListenID) override;
    HRESULT GetListenAddrList(char* szText, int32_t* pnLength, bool bTcp, bool bUdp) override;
    HRESULT RegisterApplication(uint16_t wApplicationID, const WBASE_NOTIFY* pNotify, uint8_t bSecurityType) override;
    HRESULT UnregisterApplication(uint16_t wApplicationID) override;
    uint32_t RegisterRawApplication(const RAW_APP_INFO* pInfo, const WBASE_NOTIFY* pNotify) override;
    HRESULT UnregisterRawApplication(uint32_t dwRawAppID) override;
    WNET_EVENT* GetRawEvent(uint32_t dwRawAppID) override;
    HRESULT FreeRawEvent(uint32_t dwRawAppID, WNET_EVENT* pEvent) override;
    uint16_t CreateSession(const char* szAddrLink, int32_t nSessionType, uint16_t wDstApplicationID,
                           const WBASE_NOTIFY* pNotify) override;
    HRESULT SendData(uint16_t wSessionID, const uint8_t* pbData, int32_t nLen) override;
    HRESULT SendDataPieces(uint16_t wSessionID, const WNET_PIECE* pPieces, int32_t nCount) override;
    HRESULT GetSessionInfo(uint16_t wSessionID, SESSION_INFO* pInfo) override;
    HRESULT SetSessionNotify(uint16_t wSessionID, const WBASE_NOTIFY* pNotify) override;
    HRESULT SetSessionUserData(uint16_t wSessionID, uint64_t pUserData1, uint64_t pUserData2) override;
    SESSION_EVENT2* GetSessionEvent(uint16_t wSessionID) override;
    HRESULT FreeSessionEvent(uint16_t wSessionID, SESSION_EVENT2* pEvent) override;
    HRESULT SetSessionTimeout(uint16_t wSessionID, uint32_t dwTimeoutMs) override;
    HRESULT SetSessionOption(uint16_t wSessionID, int32_t nOption, const void* pValue, int32_t nLen) override;
    HRESULT GetSessionOption(uint16_t wSessionID, int32_t nOption, void* pValue, int32_t* pnLen) override;
    HRESULT CloseSession(uint16_t wSessionID) override;
    HRESULT SetPreferAddr(uint32_t dwIP) override;
    uint16_t CreateSessionEx(const char* szAddrLink, int32_t nSessionType, uint16_t wDstApplicationID,
                             const WBASE_NOTIFY* pNotify, int32_t nUdpListen) override;
    uint16_t CreateSession2(const char* szAddrLink, int32_t nSessionType, uint16_t wDstApplicationID,
                            const WBASE_NOTIFY* pNotify, int32_t nUdpListen, bool bShareTcp) override;
    int32_t ParseServerAddr(const char* szAddrLink, uint32_t dwMask, int32_t nReserved1, void* pReserved2,
                            ServerAddrItem** ppItems) override;
    HRESULT FreeServerAddr(ServerAddrItem* pItems) override;
    // E_POINTER while stopped; E_FAIL when the network refuses.
    HRESULT InitPacedCtr(bool bPacedCtr, int32_t nBitrate) override;

    // IWTimer: the component arms no framework timer; E_FAIL.
    HRESULT OnTimer(uint32_t timerId) override;

    // INetworkMsgCallback, called on the two workers.
    bool OnUdpRecvComplete(int socketId, WNET_EVENT* event, bool* release) override;
    bool OnTcpRecvComplete(int socketId, WNET_EVENT* event, bool* release) override;

    // IKcpFlushTarget, on the flush thread: services the named session's KCP state under the
    // table's read lock; an id that names no session is ignored.
    void FlushKcpSession(uint16_t wSessionID) override;

    bool IsStarted() const { return m_bStarted.load(std::memory_order_acquire); }
    // Session ids for the layer's session creation.
    uint16_t AllocSessionId() { return m_ids.Alloc(); }
    void FreeSessionId(uint32_t id) { m_ids.Free(id); }
    CSessionIdAllocator& GetIdAllocator() { return m_ids; }
    CGlobalConfig& GetConfig() { return m_config; }
    CSessionQueueMap& GetQueues() { return m_queues; }
    CListenManager& GetListenManager() { return m_listenManager; }
    CRawAppManager& GetRawAppManager() { return m_rawApps; }
    CSessionDialerFactory& GetDialerFactory() { return m_dialerFactory; }
    // Test seam: called on the creating thread once a new session's dialers have started and
    // before CreateSession returns. Set while no session is being created.
    void SetConnectStartedHookForTesting(std::function<void(uint16_t)> hook)
    {
        m_connectStarted = std::move(hook);
    }
    // A session object with a fresh id and the flush thread's notify, null when no id or
    // object is left.
    CWSession* AllocSession();
    // Wires a session to its event queue, the working threads, the timer thread and the dialers.
    void BindSession(CWSession* pSession, CSessionEventQueue* pQueue);
    // Resets the session, releases its id and gives the object back; null is ignored.
    void FreeSession(CWSession* pSession);
    // Empties the session table and the pending UDP accepts, freeing every session.
    void FreeAllSessions();

    // --- Incoming sessions (network workers) ---------------------------------------------
    // Sessions plus pending UDP accepts may not pass this limit: requests beyond it are
    // refused, so that forged requests cannot take every session id.
    static constexpr uint32_t kDefaultMaxSessions = 16384;
    void SetMaxSessions(uint32_t dwMax) { m_dwMaxSessions.store(dwMax); }
    // Start reads them from the configuration centre; tests set them after Start.
    void SetSourceLimits(const SessionSourceLimits& limits);
    uint32_t GetMaxSessions() const { return m_dwMaxSessions.load(); }
    // A session request (type 1) on a UDP datagram or as the first data of an accepted TCP
    // socket; true when accepted and answered. Over TCP the request may have other bytes
    // behind it in the same read: they go to the new session.
    bool ProcessSessionRequest(uint32_t dwSock, WNET_EVENT* pEvent);
    // Completes the pending UDP accept named by a data or heartbeat datagram.
    void AcceptUdpSession(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease);
    // Closes a socket that the session layer no longer wants; the result is ignored.
    void CloseSessionOtherSocket(uint32_t dwSock, bool bTcp);
    size_t GetUdpAcceptCount();
    size_t GetSessionCount();

protected:
    // The framework ends first: stopped, so nothing of the component outlives the network.
    void OnFrameExit() override;

private:
    // An accepted UDP request waiting for the peer's first data or heartbeat.
    struct UdpAcceptItem
    {
        uint32_t dwSock;
        uint32_t dwRemoteIP;
        uint16_t wRemotePort;
        uint32_t dwLocalIP;
        uint16_t wLocalPort;
        uint32_t dwTime;
        uint16_t wLocalSessionID;
        uint16_t wPeerSessionID;
        uint16_t wApplicationID;
        uint8_t bVersion;
        uint8_t bSessionType;
        uint8_t bSecurityType;
        WBASE_NOTIFY appNotify;
    };
    static constexpr uint32_t kUdpAcceptTimeoutMs = 15000;
    // A connection whose request stays incomplete is given the time a silent one gets before
    // its first data (the listen's accept time-out).
    static constexpr uint32_t kTcpFirstDataTimeoutMs = 15000;

    // Creates, registers and announces an accepting session. wReservedID: the id a pending UDP
    // accept reserved (freed here on failure), 0 over TCP. The new id, 0 on failure, with
    // everything taken given back.
    uint16_t CreateAcceptedSession(const UdpAcceptItem& item, bool bTcp, uint16_t wReservedID);
    // Renews an equal pending entry or makes a new one; its session id, 0 when refused.
    uint16_t PendUdpAccept(UdpAcceptItem& item);
    bool HasRoomForSession();
    void DispatchUdpDatagram(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease);
    void DispatchTcpFirstData(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease);
    // Keeps the bytes of a request that is still incomplete (false: wait for the next read).
    // True to decide now: on the event itself, or, once kept bytes are completed, on *pView,
    // a copy of the event that shows every byte so far (held in *pWhole).
    bool GatherTcpFirstData(uint32_t dwSock, const WNET_EVENT* pEvent, std::vector<uint8_t>* pWhole,
                            WNET_EVENT* pView);
    // Closes the connections whose request stayed incomplete past kTcpFirstDataTimeoutMs.
    void CloseSilentTcpFirstData();
    void OnUdpSockClosedEvent(uint32_t dwSock, WNET_EVENT* pEvent);
    void RefuseReconnect(const uint8_t* pbData, uint32_t dwLen, uint32_t dwSock, bool bTcp, uint32_t dwIP,
                         uint16_t wPort);
    // Offers a packet nobody took to the raw applications; false when none took it.
    bool OfferToRawApps(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease, bool bTcp);

    // The manager thread: session timers (message 210) and the periodic housekeeping.
    class CManagerThread : public WBASELIB::WThread
    {
    public:
        explicit CManagerThread(CWSessionManager& owner) : m_owner(owner) {}
        void UsePool(WBASELIB::WElementAllocator<WBASE_MSG>* pool) { SetAllocator(pool); }

    protected:
        uint32_t ThreadProc() override { return m_owner.ManagerThreadProc(*this); }

    private:
        CWSessionManager& m_owner;
    };

    uint32_t ManagerThreadProc(CManagerThread& thread);
    void OnSessionTimer(uint16_t wSessionID, uint32_t dwTimerID);
    // Housekeeping rounds of the manager thread.
    void CheckUdpAcceptItems();
    void RestoreListens();
    // Every session's KCP turn, under the table's read lock.
    void UpdateKcpSessions();
    // How long the manager thread may sleep: until the next of its rounds is due (the KCP turn
    // only while a reliable-UDP state lives, the freeing only while a closed session waits).
    uint32_t ManagerWaitMs(uint32_t t15, uint32_t t10, uint32_t tk);
    void FreeClosedSessions();
    void FreeExpiredClosedSessions(CManagerThread& thread);
    // Under the closed-list lock: stamps the close time and keeps the session for freeing.
    void AppendClosedSession(CWSession* pSession);
    // Runs op on the session under the table lock (the write lock when bWrite), and the
    // notifications and joins it raised after the lock; E_FAIL when the id names no session.
    template <typename Op>
    HRESULT WithSession(uint16_t wSessionID, bool bWrite, Op&& op);

    CGlobalConfig m_config;
    FRAMEWORKSDK::CWorkingThreadManager m_workers;
    CAppManager m_appManager;
    WBASELIB::WRWLock m_tableLock;
    std::unordered_map<uint16_t, CWSession*> m_sessions;
    CSessionIdAllocator m_ids;
    CSessionQueueMap m_queues{m_config};
    CManagerThread m_thread{*this};
    // Services one session on request right after it queued KCP data. Its notify is filled by
    // Start before any session exists and handed to every session the component makes.
    CKcpFlushThread m_kcpFlush{*this};
    WBASE_NOTIFY m_kcpFlushNotify{};
    CListenManager m_listenManager;
    CRawAppManager m_rawApps;
    CSessionDialerFactory m_dialerFactory;
    std::function<void(uint16_t)> m_connectStarted;
    CSessionPool m_sessionPool;
    // Sessions out of the table wait here before they are freed, so that a late event or
    // timer never meets an object already reused.
    WBASELIB::WLock m_closedLock;
    std::deque<CWSession*> m_closedSessions;

    // Accepted TCP connections told to the TCP worker whose first data has not been taken
    // yet: Stop closes them, since a stopped worker never will.
    WBASELIB::WLock m_acceptedLock;
    std::set<uint32_t> m_acceptedSocks;
    // Requests split across reads, kept until whole.
    CTcpFirstData m_tcpFirstData;
    void TrackAcceptedSock(uint32_t dwSock, bool bTrack);
    void CloseAcceptedSocks();

    WBASELIB::WLock m_udpAcceptLock;
    std::map<uint16_t, UdpAcceptItem> m_udpAccepts;
    std::atomic<uint32_t> m_dwMaxSessions{kDefaultMaxSessions};
    std::atomic<uint32_t> m_dwUdpPendingPerSource{SessionSourceLimits{}.dwUdpPendingPerSource};
    std::atomic<uint32_t> m_dwUdpPending{SessionSourceLimits{}.dwUdpPending};
    std::atomic<uint32_t> m_dwReconnectPerSource{SessionSourceLimits{}.dwReconnectPerSource};
    CSourceRateLimiter m_reconnectRate;
    // False (and logged) when the source has made too many reconnect requests of late.
    bool AllowReconnectFrom(uint32_t dwIP);

    WBASELIB::WLock m_startLock; // Start and Stop run one at a time
    std::atomic<bool> m_bStarted{false};
    // Closing, re-targeting and creating sessions pass here: open while started, closed by
    // Stop before it frees a session.
    sessionlayer::CStopGate m_stopGate;
};

template <typename Op>
HRESULT CWSessionManager::WithSession(uint16_t wSessionID, bool bWrite, Op&& op)
{
    // Opened before the lock, so the session's call-outs run after it is released.
    sessionlayer::CCallOutScope callOuts;
    if (bWrite)
        m_tableLock.WriteLock();
    else
        m_tableLock.ReadLock();
    auto it = m_sessions.find(wSessionID);
    const HRESULT hr = it != m_sessions.end() ? op(*it->second) : E_FAIL;
    if (bWrite)
        m_tableLock.WriteUnlock();
    else
        m_tableLock.ReadUnlock();
    return hr;
}
