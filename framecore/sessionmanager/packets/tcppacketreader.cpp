/*
 * Cuts the byte stream of a TCP connection into session packets and hands each to the callback, in
 * stream order. A packet lying whole in the event can be passed on as a slice of the read buffer;
 * otherwise its head is gathered in m_head and its bytes are copied into m_pPacket, both of which
 * survive between events. Init must come before the first event. The partial state belongs to one
 * socket at a time and is dropped when an event arrives from another.
 */
#include "sessionmanager/packets/tcppacketreader.h"

#include "sessionmanager/sessionlog.h"
#include "sessionmanager/packets/HeldRead.h"
#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/packets/StreamSlice.h"

#include "wbase/WMemoryAllocator.h"

#include <algorithm>
#include <cstring>

using sessionlayer::kLogTrace;

CTcpPacketReader::~CTcpPacketReader() { Reset(); }

// On a null argument nothing is stored, and ProcessTcpPacket keeps refusing events if the reader
// was never bound.
bool CTcpPacketReader::Init(IMemoryAllocator* pAllocator, ITcpPacketCallback* pCallback, uint64_t maxHeldBytes)
{
    if (!pAllocator || !pCallback)
        return false;
    m_pAllocator = pAllocator;
    m_pCallback = pCallback;
    // Every HeldRead is made against this budget, which bounds the bytes kept through packets
    // handed on in place.
    m_held = std::make_shared<HeldReadBudget>(maxHeldBytes);
    return true;
}

uint64_t CTcpPacketReader::HeldBytes() const { return m_held ? m_held->Held() : 0; }

// Drops a half-gathered packet and head so that the next byte is taken as the start of a packet.
// The socket and the budget stay as they are.
void CTcpPacketReader::Reset()
{
    if (m_pPacket)
    {
        m_pPacket->Release();
        m_pPacket = nullptr;
    }
    m_nHeadCount = 0;
}

// Both the in-place and the copying path ask this before they act on the packet's size.
bool CTcpPacketReader::CheckPacketHead(uint16_t wUserSessionID, uint16_t wDstSessionID,
                                       uint16_t wPacketSize, uint8_t bVersion, uint8_t bPacketType)
{
    if (wDstSessionID != wUserSessionID)
    {
        SESSION_LOG(kLogTrace, "CheckPacketHead error,wUserSessionID = %d, wDstSessionID = %d.\n",
                    wUserSessionID, wDstSessionID);
        return false;
    }
    // The size includes the head. A smaller one, such as 4, would make the count of missing bytes
    // (4 - 5) wrap in ProcessTcpPacket.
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

// Tells whether complete data packets fill at least half of the read buffer, since holding one
// slice keeps the entire buffer alive. For a capacity of 8192, 4096 bytes of data packets, heads
// included, suffice and 4000 do not. Other packet types are stepped over uncounted.
bool CTcpPacketReader::WorthHolding(const uint8_t* bytes, uint32_t length, uint32_t capacity)
{
    uint64_t data = 0;
    while (length >= SESSION_HEAD_SIZE)
    {
        SESSION_PACKET_HEAD head;
        ReadSessionHead(bytes, SESSION_HEAD_SIZE, &head);
        // A size below the head's could stop the walk from advancing, and an incomplete last
        // packet cannot be handed on in place, so both end the count.
        if (head.wPacketSize < SESSION_HEAD_SIZE || head.wPacketSize > length)
            break;
        if (head.bPacketType == SESSION_PACKET_DATA)
            data += head.wPacketSize;
        bytes += head.wPacketSize;
        length -= head.wPacketSize;
    }
    return data * 2 >= capacity;
}

// Uses m_wPacketSize and m_wDstSessionID, which the caller sets first. When no slice can be made,
// handled stays false and the caller copies the packet instead. Once the callback has run, handled
// is true whatever it answered, so the packet is not delivered twice.
bool CTcpPacketReader::HandInPlace(WNET_EVENT* ev, HeldRead* read, uint8_t* bytes, uint16_t wUserSessionID,
                                   bool* handled)
{
    *handled = false;
    StreamSlice* slice = StreamSlice::Make(read, bytes, m_wPacketSize);
    if (!slice)
        return true;
    *handled = true;
    const bool result = m_pCallback->OnTcpPacket(m_wDstSessionID, ev, slice, wUserSessionID);
    // Ends this function's own reference; the slice lives on only if the callback's side took one.
    slice->Release();
    return result;
}

// Returns the callback's answer for the last packet completed in this event, or true when none was
// completed. A bad head or a failed allocation or append ends the call with false at once.
bool CTcpPacketReader::ProcessTcpPacket(WNET_EVENT* ev, uint16_t wUserSessionID, WBASELIB::WBuffer* holder)
{
    if (!m_pAllocator || !ev)
        return false;
    if (ev->nDataLen > 0 && !ev->pData)
        return false;
    // Bytes of one connection must not be joined to those of another. This comes before collected
    // is read, which would otherwise count the dropped packet.
    if (ev->nSockID != m_dwSock)
    {
        Reset();
        m_dwSock = ev->nSockID;
    }

    auto* src = static_cast<uint8_t*>(ev->pData);
    const uint32_t total = ev->nDataLen;
    uint32_t remaining = total;
    uint32_t collected = 0;
    if (m_pPacket)
        m_pPacket->GetDataLen(&collected);
    bool result = true;
    // Packets are handed on in place only from a holder that really holds the event's bytes.
    if (holder)
    {
        const auto start = reinterpret_cast<uintptr_t>(holder->GetBuffer());
        const auto at = reinterpret_cast<uintptr_t>(src);
        // The sum is made in 64 bits so that it cannot wrap and let a range outside the buffer
        // pass.
        if (total == 0 || !start || at < start || uint64_t{at - start} + total > holder->GetBufferSize())
            holder = nullptr;
    }
    // Decided at the first packet that starts in this event, for all that follow it. The
    // reader's own reference ends with the call: the read then stays kept (and charged) only
    // while a packet handed on from it is held elsewhere.
    bool decided = false;
    HeldReadRef read;

    while (remaining > 0)
    {
        // Only at a packet boundary: once part of a head or body has been gathered, the packet no
        // longer lies in one piece in this event.
        if (holder && m_nHeadCount == 0 && !m_pPacket && remaining >= SESSION_HEAD_SIZE)
        {
            uint8_t* at = src + (total - remaining);
            if (!decided)
            {
                decided = true;
                // A read that the bound cannot take is copied: what a peer makes this side keep
                // through small packets among bytes it sends for nothing stays bounded.
                if (WorthHolding(at, remaining, holder->GetBufferSize()))
                    read.reset(HeldRead::Make(holder, m_held));
                // Clearing the holder sends the rest of the event down the copying path.
                if (!read)
                    holder = nullptr;
            }
            SESSION_PACKET_HEAD head;
            ReadSessionHead(at, SESSION_HEAD_SIZE, &head);
            // A packet whose end has not arrived yet falls through to the copying path.
            if (holder && head.wPacketSize <= remaining)
            {
                if (!CheckPacketHead(wUserSessionID, head.wDstSessionID, head.wPacketSize, head.bVersion,
                                     head.bPacketType))
                    return false;
                m_wPacketSize = head.wPacketSize;
                m_wDstSessionID = head.wDstSessionID;
                bool handled = false;
                const bool answer = HandInPlace(ev, read.get(), at, wUserSessionID, &handled);
                if (handled)
                {
                    result = answer;
                    remaining -= head.wPacketSize;
                    continue;
                }
            }
        }
        // A head may be split across events: with 3 bytes kept from the last one, 2 are taken
        // here.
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
            // Appending must start at the front: the head goes first and the body follows it.
            buffer->SetDataLen(0);
            if (FAILED(buffer->AppendData(m_head, SESSION_HEAD_SIZE)))
            {
                buffer->Release();
                return false;
            }
            // Stored only after the head is in, so a kept packet always has at least five bytes
            // collected.
            m_pPacket = buffer;
            collected = SESSION_HEAD_SIZE;
        }

        const uint8_t* unread = src + (total - remaining);
        // With a size of 100, 40 collected and 30 unread, all 30 are appended and the packet waits
        // for the next event.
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

        // With a size of 100, 40 collected and 80 unread, 60 are taken and 20 remain for the next
        // packet. For a head-only packet this is 0, and it is completed in the same pass as its
        // head, even when the event ends there.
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
