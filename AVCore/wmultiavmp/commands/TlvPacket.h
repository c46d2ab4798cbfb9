// TLV packets of the stream-server media protocol. Items follow each other in ascending type
// order, each: type (1 byte), value length n (4 bytes, big-endian), n value bytes; no header
// or padding. A packet holds each type at most once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace wmultiavmp {

enum : uint8_t
{
    TLV_TYPE_COMMAND = 10,
    TLV_TYPE_RESULT = 11,
    TLV_TYPE_STREAM_ID = 20,
    TLV_TYPE_TOKEN = 21,
    TLV_TYPE_USER_TOKEN = 22,
    TLV_TYPE_MEDIA = 30,
    TLV_TYPE_QOS = 31,
};

enum : uint8_t
{
    TLV_CMD_PUBLISH = 10,
    TLV_CMD_PUBLISH_REP = 11,
    TLV_CMD_SUBSCRIBE = 12,
    TLV_CMD_SUBSCRIBE_REP = 13,
    TLV_CMD_MEDIA = 20,
    TLV_CMD_QOS = 21,
};

inline constexpr uint32_t kTlvItemHeaderSize = 5;

// One item. A borrowed value belongs to someone else: it is never copied or freed.
class CTlvItem
{
public:
    CTlvItem(uint8_t type, uint8_t value);
    // The text with its terminating NUL.
    CTlvItem(uint8_t type, const char* text);
    CTlvItem(uint8_t type, const uint8_t* data, uint32_t length, bool borrowed);
    virtual ~CTlvItem() = default;
    CTlvItem(const CTlvItem&) = delete;
    CTlvItem& operator=(const CTlvItem&) = delete;

    // False, nothing changed, when the borrowed flag differs from the item's. An owned buffer
    // grows to the length but never shrinks.
    bool SetValue(const uint8_t* data, uint32_t length, bool borrowed);
    uint8_t GetType() const { return m_type; }
    uint32_t GetLength() const { return m_nLength; }
    const uint8_t* GetData() const { return m_pValue; }

private:
    uint8_t m_type;
    uint32_t m_nLength = 0;
    const uint8_t* m_pValue = nullptr;
    std::vector<uint8_t> m_owned;
    bool m_bBorrowed;
};

class CTlvPacket
{
public:
    CTlvPacket() = default;
    virtual ~CTlvPacket() = default;
    CTlvPacket(const CTlvPacket&) = delete;
    CTlvPacket& operator=(const CTlvPacket&) = delete;

    // Takes the item, replacing one of the same type.
    void AddItem(std::unique_ptr<CTlvItem> item);
    void AddByte(uint8_t type, uint8_t value);
    void AddString(uint8_t type, const char* text);
    void AddData(uint8_t type, const uint8_t* data, uint32_t length, bool borrowed);
    // False when the type is absent or the item refuses the value.
    bool SetData(uint8_t type, const uint8_t* data, uint32_t length, bool borrowed);

    // Encodes into the packet's buffer, which grows to the largest packet and is reused.
    void Serialize();
    const uint8_t* GetBuffer() const { return m_buffer.data(); }
    uint32_t GetLength() const { return m_nEncodedLength; }

    // Decodes: the items afterwards are exactly those of the bytes, borrowing them (valid while
    // the caller's buffer lives). False for a null pointer and for a packet whose item header
    // or value runs past the length; the items are then empty. Length 0 changes nothing.
    bool Parse(const uint8_t* data, uint32_t length);
    bool GetByte(uint8_t type, uint8_t* value) const;
    bool GetData(uint8_t type, const uint8_t** data, uint32_t* length) const;
    bool HasItem(uint8_t type) const { return m_items.count(type) != 0; }

private:
    std::map<uint8_t, std::unique_ptr<CTlvItem>> m_items;
    std::vector<uint8_t> m_buffer;
    uint32_t m_nEncodedLength = 0;
};

} // namespace wmultiavmp
