/*
 * Puts a COM-style object in front of the WNET_ functions. Socket, event, ping and proxy calls
 * pass their arguments down in the same order and hand the result back unchanged; start-up is the
 * exception, as its result code becomes a bool. The logger handle is the one piece of state kept
 * in this object. InitNetwork belongs before the socket calls and ReleaseNetwork after them.
 */
#include "wnetwork/FWNetwork.h"

#include "wnetwork/wnetwork.h"

namespace WNET_NETWORK {

// The outer object is handed to the base, which supplies the GetOwner that the three IUnknown
// methods delegate to.
CFWNetwork::CFWNetwork(IUnknown* outer) : CFrameUnknown("WNetwork", outer, nullptr) {}

CFWNetwork::~CFWNetwork() = default;

HRESULT CFWNetwork::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // The object has two bases, so the cast is needed to hand out the IWNetwork part; a pointer to
    // the other base would lead to the wrong virtual table.
    if (iid == IID_IWNetwork)
        return GetInterface(static_cast<IWNetwork*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Any code other than WNET_OK becomes false, so the caller learns that the start failed but not
// why.
bool CFWNetwork::InitNetwork(bool tcp, bool udp, uint32_t maxTcp, uint32_t maxUdp, const char* logFolder)
{
    return WNET_Init(tcp, udp, maxTcp, maxUdp, logFolder) == WNET_OK;
}

void CFWNetwork::ReleaseNetwork()
{
    WNET_Release();
    // From here on GetLogger answers 0 until SetLogMgr is called again.
    m_logger = 0;
}

void CFWNetwork::SetLogLevel(int level) { WNET_SetLogLevel(level); }

void CFWNetwork::SetLogMgr(Kestrune::ILogMgr* manager, int64_t logger)
{
    // Just the handle is remembered, for GetLogger; the manager pointer is passed on and not kept
    // here.
    m_logger = logger;
    WNET_SetLogMgr(manager, logger);
}

uint32_t CFWNetwork::SetProxyConfig(const WNET_PROXY_CONFIG* c) { return WNET_SetProxyConfig(c); }
uint32_t CFWNetwork::TestProxy(const WNET_PROXY_CONFIG* c, const char* h, uint16_t p) { return WNET_TestProxy(c, h, p); }
uint32_t CFWNetwork::AddListen(uint32_t ip, uint16_t port, const WBASE_NOTIFY* n) { return WNET_AddListen(ip, port, n); }
uint32_t CFWNetwork::RemoveListen(uint32_t id) { return WNET_RemoveListen(id); }
uint32_t CFWNetwork::CreateTcpSock(uint32_t ip, uint16_t port, uint32_t t, const WBASE_NOTIFY* n, void* u)
{
    return WNET_CreateTcpSock(ip, port, t, n, u);
}
uint32_t CFWNetwork::SetSockNotify(uint32_t id, const WBASE_NOTIFY* n) { return WNET_SetSockNotify(id, n); }
uint32_t CFWNetwork::PauseRecv(uint32_t id, bool pause) { return WNET_PauseRecv(id, pause); }
uint32_t CFWNetwork::SetSockUserData(uint32_t id, void* u) { return WNET_SetSockUserData(id, u); }
uint32_t CFWNetwork::TcpSend(uint32_t id, const void* d, uint32_t len) { return WNET_TcpSend(id, d, len); }
// Overrides the interface's joining default: the array of pieces goes down as it is, with no
// joined copy made at this level. The argument checks of that default are not repeated here
// either.
uint32_t CFWNetwork::TcpSendPieces(uint32_t id, const WNET_PIECE* p, uint32_t n) { return WNET_TcpSendPieces(id, p, n); }
WNET_EVENT* CFWNetwork::PopupMsg(uint32_t id, uint32_t r) { return WNET_PopupMsg(id, r); }
// The reserved value comes first here but last in PopupMsg.
uint32_t CFWNetwork::FreeEvent(uint32_t r, WNET_EVENT* e) { return WNET_FreeEvent(r, e); }
// The length goes by pointer for setting as well as for getting, unlike in setsockopt, which takes
// it by value.
uint32_t CFWNetwork::SetSockOpt(uint32_t id, uint32_t o, void* v, int* l) { return WNET_SetSockOpt(id, o, v, l); }
uint32_t CFWNetwork::GetSockOpt(uint32_t id, uint32_t o, void* v, int* l) { return WNET_GetSockOpt(id, o, v, l); }
uint32_t CFWNetwork::CloseTcpSock(uint32_t id) { return WNET_CloseTcpSock(id); }
uint32_t CFWNetwork::CreateUdpSock(uint32_t ip, uint16_t port, bool a, const WBASE_NOTIFY* n, void* u)
{
    return WNET_CreateUdpSock(ip, port, a, n, u);
}
uint32_t CFWNetwork::SetUdpSockNotify(uint32_t id, const WBASE_NOTIFY* n) { return WNET_SetUdpSockNotify(id, n); }
uint32_t CFWNetwork::SetUdpSockUserData(uint32_t id, void* u) { return WNET_SetUdpSockUserData(id, u); }
uint32_t CFWNetwork::JoinMulticast(uint32_t id, uint32_t g) { return WNET_JoinMulticast(id, g); }
uint32_t CFWNetwork::LeaveMulticast(uint32_t id, uint32_t g) { return WNET_LeaveMulticast(id, g); }
uint32_t CFWNetwork::UdpSendTo(uint32_t id, const void* d, uint32_t len, uint32_t ip, uint16_t port)
{
    return WNET_UdpSendTo(id, d, len, ip, port);
}
WNET_EVENT* CFWNetwork::PopupUdpMsg(uint32_t id, uint32_t r) { return WNET_PopupUdpMsg(id, r); }
// UDP events have a free call of their own, the counterpart of PopupUdpMsg and AllocUdpEvent.
uint32_t CFWNetwork::FreeUdpEvent(uint32_t r, WNET_EVENT* e) { return WNET_FreeUdpEvent(r, e); }
uint32_t CFWNetwork::SetUdpSockOpt(uint32_t id, uint32_t o, void* v, int* l) { return WNET_SetUdpSockOpt(id, o, v, l); }
uint32_t CFWNetwork::GetUdpSockOpt(uint32_t id, uint32_t o, void* v, int* l) { return WNET_GetUdpSockOpt(id, o, v, l); }
uint32_t CFWNetwork::CloseUdpSock(uint32_t id) { return WNET_CloseUdpSock(id); }
uint32_t CFWNetwork::InitPacedCtr(bool paced, uint32_t rate) { return WNET_InitPacedCtr(paced, rate); }
// A ping is named by its address, not by a socket id, and the notify target is passed again when
// it is removed.
uint32_t CFWNetwork::AddPing(uint32_t ip, const WBASE_NOTIFY* n) { return WNET_AddPing(ip, n); }
uint32_t CFWNetwork::GetPingResult(uint32_t ip, int* mn, int* mx, int* avg) { return WNET_GetPingResult(ip, mn, mx, avg); }
uint32_t CFWNetwork::RemovePing(uint32_t ip, const WBASE_NOTIFY* n) { return WNET_RemovePing(ip, n); }
WNET_EVENT* CFWNetwork::AllocEvent() { return WNET_AllocEvent(); }
WNET_EVENT* CFWNetwork::AllocUdpEvent() { return WNET_AllocUdpEvent(); }
uint32_t CFWNetwork::GetProxyConfig(WNET_PROXY_CONFIG* out) { return WNET_GetProxyConfig(out); }

} // namespace WNET_NETWORK
