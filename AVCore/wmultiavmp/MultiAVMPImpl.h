// The media processor component "MultiAVMP": one control session to the room's media server
// (its own session thread), the two shared UDP listens of the media sessions, the 2000 ms tick
// that reconnects the control session and lost subscriptions, the server's send grants, and the
// relay hooks of the optional client-to-client component.
//
// Threads: the owner calls the interfaces; the control session's thread runs the session
// callbacks, the command dispatcher and the thread messages; the timer thread runs the tick.
// Login2, Connect, Logout and the tick run one at a time under the connect lock, so no tick
// restarts the control session once Logout has returned. That lock is never held while calling
// the owner, and the control thread never takes it, so stopping that thread under it is safe.
#pragma once

#include "wmultiavmp/session/BaseSession.h"
#include "wmultiavmp/GlobalInterface.h"
#include "wmultiavmp/IC2CTransferNotify.h"
#include "wmultiavmp/IKvpAVMP.h"
#include "wmultiavmp/IMultiAVMP.h"
#include "wmultiavmp/commands/MediaCmdDispatcher.h"
#include "wmultiavmp/session/ReconnectorState.h"
#include "wmultiavmp/session/SendGrantList.h"
#include "wmultiavmp/session/SourceManager.h"

#include "framework/FrameUnknown.h"
#include "framework/IWTimer.h"
#include "wbase/WLock.h"
#include "wbase/WNotify.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace wmultiavmp {

class CMediaReceiver;

// One subscribed remote stream. The two pause causes are the component's: the server is told
// the effective state, paused while either is set.
struct ReceiverItem
{
    std::string remoteUserId;
    uint8_t mediaType = 0;
    std::string mediaId;
    std::shared_ptr<CMediaReceiver> receiver;
    bool userPause = false;
    bool c2cPause = false;
    bool Paused() const { return userPause || c2cPause; }
};

inline constexpr uint32_t kReconnectTickMs = 2000;
inline constexpr uint16_t kFirstUdpListenPort = 10000;
inline constexpr uint16_t kLastUdpListenPort = 19999;
inline constexpr const char* kC2CMulticastAddr = "239.88.88.88";
inline constexpr uint16_t kC2CMulticastPort = 8888;

enum : uint32_t
{
    MSG_RECV_FROM_C2C = 201,
    MSG_SEND_TO_C2C = 202,
};

class CMultiAVMPImpl : public IMultiAVMP,
                       public FRAMEWORKSDK::CFrameUnknown,
                       public CBaseSession,
                       public IC2CTransferNotify,
                       public IKvpAVMP,
                       public IWTimer,
                       private IMediaCmdHandler
{
public:
    // The factory's entry: null with *hr = E_FAIL when no framework object is given.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);

    CMultiAVMPImpl(IUnknown* outer, IUnknown* framework, HRESULT* hr);
    ~CMultiAVMPImpl() override;

    // IUnknown, for both interfaces: delegates to the owner.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IMultiAVMP
    HRESULT Initialize(IUnknown* audioDevice, IUnknown* renderManager, IUnknown* sessionManager) override;
    HRESULT Initialize(IUnknown* audioDevice, IUnknown* renderManager, IUnknown* sessionManager,
                       IConfigCenter* configCenter) override;
    HRESULT Login(const GUID& guid, uint32_t userId, uint32_t checkCode, uint16_t appId, const char* serverAddrLink,
                  const WBASE_NOTIFY* notify) override;
    HRESULT Login2(const GUID& guid, uint32_t userId, uint32_t checkCode, uint16_t appId, const char* serverAddrLink,
                   const WBASE_NOTIFY* notify, bool reliable) override;
    HRESULT Logout() override;
    HRESULT AddSource(uint8_t mediaType, int32_t mediaId, IUnknown* source) override;
    HRESULT AddSource(uint8_t mediaType, int32_t mediaId, IUnknown* source, int32_t eType) override;
    HRESULT RemoveSource(uint8_t mediaType, int32_t mediaId) override;
    HRESULT RemoveAllSources() override;
    HRESULT EnableAutoAdjust(uint8_t mediaType, uint8_t mediaId, bool enable) override;
    HRESULT EnableAdaptiveBandwidth(uint8_t mediaType, uint8_t mediaId, bool enable) override;
    HRESULT SetVideoSourceMaxParam(uint8_t mediaId, const VideoSourceMaxParam* param) override;
    HRESULT EnableSend(uint8_t mediaType, int32_t mediaId, bool enable) override;
    HRESULT StartRecvMedia(uint32_t userId, uint8_t mediaType, int32_t mediaId, int32_t renderId) override;
    HRESULT StartRecvMedia(uint32_t userId, uint8_t mediaType, int32_t mediaId, int32_t renderId,
                           int32_t mode) override;
    HRESULT StopRecvMedia(uint32_t userId, uint8_t mediaType, int32_t mediaId) override;
    HRESULT PauseRecvMedia(uint32_t userId, uint8_t mediaType, int32_t mediaId, bool pause) override;
    HRESULT SetDataSink(uint32_t userId, uint64_t userValue, uint8_t mediaType, uint8_t mediaId,
                        IMediaDataSink* sink) override;
    HRESULT GetMixerUserID(int32_t* mixerUserId) override;
    HRESULT GetQosState(MultiAVQosState* state) override;
    HRESULT EnableReuseUdpPort(bool enable) override;
    HRESULT WriteMediaSample(uint32_t userId, uint8_t mediaType, uint8_t mediaId, const uint8_t* data,
                             uint32_t length) override;
    HRESULT SimulationLogin(uint32_t userId, uint8_t mediaType, uint8_t mediaId) override;

    // IKvpAVMP
    HRESULT Connect(const char* serverAddrLink, const char* tokenPrefix, const char* guid, const char* userId,
                    IKvpAVMPListener* listener) override;
    HRESULT Disconnect() override;
    HRESULT Send(const uint8_t* data, uint32_t length) override;
    HRESULT AddSource(uint8_t mediaType, const char* mediaId, IUnknown* source) override;
    HRESULT RemoveSource(uint8_t mediaType, const char* mediaId) override;
    HRESULT EnableSend(uint8_t mediaType, const char* mediaId, bool enable) override;
    HRESULT StartRecvMedia(const char* remoteUserId, uint8_t mediaType, const char* mediaId,
                           int32_t renderId) override;
    HRESULT StopRecvMedia(const char* remoteUserId, uint8_t mediaType, const char* mediaId) override;
    HRESULT PauseRecvMedia(const char* remoteUserId, uint8_t mediaType, const char* mediaId, bool pause) override;
    HRESULT NotifyCpConnectResult(bool success) override;

    // IC2CTransferNotify
    HRESULT OnRecvFromC2C(uint32_t mediaUserId, uint8_t mediaType, uint8_t mediaId, uint16_t recv) override;
    HRESULT OnSendToC2C(uint32_t mediaUserId, uint8_t mediaType, uint8_t mediaId, uint16_t send) override;
    HRESULT OnC2CData(uint32_t mediaUserId, uint8_t mediaType, uint8_t mediaId, const uint8_t* data,
                      uint16_t length) override;

    // IWTimer: the reconnect tick.
    HRESULT OnTimer(uint32_t timerId) override;

    // Subscriptions held now, for inspection.
    size_t ReceiverCount();
    // The reconnect state of the control session, for inspection.
    const CReconnectorState& ReconnectState() const { return m_reconnect; }
    bool IsConnectMode() const { return m_bConnectMode.load(); }
    uint32_t AudioListenId() const { return m_nAudioListen.load(); }
    uint32_t VideoListenId() const { return m_nVideoListen.load(); }
    // Test seam: the ports the next login's listens are searched in, so that a test can hold
    // ports of a range nobody else on the machine uses.
    void SetUdpListenPortsForTesting(uint16_t first, uint16_t last)
    {
        m_firstUdpPort.store(first);
        m_lastUdpPort.store(last);
    }
    uint32_t TimerId() const { return m_nTimerId.load(); }

protected:
    // The framework ends: the control session, the media sessions, the tick and the QoS
    // manager's timer thread (which logs through the framework's log centre) all stop, as at
    // Logout and destruction, while the services they use still exist; the services held are
    // given back. A later login fails for want of a session manager.
    void OnFrameExit() override;

    // Control-session callbacks, on its thread.
    void OnSessionCreated(uint16_t sessionId) override;
    void OnSessionCreatFailed(uint16_t sessionId) override;
    void OnSessionReconnecting(uint16_t sessionId) override;
    void OnSessionReconnected(uint16_t sessionId) override;
    void OnSessionClosed(uint16_t sessionId) override;
    int OnSessionData(const uint8_t* data, uint32_t length, uint16_t sessionId) override;
    void ProcessMessage(uint32_t id, void* p, uint64_t v) override;

private:
    // Everything the component runs stops and the framework's services go back; at the
    // framework's exit and at destruction, whichever comes first (the second finds nothing).
    void Teardown();

    // What Login2 and Connect write and the other threads read, copied out under its lock.
    struct LoginState
    {
        std::string tokenPrefix = "1";
        std::string guidText;
        std::string userIdText;
        uint32_t checkCode = 0;
        std::string loginAddr;
        std::string currentServerAddr;
        uint16_t appId = 0;
        WBASE_NOTIFY notify{};
        IKvpAVMPListener* listener = nullptr;
        std::string userToken;
    };
    LoginState Snapshot() const;

    HRESULT DoConnect();
    // The reconnect tick, once. Never under m_connectMutex: the timer service calls OnTimer with
    // a lock of its own held, and OnTimer takes m_connectMutex.
    void StartTickTimer();
    void OpenUdpListens(const char* caller);
    void CloseUdpListens();
    // Runs the owner's notification (mode 5 only); never under a lock of this component.
    void NotifyOwner(uint64_t wparam);
    void OnLoginEstablished();
    std::string BuildUserToken() const;
    // Takes the timer id away and kills the timer; called without the connect lock, as the tick
    // may be waiting for it.
    void StopTimer();

    // Receivers and senders as a whole (Logout, an established login, the tick).
    void StopAllReceivers();
    void StopAllSenders();
    void RestartAllReceivers();
    void ReconnectLostReceivers();
    // Under the receiver lock.
    ReceiverItem* FindReceiver(const std::string& remoteUserId, uint8_t mediaType, const std::string& mediaId);
    void SendRecvRequest(const ReceiverItem& item, bool recv);
    void SendPauseRequest(const ReceiverItem& item, bool pause);
    uint32_t ListenFor(uint8_t mediaType) const;
    // Starts a sender's session on a grant that is already recorded (AddSource).
    void StartGrantedSender(CMediaSender& sender, const SendGrant& grant);
    // The source side of a send grant (8705) and of a stream-server selection (8721).
    void ActOnSendGrant(const MediaServerCmd& cmd, uint16_t sessionId);
    void ActOnStreamServer(const MediaServerCmd& cmd, uint16_t sessionId);
    // Thread messages 201 and 202.
    void ApplyRecvFromC2C(const std::string& userId, uint8_t mediaType, const std::string& mediaId, bool recv);
    void ApplySendToC2C(const std::string& userId, uint8_t mediaType, const std::string& mediaId, bool send);

    // IMediaCmdHandler: the server's commands, on the control thread.
    bool OfferCommand(tinyxml2::XMLElement* cmd) override;
    void OnLoginRep(const MediaServerCmd& cmd, uint16_t sessionId) override;
    void OnRecvRep(const MediaServerCmd& cmd, uint16_t sessionId) override;
    void OnSendEnable(const MediaServerCmd& cmd, uint16_t sessionId) override;
    void OnPauseRecvRep(const MediaServerCmd& cmd, uint16_t sessionId) override;
    void OnBye(const MediaServerCmd& cmd, uint16_t sessionId) override;
    void OnStreamRecvRep(const MediaServerCmd& cmd, uint16_t sessionId) override;
    void OnSelectStreamServer(const MediaServerCmd& cmd, uint16_t sessionId) override;
    void OnUnknownCmd(uint16_t id, uint16_t sessionId) override;

    // The shared implementation behind both interfaces (ids as text).
    HRESULT AddSourceText(uint8_t mediaType, const std::string& mediaId, IUnknown* source, int32_t eType);
    HRESULT RemoveSourceText(uint8_t mediaType, const std::string& mediaId);
    HRESULT EnableSendText(uint8_t mediaType, const std::string& mediaId, bool enable);
    HRESULT StartRecvText(const std::string& remoteUserId, uint8_t mediaType, const std::string& mediaId,
                          int32_t renderId, int32_t mode);
    HRESULT StopRecvText(const std::string& remoteUserId, uint8_t mediaType, const std::string& mediaId);
    HRESULT PauseRecvText(const std::string& remoteUserId, uint8_t mediaType, const std::string& mediaId, bool pause);

    mutable std::mutex m_stateMutex;
    LoginState m_state;
    CGlobalInterface m_global;
    bool m_bInitialized = false;
    IMediaDataSink* m_pGlobalSink = nullptr;
    uint64_t m_nGlobalSinkValue = 0;
    std::atomic<bool> m_bReuseUdpPort{true};
    std::atomic<uint16_t> m_firstUdpPort{kFirstUdpListenPort};
    std::atomic<uint16_t> m_lastUdpPort{kLastUdpListenPort};
    std::atomic<uint32_t> m_nAudioListen{0};
    std::atomic<uint32_t> m_nVideoListen{0};
    WBASELIB::WLock m_receiverLock;
    std::list<ReceiverItem> m_receivers; // guarded by m_receiverLock
    CSourceManager m_sources;
    CSendGrantList m_grants;
    std::atomic<int32_t> m_nMixerUserId{0};
    CReconnectorState m_reconnect{true};
    std::atomic<uint32_t> m_nTimerId{0};
    std::atomic<uint16_t> m_nControlSessionId{0};
    std::atomic<bool> m_bConnectMode{false};
    // Serialises Login2, Connect, Logout and the tick.
    std::mutex m_connectMutex;
    std::atomic<bool> m_bQosManager{false}; // holds a use of the process's QoS manager
};

} // namespace wmultiavmp
