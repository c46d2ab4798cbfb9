#include "sessionmanager/packets/tcppacketreader.h"

#include "sessionmanager/sessionlog.h"
#include "sessionmanager/packets/sessionpacket.h"

#include <algorithm>
#include <cstring>

using sessionlayer::kLogTrace;

CTcpPacketReader::~CTcpPacketReader() { Reset(); }

bool CTcpPacketReader::Init(IMemoryAllocator* pAllocator, ITcpPacketCallback* pCallback)
{
    if (!pAllocator || !pCallback)
        return false;
    m_pAllocator = pAllocator;
    m_pCallback = pCallback;
    return true;
}

void CTcpPacketReader::Reset()
{
    if (m_pPacket)
    {
        m_pPacket->Release();
        m_pPacket = nullptr;
    }
    m_nHeadCount = 0;
}

bool CTcpPacketReader::CheckPacketHead(uint16_t wUserSessionID, uint16_t wDstSessionID,
                                       uint16_t wPacketSize, uint8_t bVersion, uint8_t bPacketType)
{
    if (wDstSessionID != wUserSessionID)
    {
        SESSION_LOG(kLogTrace, "CheckPacketHead error,wUserSessionID = %d, wDstSessionID = %d.\n",
                    wUserSessionID, wDstSessionID);
        return false;
    }
    if (wPacketSize < SESSION_HEAD_SIZE)
    {
        SESSION_LOG(kLogTrace,
                    "CheckPacketHead error,wPacketSize too small. wPacketSize = %d, DstSessionID = %d.\n",
                    wPacketSize, wDstSessionID);
        return false;
    }
    if (bVersion != m_bVersion)
    {
        SESSION_LOG(kLogTrace, "CheckPacketHead error,bVersion = %d.\n", bVersion);
        return false;
    }
    if (bPacketType >= SESSION_PACKET_TYPE_COUNT)
    {
        SESSION_LOG(kLogTrace, "CheckPacketHead error,bPacketType = %d.\n", bPacketType);
        return false;
    }
    return true;
}

bool CTcpPacketReader::ProcessTcpPacket(WNET_EVENT* ev, uint16_t wUserSessionID)
{
    if (!m_pAllocator || !ev)
        return false;
    if (ev->nDataLen > 0 && !ev->pData)
        return false;
    if (ev->nSockID != m_dwSock)
    {
        Reset();
        m_dwSock = ev->nSockID;
    }

    const uint8_t* src = static_cast<const uint8_t*>(ev->pData);
    const uint32_t total = ev->nDataLen;
    uint32_t remaining = total;
    uint32_t collected = 0;
    if (m_pPacket)
        m_pPacket->GetDataLen(&collected);
    bool result = true;

    while (remaining > 0)
    {
        if (m_nHeadCount < static_cast<int32_t>(SESSION_HEAD_SIZE))
        {
            const uint32_t take = std::min<uint32_t>(SESSION_HEAD_SIZE - m_nHeadCount, remaining);
            std::memcpy(m_head + m_nHeadCount, src + (total - remaining), take);
            m_nHeadCount += static_cast<int32_t>(take);
            remaining -= take;
            if (m_nHeadCount < static_cast<int32_t>(SESSION_HEAD_SIZE))
                return result;
        }
        if (!m_pPacket)
        {
            SESSION_PACKET_HEAD head;
            ReadSessionHead(m_head, SESSION_HEAD_SIZE, &head);
            m_wPacketSize = head.wPacketSize;
            m_wDstSessionID = head.wDstSessionID;
            if (!CheckPacketHead(wUserSessionID, head.wDstSessionID, head.wPacketSize, head.bVersion,
                                 head.bPacketType))
                return false;
            IWBuffer* buffer = nullptr;
            // Filled from the stream up to the packet's size before anyone reads it.
            if (FAILED(m_pAllocator->AllocUnfilled(m_wPacketSize, &buffer)) || !buffer)
            {
                SESSION_LOG(kLogTrace,
                            "Process TcpPacket error,out of memory,wPacketSize = %d, DstSessionID = %d.\n",
                            m_wPacketSize, m_wDstSessionID);
                return false;
            }
            buffer->SetDataLen(0);
            if (FAILED(buffer->AppendData(m_head, SESSION_HEAD_SIZE)))
            {
                buffer->Release();
                return false;
            }
            m_pPacket = buffer;
            collected = SESSION_HEAD_SIZE;
        }

        const uint8_t* unread = src + (total - remaining);
        if (remaining + collected < m_wPacketSize)
        {
            if (FAILED(m_pPacket->AppendData(unread, remaining)))
            {
                SESSION_LOG(kLogTrace,
                            "Process TcpPacket error,Append data OUTOFMEMORY,wPacketSize = %d, DstSessionID = %d, total datalen = %d, remainLen = %d, revcLength = %d..\n",
                            m_wPacketSize, m_wDstSessionID, total, remaining, collected);
                return false;
            }
            return result;
        }

        const uint32_t need = m_wPacketSize - collected;
        if (FAILED(m_pPacket->AppendData(unread, need)))
        {
            SESSION_LOG(kLogTrace,
                        "Process TcpPacket error,Append data OUTOFMEMORY,wPacketSize = %d, DstSessionID = %d, total datalen = %d, remainLen = %d, revcLength = %d.\n",
                        m_wPacketSize, m_wDstSessionID, total, remaining, collected);
            return false;
        }
        remaining -= need;
        // Detached before the call: the callback may reset this reader (a bye closes the
        // session) without the packet being released twice.
        IWBuffer* packet = m_pPacket;
        m_pPacket = nullptr;
        m_nHeadCount = 0;
        collected = 0;
        result = m_pCallback->OnTcpPacket(m_wDstSessionID, ev, packet, wUserSessionID);
        packet->Release();
    }
    return result;
}
