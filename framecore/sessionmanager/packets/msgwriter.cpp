/*
 * Builds session packets and sends them through the network component. Requests and data packets
 * are made in allocator buffers that the caller owns and can send with SendBuffer; replies, acks,
 * heartbeats, byes and pings are written into a stack array and sent at once. Both ways meet in
 * SendPacket, which picks TCP or UDP and turns the network's result into an HRESULT, while
 * SendTcpPieces calls the network directly. Init must come first: before it, and after Uninit, the
 * makers return null and the senders return an error.
 */
#include "sessionmanager/packets/msgwriter.h"

#include "sessionmanager/sessiondefine.h"
#include "sessionmanager/sessionlog.h"
#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/security/sessionsecurity.h"

#include <vector>

using sessionlayer::kLogTrace;

namespace {
// Room for the fixed part of a request and any offer a nibble can count.
constexpr uint32_t kReqBufferSize = 266;

// Would-block gets a code of its own so that callers can tell a send that has to wait from one
// that failed; results not listed here become E_FAIL.
HRESULT SendResult(uint32_t result)
{
    switch (result)
    {
    case WNET_OK:
        return S_OK;
    case WNET_ERR_INVALID_ARG:
        return E_INVALIDARG;
    case WNET_ERR_WOULD_BLOCK:
        return SESSION_E_PENDING;
    default:
        return E_FAIL;
    }
}
} // namespace

// Stores both pointers without taking a reference, so the caller must keep the two objects alive
// while the writer uses them. When either is null, the earlier pointers stay as they were.
bool CMsgWriter::Init(IWNetwork* pNetwork, IMemoryAllocator* pAllocator)
{
    if (!pNetwork || !pAllocator)
        return false;
    m_pNetwork.store(pNetwork, std::memory_order_release);
    m_pAllocator.store(pAllocator, std::memory_order_release);
    return true;
}

// Stops later calls only. A call that has already loaded a pointer goes on using it, so the
// network and the allocator must outlive the calls in progress.
void CMsgWriter::Uninit()
{
    m_pNetwork.store(nullptr, std::memory_order_release);
    m_pAllocator.store(nullptr, std::memory_order_release);
}

IWBuffer* CMsgWriter::AllocBuffer(uint32_t size, bool zeroFill)
{
    IMemoryAllocator* allocator = m_pAllocator.load(std::memory_order_acquire);
    IWBuffer* buffer = nullptr;
    // A null result stands both for a missing allocator and for a failed allocation. Callers that
    // pass false must write the bytes they send themselves, since AllocUnfilled does not clear
    // them.
    if (!allocator || FAILED(zeroFill ? allocator->Alloc(size, &buffer) : allocator->AllocUnfilled(size, &buffer)))
        return nullptr;
    return buffer;
}

IWBuffer* CMsgWriter::MakeSessionReq(uint16_t wApplicationID, uint16_t wSrcSessionID, uint8_t bSessionType)
{
    IWBuffer* buffer = AllocBuffer(kReqBufferSize);
    if (!buffer)
        return nullptr;
    uint8_t types[SESSION_REQ_MAX_TYPES];
    const uint32_t count = GetSupportedSecurityTypes(types, GetSupportedSecurityCount());
    void* p = nullptr;
    buffer->GetBuffer(&p);
    const uint32_t size =
        WriteSessionReq(static_cast<uint8_t*>(p), wApplicationID, wSrcSessionID, bSessionType, types, count);
    // The buffer is allocated for the largest offer, so the length is cut here to what was really
    // written; otherwise the unused tail would be sent too.
    buffer->SetDataLen(size);
    return buffer;
}

IWBuffer* CMsgWriter::MakeSessionRereq(uint16_t wDstSessionID, uint8_t bVersion, uint16_t wApplicationID,
                                       uint16_t wSrcSessionID, uint8_t bSessionType, uint8_t bSecurityType,
                                       uint16_t wLastRecvSeq)
{
    IWBuffer* buffer = AllocBuffer(SESSION_REREQ_SIZE);
    if (!buffer)
        return nullptr;
    void* p = nullptr;
    buffer->GetBuffer(&p);
    buffer->SetDataLen(WriteSessionRereq(static_cast<uint8_t*>(p), wDstSessionID, bVersion, wApplicationID,
                                         wSrcSessionID, bSessionType, bSecurityType, wLastRecvSeq));
    return buffer;
}

IWBuffer* CMsgWriter::MakeSessionData(uint16_t wDstSessionID, uint8_t bVersion, uint16_t wSeqNum,
                                      ISessionSecurity* pSecurity, bool bUnreliable, const uint8_t* pbData,
                                      uint32_t dwDataLen)
{
    // The piece lives on this stack frame, which is enough because the payload is copied or
    // encrypted into the new buffer before the call returns.
    const WNET_PIECE piece{pbData, dwDataLen};
    return MakeSessionDataPieces(wDstSessionID, bVersion, wSeqNum, pSecurity, bUnreliable, &piece, 1);
}

IWBuffer* CMsgWriter::MakeSessionDataPieces(uint16_t wDstSessionID, uint8_t bVersion, uint16_t wSeqNum,
                                            ISessionSecurity* pSecurity, bool bUnreliable, const WNET_PIECE* pPieces,
                                            uint32_t dwCount)
{
    if (!pPieces && dwCount > 0)
        return nullptr;
    // Summed in 64 bits so that large pieces cannot wrap past the size test below: two of
    // 0x80000000 bytes would add up to 0 in 32 bits.
    uint64_t dataLen = 0;
    for (uint32_t i = 0; i < dwCount; ++i)
    {
        if (!pPieces[i].pData && pPieces[i].nLength > 0)
            return nullptr;
        dataLen += pPieces[i].nLength;
    }
    const uint32_t head = bUnreliable ? SESSION_DATA_HEAD_UNRELIABLE : SESSION_DATA_HEAD_RELIABLE;
    const uint8_t securityType = pSecurity ? pSecurity->GetSecurityType() : uint8_t{SECURITY_TYPE_NONE};
    // The AES form takes one lead byte plus the payload rounded up to whole 16-byte blocks: 0
    // bytes need head + 1, 16 need head + 17, and 17 need head + 33. Other types are sized as head
    // plus plain length.
    const uint64_t total = securityType == SECURITY_TYPE_AES_ECB ? head + 1 + 16 * ((dataLen + 15) / 16)
                                                                 : head + dataLen;
    // wPacketSize is 16 bits: a larger packet would carry a size its reader cannot trust.
    if (total > SESSION_MAX_PACKET_SIZE)
    {
        SESSION_LOG(kLogTrace, "MakeSessionData packet too large,dst sessionid = %d,size = %llu.\n",
                    wDstSessionID, static_cast<unsigned long long>(total));
        return nullptr;
    }
    const auto dwDataLen = static_cast<uint32_t>(dataLen);
    // The head, the sequence number and the payload (or its cipher text, padding included) are
    // all written below, and the packet goes out with exactly that length.
    IWBuffer* buffer = AllocBuffer(static_cast<uint32_t>(total), false);
    if (!buffer)
    {
        SESSION_LOG(kLogTrace, "MakeSessionData alloc memory failed,dst sessionid = %d,size = %d.\n",
                    wDstSessionID, static_cast<int>(total));
        return nullptr;
    }
    void* p = nullptr;
    uint32_t capacity = 0;
    buffer->GetBuffer(&p);
    buffer->GetBufferSize(&capacity);
    auto* bytes = static_cast<uint8_t*>(p);
    // The total goes into the head before the payload is encrypted, so the size worked out above
    // has to match what Encrypt produces. A new cipher that adds bytes needs its own case there.
    WriteSessionHead(bytes, static_cast<uint16_t>(total), wDstSessionID, SESSION_PACKET_DATA, bVersion);
    if (!bUnreliable)
        SetDataSeq(buffer, wSeqNum);
    // AppendData continues from the data length, so the length must cover the head before the
    // plain pieces are added. The cipher path writes at bytes + head itself and sets the length
    // afterwards.
    buffer->SetDataLen(head);

    bool ok = true;
    if (securityType != SECURITY_TYPE_NONE)
    {
        // The cipher reads one run of plain text: pieces are joined first (an empty payload
        // may come without a pointer; the cipher still writes its lead byte).
        static const uint8_t kEmpty = 0;
        // One vector per thread keeps its capacity between calls, which saves an allocation per
        // packet and needs no lock. Its contents are valid only until the same thread joins pieces
        // again.
        thread_local std::vector<uint8_t> joined;
        const uint8_t* in = &kEmpty;
        // A single piece is already one run and is encrypted straight from the caller's memory,
        // without the copy.
        if (dwCount == 1 && pPieces[0].nLength > 0)
            in = static_cast<const uint8_t*>(pPieces[0].pData);
        else if (dwDataLen > 0)
        {
            joined.clear();
            for (uint32_t i = 0; i < dwCount; ++i)
            {
                const auto* piece = static_cast<const uint8_t*>(pPieces[i].pData);
                joined.insert(joined.end(), piece, piece + pPieces[i].nLength);
            }
            in = joined.data();
        }
        uint32_t inUsed = 0, outUsed = 0;
        ok = pSecurity->Encrypt(in, dwDataLen, &inUsed, bytes + head, capacity - head, &outUsed);
        if (ok)
            buffer->SetDataLen(head + outUsed);
        else
            SESSION_LOG(kLogTrace,
                        "MakeSessionData encrypt data failed,dst sessionid = %d,size = %d,security type = %d.\n",
                        wDstSessionID, static_cast<int>(total), securityType);
    }
    else
    {
        // Empty pieces are skipped because they may come with a null pointer. With no pieces at
        // all the packet is just its head.
        for (uint32_t i = 0; ok && i < dwCount; ++i)
            if (pPieces[i].nLength > 0)
                ok = SUCCEEDED(buffer->AppendData(pPieces[i].pData, pPieces[i].nLength));
    }
    if (!ok)
    {
        // This is the buffer's only reference so far, so a half-built packet is freed and never
        // reaches the caller.
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// Writes the number directly behind the session head and mirrors it in the buffer's user data, so
// the two must be changed together, through this method. It is meant for reliable packets only, as
// unreliable ones are built without this field. The user data holds the number itself in a
// pointer's shape and must not be dereferenced.
void CMsgWriter::SetDataSeq(IWBuffer* pPacket, uint16_t wSeqNum)
{
    void* p = nullptr;
    pPacket->GetBuffer(&p);
    sessionwire::PutU16(static_cast<uint8_t*>(p) + SESSION_HEAD_SIZE, wSeqNum);
    // The ack buffer finds the packet's sequence number here.
    pPacket->SetUserData(reinterpret_cast<void*>(static_cast<uintptr_t>(wSeqNum)));
}

HRESULT CMsgWriter::SendPacket(const uint8_t* pbData, uint32_t dwLen, uint32_t dwSock, bool bTcp,
                               uint32_t dwIP, uint16_t wPort)
{
    IWNetwork* network = m_pNetwork.load(std::memory_order_acquire);
    if (!network)
        return E_POINTER;
    // Checked after the network, so a writer without one reports E_POINTER even when the socket is
    // 0 as well.
    if (dwSock == 0)
        return SESSION_E_NO_SOCKET;
    // The address and port matter for UDP only; a TCP socket already has its peer, and both values
    // are ignored.
    return SendResult(bTcp ? network->TcpSend(dwSock, pbData, dwLen)
                           : network->UdpSendTo(dwSock, pbData, dwLen, dwIP, wPort));
}

HRESULT CMsgWriter::SendTcpPieces(const WNET_PIECE* pPieces, uint32_t dwCount, uint32_t dwSock)
{
    IWNetwork* network = m_pNetwork.load(std::memory_order_acquire);
    if (!network)
        return E_POINTER;
    if (dwSock == 0)
        return SESSION_E_NO_SOCKET;
    return SendResult(network->TcpSendPieces(dwSock, pPieces, dwCount));
}

// Sends without releasing: the caller keeps its reference and can send the same buffer again, for
// example as a retransmission.
HRESULT CMsgWriter::SendBuffer(IWBuffer* pBuffer, uint32_t dwSock, bool bTcp, uint32_t dwIP, uint16_t wPort)
{
    if (!pBuffer)
        return E_POINTER;
    void* p = nullptr;
    uint32_t len = 0;
    pBuffer->GetBuffer(&p);
    pBuffer->GetDataLen(&len);
    return SendPacket(static_cast<const uint8_t*>(p), len, dwSock, bTcp, dwIP, wPort);
}

HRESULT CMsgWriter::WriteSessionRep(uint16_t wDstSessionID, uint16_t wSrcSessionID, uint8_t bResult,
                                    uint8_t bSecurityType, uint16_t wLastRecvSeq, uint32_t dwSock, bool bTcp,
                                    uint32_t dwIP, uint16_t wPort)
{
    uint8_t packet[SESSION_REP_SIZE];
    // The leading :: selects the free function that fills the packet. Without it, the name would
    // find this class's member of the same name.
    const uint32_t n = ::WriteSessionRep(packet, wDstSessionID, wSrcSessionID, bResult, bSecurityType, wLastRecvSeq);
    return SendPacket(packet, n, dwSock, bTcp, dwIP, wPort);
}

// Shared by the bye, heartbeat and heartbeat ack packets, which differ only in their type byte and
// carry nothing after the head.
HRESULT CMsgWriter::WriteHeadOnly(uint8_t bType, uint16_t wDstSessionID, uint8_t bVersion, uint32_t dwSock,
                                  bool bTcp, uint32_t dwIP, uint16_t wPort)
{
    uint8_t packet[SESSION_HEAD_SIZE];
    const uint32_t n = WriteSessionHeadOnly(packet, bType, wDstSessionID, bVersion);
    return SendPacket(packet, n, dwSock, bTcp, dwIP, wPort);
}

HRESULT CMsgWriter::WriteSessionBye(uint16_t wDstSessionID, uint8_t bVersion, uint32_t dwSock, bool bTcp,
                                    uint32_t dwIP, uint16_t wPort)
{
    return WriteHeadOnly(SESSION_PACKET_BYE, wDstSessionID, bVersion, dwSock, bTcp, dwIP, wPort);
}

HRESULT CMsgWriter::WriteSessionHeartbeat(uint16_t wDstSessionID, uint8_t bVersion, uint32_t dwSock, bool bTcp,
                                          uint32_t dwIP, uint16_t wPort)
{
    return WriteHeadOnly(SESSION_PACKET_HEARTBEAT, wDstSessionID, bVersion, dwSock, bTcp, dwIP, wPort);
}

HRESULT CMsgWriter::WriteSessionHeartbeatAck(uint16_t wDstSessionID, uint8_t bVersion, uint32_t dwSock,
                                             bool bTcp, uint32_t dwIP, uint16_t wPort)
{
    return WriteHeadOnly(SESSION_PACKET_HEARTBEAT_ACK, wDstSessionID, bVersion, dwSock, bTcp, dwIP, wPort);
}

HRESULT CMsgWriter::WriteSessionAck(uint16_t wDstSessionID, uint8_t bVersion, uint16_t wSeqNum, uint32_t dwSock,
                                    bool bTcp, uint32_t dwIP, uint16_t wPort)
{
    uint8_t packet[SESSION_ACK_SIZE];
    const uint32_t n = ::WriteSessionAck(packet, wDstSessionID, bVersion, wSeqNum);
    return SendPacket(packet, n, dwSock, bTcp, dwIP, wPort);
}

// Goes over UDP only, and dwIP serves twice: as the destination and as the address written into
// the packet.
HRESULT CMsgWriter::WriteSessionPing(uint32_t dwSock, uint32_t dwIP, uint16_t wPort, uint32_t dwPingTime)
{
    uint8_t packet[SESSION_PING_SIZE];
    const uint32_t n = ::WriteSessionPing(packet, SESSION_PACKET_PING, dwIP, dwPingTime);
    return SendPacket(packet, n, dwSock, false, dwIP, wPort);
}

// Here the two addresses are separate: dwPingIP is written into the packet, while dwIP and wPort
// say where it is sent.
HRESULT CMsgWriter::WriteSessionPingRep(uint32_t dwSock, uint32_t dwPingIP, uint32_t dwPingTime, uint32_t dwIP,
                                        uint16_t wPort)
{
    uint8_t packet[SESSION_PING_SIZE];
    const uint32_t n = ::WriteSessionPing(packet, SESSION_PACKET_PING_REP, dwPingIP, dwPingTime);
    return SendPacket(packet, n, dwSock, false, dwIP, wPort);
}
