// The network library as a framework service: the framework object aggregates it and hands it
// out for IID_IWNetwork. Every IWNetwork method is a one-line forward to its WNET_ function.
#pragma once

#include "framework/FrameUnknown.h"
#include "wnetwork/IWNetwork.h"

namespace Kestrune {
// Just a pointer to it passes through this class, so a declaration is enough and no logging header
// is needed here.
class ILogMgr;
}

namespace WNET_NETWORK {

// Joins two faces in one object: IWNetwork for clients, and the non-delegating query of
// CFrameUnknown for the owner. The destructor of IWNetwork is protected and not virtual, so
// clients give up their reference with Release and cannot delete through the interface. Start and
// stop are not part of IWNetwork, so calling them takes the concrete type.
class CFWNetwork : public IWNetwork, public FRAMEWORKSDK::CFrameUnknown
{
public:
    explicit CFWNetwork(IUnknown* outer);
    ~CFWNetwork() override;

    // Answers for this object itself instead of asking the owner first. If it delegated as
    // QueryInterface does, an owner that forwards a query here would get the same query back,
    // without end.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // These three go to the owner so that the aggregate has one identity and one reference count:
    // a client holding IWNetwork can query it for the owner's other interfaces, and its reference
    // counts for the whole.
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    uint32_t SetProxyConfig(const WNET_PROXY_CONFIG* config) override;
    uint32_t TestProxy(const WNET_PROXY_CONFIG* config, const char* host, uint16_t port) override;
    uint32_t AddListen(uint32_t ip, uint16_t port, const WBASE_NOTIFY* notify) override;
    uint32_t RemoveListen(uint32_t id) override;
    uint32_t CreateTcpSock(uint32_t ip, uint16_t port, uint32_t timeoutMs, const WBASE_NOTIFY* notify,
                           void* user) override;
    uint32_t SetSockNotify(uint32_t id, const WBASE_NOTIFY* notify) override;
    uint32_t PauseRecv(uint32_t id, bool pause) override;
    uint32_t SetSockUserData(uint32_t id, void* user) override;
    uint32_t TcpSend(uint32_t id, const void* data, uint32_t length) override;
    uint32_t TcpSendPieces(uint32_t id, const WNET_PIECE* pieces, uint32_t count) override;
    WNET_EVENT* PopupMsg(uint32_t id, uint32_t reserved) override;
    uint32_t FreeEvent(uint32_t reserved, WNET_EVENT* event) override;
    uint32_t SetSockOpt(uint32_t id, uint32_t option, void* value, int* length) override;
    uint32_t GetSockOpt(uint32_t id, uint32_t option, void* value, int* length) override;
    uint32_t CloseTcpSock(uint32_t id) override;
    uint32_t CreateUdpSock(uint32_t ip, uint16_t port, bool asyncSend, const WBASE_NOTIFY* notify,
                           void* user) override;
    uint32_t SetUdpSockNotify(uint32_t id, const WBASE_NOTIFY* notify) override;
    uint32_t SetUdpSockUserData(uint32_t id, void* user) override;
    uint32_t JoinMulticast(uint32_t id, uint32_t group) override;
    uint32_t LeaveMulticast(uint32_t id, uint32_t group) override;
    uint32_t UdpSendTo(uint32_t id, const void* data, uint32_t length, uint32_t ip, uint16_t port) override;
    WNET_EVENT* PopupUdpMsg(uint32_t id, uint32_t reserved) override;
    uint32_t FreeUdpEvent(uint32_t reserved, WNET_EVENT* event) override;
    uint32_t SetUdpSockOpt(uint32_t id, uint32_t option, void* value, int* length) override;
    uint32_t GetUdpSockOpt(uint32_t id, uint32_t option, void* value, int* length) override;
    uint32_t CloseUdpSock(uint32_t id) override;
    uint32_t InitPacedCtr(bool paced, uint32_t bitrate) override;
    uint32_t AddPing(uint32_t ip, const WBASE_NOTIFY* notify) override;
    uint32_t GetPingResult(uint32_t ip, int* minimum, int* maximum, int* average) override;
    uint32_t RemovePing(uint32_t ip, const WBASE_NOTIFY* notify) override;
    WNET_EVENT* AllocEvent() override;
    WNET_EVENT* AllocUdpEvent() override;
    uint32_t GetProxyConfig(WNET_PROXY_CONFIG* out) override;

    // Called by the framework object at start and stop.
    bool InitNetwork(bool tcp, bool udp, uint32_t maxTcp, uint32_t maxUdp, const char* logFolder);
    void ReleaseNetwork();
    void SetLogLevel(int level);
    void SetLogMgr(Kestrune::ILogMgr* manager, int64_t logger);
    // Reads the local copy without a lock. The field is a plain integer, so SetLogMgr and
    // ReleaseNetwork must not run on another thread at the same time.
    int64_t GetLogger() const { return m_logger; }

private:
    // 0 before the first SetLogMgr and after ReleaseNetwork. It is a bare handle that this class
    // does not own, so the destructor has nothing to release for it.
    int64_t m_logger = 0;
};

} // namespace WNET_NETWORK
