#include "sessionmanager/packets/tcpfirstdata.h"

uint32_t CTcpFirstData::BytesToDecide(const uint8_t* data, uint32_t n)
{
    if (!data || n == 0)
        return 0;
    // The packet size comes first, big-endian, and no request is longer than kMaxKept: a
    // first byte other than 0 starts no request.
    if (n < 2)
        return data[0] == 0 ? 2 : 0;
    const uint32_t size = sessionwire::GetU16(data);
    if (size < SESSION_REQ_FIXED_SIZE || size > kMaxKept)
        return 0;
    if (n < SESSION_HEAD_SIZE)
        return SESSION_HEAD_SIZE;
    SESSION_PACKET_HEAD head{};
    ReadSessionHead(data, n, &head);
    // A reconnect request is decided on its fixed part: the session it names reads the rest.
    uint32_t need = 0;
    if (head.bPacketType == SESSION_PACKET_REQ)
        need = size;
    else if (head.bPacketType == SESSION_PACKET_REREQ && size >= SESSION_REREQ_SIZE)
        need = SESSION_REREQ_SIZE;
    return n < need ? need : 0;
}

CTcpFirstData::Step CTcpFirstData::Gather(uint32_t dwSock, const uint8_t* data, uint32_t len, uint32_t now,
                                          std::vector<uint8_t>* whole)
{
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_kept.find(dwSock);
    if (it == m_kept.end())
    {
        // The common case, a whole request (or no request) in the first read, keeps nothing.
        if (BytesToDecide(data, len) == 0)
            return Step::kAsIs;
        Kept& kept = m_kept[dwSock];
        kept.bytes.assign(data, data + len);
        kept.dwSince = now;
        return Step::kWait;
    }
    std::vector<uint8_t>& bytes = it->second.bytes;
    if (data && len > 0)
        bytes.insert(bytes.end(), data, data + len);
    if (BytesToDecide(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0)
        return Step::kWait;
    whole->swap(bytes);
    m_kept.erase(it);
    return Step::kWhole;
}

void CTcpFirstData::Forget(uint32_t dwSock)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_kept.erase(dwSock);
}

std::vector<uint32_t> CTcpFirstData::TakeExpired(uint32_t now, uint32_t timeoutMs)
{
    std::vector<uint32_t> expired;
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_kept.begin(); it != m_kept.end();)
    {
        if (now - it->second.dwSince >= timeoutMs)
        {
            expired.push_back(it->first);
            it = m_kept.erase(it);
        }
        else
            ++it;
    }
    return expired;
}

void CTcpFirstData::Clear()
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_kept.clear();
}

size_t CTcpFirstData::GetCount()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_kept.size();
}
