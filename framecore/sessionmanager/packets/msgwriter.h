// The single packet writer of the session layer: builds every packet kind and sends it on a
// socket of the network component. It keeps no state besides its two pointers, so every
// thread uses it at once without a lock.
#pragma once

#include "framework/IMemoryAllocator.h"
#include "wnetwork/IWNetwork.h"

#include <atomic>
#include <cstdint>

class ISessionSecurity;

class CMsgWriter
{
public:
    CMsgWriter() = default;
    virtual ~CMsgWriter() = default;
    CMsgWriter(const CMsgWriter&) = delete;
    CMsgWriter& operator=(const CMsgWriter&) = delete;

    // Neither is owned or counted. False, storing nothing, when either is null.
    bool Init(IWNetwork* pNetwork, IMemoryAllocator* pAllocator);
    void Uninit();

    // Make: a new buffer with one reference for the caller, null when none is had. The caller
    // sends it with SendBuffer as often as it needs and releases it.
    IWBuffer* MakeSessionReq(uint16_t wApplicationID, uint16_t wSrcSessionID, uint8_t bSessionType);
    IWBuffer* MakeSessionRereq(uint16_t wDstSessionID, uint8_t bVersion, uint16_t wApplicationID,
                               uint16_t wSrcSessionID, uint8_t bSessionType, uint8_t bSecurityType,
                               uint16_t wLastRecvSeq);
    // bUnreliable: the 5-byte head without a sequence number. A reliable packet also keeps its
    // sequence number as the buffer's user data. Null as well when the packet would exceed
    // 65535 bytes or the cipher refuses the payload.
    IWBuffer* MakeSessionData(uint16_t wDstSessionID, uint8_t bVersion, uint16_t wSeqNum,
                              ISessionSecurity* pSecurity, bool bUnreliable, const uint8_t* pbData,
                              uint32_t dwDataLen);
    // The same with the payload given as pieces, framed in order into the packet.
    IWBuffer* MakeSessionDataPieces(uint16_t wDstSessionID, uint8_t bVersion, uint16_t wSeqNum,
                                    ISessionSecurity* pSecurity, bool bUnreliable, const WNET_PIECE* pPieces,
                                    uint32_t dwCount);
    // Gives a reliable data packet of MakeSessionData another sequence number, in its head and
    // its user data, so that the payload can be framed before the number is known.
    static void SetDataSeq(IWBuffer* pPacket, uint16_t wSeqNum);

    // S_OK; E_POINTER while unbound; SESSION_E_NO_SOCKET for socket 0; E_INVALIDARG when the
    // network refused the arguments; SESSION_E_PENDING when the socket cannot take more now;
    // E_FAIL otherwise. Address and port are used over UDP only.
    HRESULT SendPacket(const uint8_t* pbData, uint32_t dwLen, uint32_t dwSock, bool bTcp, uint32_t dwIP,
                       uint16_t wPort);
    HRESULT SendBuffer(IWBuffer* pBuffer, uint32_t dwSock, bool bTcp, uint32_t dwIP, uint16_t wPort);
    // Over TCP: the pieces' bytes in order, written from where they lie, taken or refused whole
    // (at most WNET_MAX_PIECES pieces of WNET_MAX_PIECES_LENGTH bytes in all).
    HRESULT SendTcpPieces(const WNET_PIECE* pPieces, uint32_t dwCount, uint32_t dwSock);

    // Write: build on the stack and send at once.
    HRESULT WriteSessionRep(uint16_t wDstSessionID, uint16_t wSrcSessionID, uint8_t bResult,
                            uint8_t bSecurityType, uint16_t wLastRecvSeq, uint32_t dwSock, bool bTcp,
                            uint32_t dwIP, uint16_t wPort);
    HRESULT WriteSessionBye(uint16_t wDstSessionID, uint8_t bVersion, uint32_t dwSock, bool bTcp,
                            uint32_t dwIP, uint16_t wPort);
    HRESULT WriteSessionHeartbeat(uint16_t wDstSessionID, uint8_t bVersion, uint32_t dwSock, bool bTcp,
                                  uint32_t dwIP, uint16_t wPort);
    HRESULT WriteSessionHeartbeatAck(uint16_t wDstSessionID, uint8_t bVersion, uint32_t dwSock, bool bTcp,
                                     uint32_t dwIP, uint16_t wPort);
    HRESULT WriteSessionAck(uint16_t wDstSessionID, uint8_t bVersion, uint16_t wSeqNum, uint32_t dwSock,
                            bool bTcp, uint32_t dwIP, uint16_t wPort);
    // Over UDP: the probed address is the destination; dwPingTime is the value the reply must
    // echo, chosen by the prober.
    HRESULT WriteSessionPing(uint32_t dwSock, uint32_t dwIP, uint16_t wPort, uint32_t dwPingTime);
    HRESULT WriteSessionPingRep(uint32_t dwSock, uint32_t dwPingIP, uint32_t dwPingTime, uint32_t dwIP,
                                uint16_t wPort);

private:
    // zeroFill false: for a packet whose every byte up to its data length is written here.
    IWBuffer* AllocBuffer(uint32_t size, bool zeroFill = true);
    HRESULT WriteHeadOnly(uint8_t bType, uint16_t wDstSessionID, uint8_t bVersion, uint32_t dwSock, bool bTcp,
                          uint32_t dwIP, uint16_t wPort);

    std::atomic<IWNetwork*> m_pNetwork{nullptr};
    std::atomic<IMemoryAllocator*> m_pAllocator{nullptr};
};
