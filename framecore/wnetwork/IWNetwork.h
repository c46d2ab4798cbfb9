// The network component's interface: TCP and UDP sockets by id, their events, options,
// listening sockets, ping, pacing and the proxy setting. Each method forwards to the WNET_
// function of the same name.
#pragma once

#include "framework/IUnknown.h"
#include "wbase/WNotify.h"
#include "wnetwork/wnetdefine.h"
#include "wnetwork/proxy/wnetproxy.h"

#include <cstdint>
#include <vector>

// {ECAE2E31-47F3-4365-9552-158C0C727CFB}
inline constexpr IID IID_IWNetwork = {0xECAE2E31, 0x47F3, 0x4365,
                                      {0x95, 0x52, 0x15, 0x8C, 0x0C, 0x72, 0x7C, 0xFB}};

// Addresses are IPv4 in network byte order, ports in host byte order. Results are the network's
// small result codes (WNET_OK ...), not HRESULTs.
class IWNetwork : public IUnknown
{
public:
    virtual uint32_t SetProxyConfig(const WNET_PROXY_CONFIG* config) = 0;
    virtual uint32_t TestProxy(const WNET_PROXY_CONFIG* config, const char* host, uint16_t port) = 0;
    virtual uint32_t AddListen(uint32_t ip, uint16_t port, const WBASE_NOTIFY* notify) = 0;
    virtual uint32_t RemoveListen(uint32_t id) = 0;
    virtual uint32_t CreateTcpSock(uint32_t ip, uint16_t port, uint32_t timeoutMs, const WBASE_NOTIFY* notify,
                                   void* user) = 0;
    virtual uint32_t SetSockNotify(uint32_t id, const WBASE_NOTIFY* notify) = 0;
    virtual uint32_t PauseRecv(uint32_t id, bool pause) = 0;
    virtual uint32_t SetSockUserData(uint32_t id, void* user) = 0;
    virtual uint32_t TcpSend(uint32_t id, const void* data, uint32_t length) = 0;
    // The pieces' bytes in order, taken whole or refused whole as one TcpSend of them joined
    // would be; written from where they lie. A stand-in network may keep this joining form.
    virtual uint32_t TcpSendPieces(uint32_t id, const WNET_PIECE* pieces, uint32_t count)
    {
        if (!pieces || count == 0)
            return WNET_ERR_INVALID_ARG;
        std::vector<uint8_t> joined;
        for (uint32_t i = 0; i < count; ++i)
        {
            if (pieces[i].nLength > 0 && !pieces[i].pData)
                return WNET_ERR_INVALID_ARG;
            const auto* bytes = static_cast<const uint8_t*>(pieces[i].pData);
            joined.insert(joined.end(), bytes, bytes + pieces[i].nLength);
        }
        if (joined.size() > UINT32_MAX)
            return WNET_ERR_INVALID_ARG;
        return TcpSend(id, joined.data(), static_cast<uint32_t>(joined.size()));
    }
    virtual WNET_EVENT* PopupMsg(uint32_t id, uint32_t reserved) = 0;
    virtual uint32_t FreeEvent(uint32_t reserved, WNET_EVENT* event) = 0;
    virtual uint32_t SetSockOpt(uint32_t id, uint32_t option, void* value, int* length) = 0;
    virtual uint32_t GetSockOpt(uint32_t id, uint32_t option, void* value, int* length) = 0;
    virtual uint32_t CloseTcpSock(uint32_t id) = 0;
    virtual uint32_t CreateUdpSock(uint32_t ip, uint16_t port, bool asyncSend, const WBASE_NOTIFY* notify,
                                   void* user) = 0;
    virtual uint32_t SetUdpSockNotify(uint32_t id, const WBASE_NOTIFY* notify) = 0;
    virtual uint32_t SetUdpSockUserData(uint32_t id, void* user) = 0;
    virtual uint32_t JoinMulticast(uint32_t id, uint32_t group) = 0;
    virtual uint32_t LeaveMulticast(uint32_t id, uint32_t group) = 0;
    virtual uint32_t UdpSendTo(uint32_t id, const void* data, uint32_t length, uint32_t ip, uint16_t port) = 0;
    virtual WNET_EVENT* PopupUdpMsg(uint32_t id, uint32_t reserved) = 0;
    virtual uint32_t FreeUdpEvent(uint32_t reserved, WNET_EVENT* event) = 0;
    virtual uint32_t SetUdpSockOpt(uint32_t id, uint32_t option, void* value, int* length) = 0;
    virtual uint32_t GetUdpSockOpt(uint32_t id, uint32_t option, void* value, int* length) = 0;
    virtual uint32_t CloseUdpSock(uint32_t id) = 0;
    virtual uint32_t InitPacedCtr(bool paced, uint32_t bitrate) = 0;
    virtual uint32_t AddPing(uint32_t ip, const WBASE_NOTIFY* notify) = 0;
    virtual uint32_t GetPingResult(uint32_t ip, int* minimum, int* maximum, int* average) = 0;
    virtual uint32_t RemovePing(uint32_t ip, const WBASE_NOTIFY* notify) = 0;
    virtual WNET_EVENT* AllocEvent() = 0;
    virtual WNET_EVENT* AllocUdpEvent() = 0;
    virtual uint32_t GetProxyConfig(WNET_PROXY_CONFIG* out) = 0;

protected:
    ~IWNetwork() = default;
};
