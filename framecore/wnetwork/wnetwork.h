// The network library's flat interface. It owns the four managers (TCP, listen, UDP, ping) as
// process-wide singletons and routes every call to the right one; a call whose manager does
// not exist answers WNET_ERR_NO_MANAGER (null or 0 for the creating and pop functions).
// Init and Release run while no other thread uses the library.
#pragma once

#include "wbase/WNotify.h"
#include "wnetwork/wnetdefine.h"
#include "wnetwork/proxy/wnetproxy.h"

#include <cstdint>

namespace Kestrune {
class ILogMgr;
}

uint32_t WNET_Init(bool tcp, bool udp, uint32_t maxTcp, uint32_t maxUdp, const char* logFolder);
uint32_t WNET_Release();
uint32_t WNET_SetLogLevel(int level);
// Until this is called the library writes no log lines; (null, 0) silences it again.
uint32_t WNET_SetLogMgr(Kestrune::ILogMgr* manager, int64_t logger);

uint32_t WNET_SetProxyConfig(const WNET_PROXY_CONFIG* config);
uint32_t WNET_GetProxyConfig(WNET_PROXY_CONFIG* out);
uint32_t WNET_TestProxy(const WNET_PROXY_CONFIG* config, const char* host, uint16_t port);

uint32_t WNET_AddListen(uint32_t ip, uint16_t port, const WBASE_NOTIFY* notify);
uint32_t WNET_RemoveListen(uint32_t listenId);
uint32_t WNET_CreateTcpSock(uint32_t ip, uint16_t port, uint32_t timeoutMs, const WBASE_NOTIFY* notify,
                            void* user);
// Ids 1..255 are listening sockets; 0 and 256 up go to the TCP manager.
uint32_t WNET_SetSockNotify(uint32_t id, const WBASE_NOTIFY* notify);
uint32_t WNET_PauseRecv(uint32_t id, bool pause);
uint32_t WNET_SetSockUserData(uint32_t id, void* user);
uint32_t WNET_TcpSend(uint32_t id, const void* data, uint32_t length);
uint32_t WNET_TcpSendPieces(uint32_t id, const WNET_PIECE* pieces, uint32_t count);
WNET_EVENT* WNET_PopupMsg(uint32_t id, uint32_t reserved);
uint32_t WNET_SetSockOpt(uint32_t id, uint32_t option, void* value, int* length);
uint32_t WNET_GetSockOpt(uint32_t id, uint32_t option, void* value, int* length);
uint32_t WNET_CloseTcpSock(uint32_t id);

uint32_t WNET_CreateUdpSock(uint32_t ip, uint16_t port, bool asyncSend, const WBASE_NOTIFY* notify,
                            void* user);
uint32_t WNET_SetUdpSockNotify(uint32_t id, const WBASE_NOTIFY* notify);
uint32_t WNET_SetUdpSockUserData(uint32_t id, void* user);
uint32_t WNET_JoinMulticast(uint32_t id, uint32_t group);
uint32_t WNET_LeaveMulticast(uint32_t id, uint32_t group);
uint32_t WNET_UdpSendTo(uint32_t id, const void* data, uint32_t length, uint32_t ip, uint16_t port);
WNET_EVENT* WNET_PopupUdpMsg(uint32_t id, uint32_t reserved);
uint32_t WNET_FreeUdpEvent(uint32_t reserved, WNET_EVENT* event);
uint32_t WNET_SetUdpSockOpt(uint32_t id, uint32_t option, void* value, int* length);
uint32_t WNET_GetUdpSockOpt(uint32_t id, uint32_t option, void* value, int* length);
uint32_t WNET_CloseUdpSock(uint32_t id);
uint32_t WNET_InitPacedCtr(bool paced, uint32_t bitrate);

uint32_t WNET_AddPing(uint32_t ip, const WBASE_NOTIFY* notify);
uint32_t WNET_GetPingResult(uint32_t ip, int* minimum, int* maximum, int* average);
uint32_t WNET_RemovePing(uint32_t ip, const WBASE_NOTIFY* notify);

WNET_EVENT* WNET_AllocUdpEvent();
