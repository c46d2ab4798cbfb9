/*
 * Builds packets of typed items and reads them back. The Add calls file an item under its type and
 * keep a running total of encoded bytes, which Serialize uses to size its buffer before writing
 * the items in map order, hence by ascending type. A sender can keep one packet, change a value
 * with SetData and serialize again; GetLength follows the change at once, the buffer only after
 * Serialize. Parse makes items that point into the caller's bytes, for GetByte and GetData to
 * read.
 */
#include "wmultiavmp/commands/TlvPacket.h"

#include <cstring>

namespace wmultiavmp {

CTlvItem::CTlvItem(uint8_t type, uint8_t value) : m_type(type), m_owned(1, value), m_bBorrowed(false)
{
    m_nLength = 1;
    m_pValue = m_owned.data();
}

CTlvItem::CTlvItem(uint8_t type, const char* text) : m_type(type), m_bBorrowed(false)
{
    const char* source = text ? text : "";
    // The NUL counts as part of the value: "ab" gives length 3, and a null text still gives a
    // one-byte item.
    const size_t length = std::strlen(source) + 1;
    m_owned.assign(source, source + length);
    m_nLength = static_cast<uint32_t>(length);
    m_pValue = m_owned.data();
}

CTlvItem::CTlvItem(uint8_t type, const uint8_t* data, uint32_t length, bool borrowed)
    : m_type(type), m_bBorrowed(borrowed)
{
    if (borrowed)
    {
        m_pValue = data;
        // A null pointer forces length 0, so Serialize, which copies only when the length is
        // nonzero, never reads through it.
        m_nLength = data ? length : 0;
        return;
    }
    if (data && length)
        m_owned.assign(data, data + length);
    m_nLength = static_cast<uint32_t>(m_owned.size());
    m_pValue = m_owned.data();
}

bool CTlvItem::SetValue(const uint8_t* data, uint32_t length, bool borrowed)
{
    if (borrowed != m_bBorrowed)
        return false;
    if (!data)
        length = 0;
    if (borrowed)
    {
        m_pValue = data;
        m_nLength = length;
        return true;
    }
    // After a value of 100 bytes and then one of 40, the vector keeps size 100 while m_nLength is
    // 40, so the value's length must be read from m_nLength.
    if (m_owned.size() < length)
        m_owned.resize(length);
    if (length)
        std::memcpy(m_owned.data(), data, length);
    m_nLength = length;
    // Taken again each time because resize may have moved the storage.
    m_pValue = m_owned.data();
    return true;
}

void CTlvPacket::AddItem(std::unique_ptr<CTlvItem> item)
{
    if (!item)
        return;
    const uint8_t type = item->GetType();
    auto it = m_items.find(type);
    if (it != m_items.end())
    {
        // The old item's share must come off before the assignment below destroys it. Replacing a
        // 3-byte value by a 1-byte one in a packet of 14 bytes gives 14 - 8 + 6 = 12.
        m_nEncodedLength -= kTlvItemHeaderSize + it->second->GetLength();
        it->second = std::move(item);
    }
    else
    {
        it = m_items.emplace(type, std::move(item)).first;
    }
    m_nEncodedLength += kTlvItemHeaderSize + it->second->GetLength();
}

void CTlvPacket::AddByte(uint8_t type, uint8_t value)
{
    AddItem(std::make_unique<CTlvItem>(type, value));
}

void CTlvPacket::AddString(uint8_t type, const char* text)
{
    AddItem(std::make_unique<CTlvItem>(type, text));
}

void CTlvPacket::AddData(uint8_t type, const uint8_t* data, uint32_t length, bool borrowed)
{
    AddItem(std::make_unique<CTlvItem>(type, data, length, borrowed));
}

bool CTlvPacket::SetData(uint8_t type, const uint8_t* data, uint32_t length, bool borrowed)
{
    auto it = m_items.find(type);
    if (it == m_items.end())
        return false;
    const uint32_t before = it->second->GetLength();
    if (!it->second->SetValue(data, length, borrowed))
        return false;
    m_nEncodedLength = m_nEncodedLength - before + it->second->GetLength();
    return true;
}

void CTlvPacket::Serialize()
{
    if (m_buffer.size() < m_nEncodedLength)
        m_buffer.resize(m_nEncodedLength);
    uint8_t* out = m_buffer.data();
    for (const auto& [type, item] : m_items)
    {
        const uint32_t n = item->GetLength();
        out[0] = type;
        // A value of 1429 bytes writes its length as 0, 0, 5, 149.
        out[1] = static_cast<uint8_t>(n >> 24);
        out[2] = static_cast<uint8_t>(n >> 16);
        out[3] = static_cast<uint8_t>(n >> 8);
        out[4] = static_cast<uint8_t>(n);
        if (n)
            std::memcpy(out + kTlvItemHeaderSize, item->GetData(), n);
        out += kTlvItemHeaderSize + n;
    }
}

bool CTlvPacket::Parse(const uint8_t* data, uint32_t length)
{
    if (!data)
        return false;
    if (length == 0)
        return true;
    // Values of an earlier parse point into a buffer that may be gone: start empty.
    m_items.clear();
    m_nEncodedLength = 0;
    uint32_t pos = 0;
    while (pos < length)
    {
        if (length - pos < kTlvItemHeaderSize)
        {
            m_items.clear();
            return false;
        }
        const uint8_t type = data[pos];
        const uint32_t n = (static_cast<uint32_t>(data[pos + 1]) << 24) | (static_cast<uint32_t>(data[pos + 2]) << 16) |
                           (static_cast<uint32_t>(data[pos + 3]) << 8) | data[pos + 4];
        pos += kTlvItemHeaderSize;
        // Compared by subtraction because pos + n could wrap around in 32 bits; the header check
        // above keeps pos within length. With length 8 and one header read, pos is 5, so n may be
        // 3 at most.
        if (n > length - pos)
        {
            m_items.clear();
            return false;
        }
        // When a type repeats, the last value wins. SetValue cannot refuse here, since the items
        // of this loop are all borrowed.
        auto it = m_items.find(type);
        if (it == m_items.end())
            m_items.emplace(type, std::make_unique<CTlvItem>(type, data + pos, n, true));
        else
            it->second->SetValue(data + pos, n, true);
        pos += n;
    }
    return true;
}

bool CTlvPacket::GetByte(uint8_t type, uint8_t* value) const
{
    auto it = m_items.find(type);
    // An empty value counts as absent; of a longer one only the first byte is returned.
    if (it == m_items.end() || it->second->GetLength() == 0 || !value)
        return false;
    *value = it->second->GetData()[0];
    return true;
}

bool CTlvPacket::GetData(uint8_t type, const uint8_t** data, uint32_t* length) const
{
    auto it = m_items.find(type);
    if (it == m_items.end())
        return false;
    if (data)
        *data = it->second->GetData();
    if (length)
        *length = it->second->GetLength();
    return true;
}

} // namespace wmultiavmp
