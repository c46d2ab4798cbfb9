// Writer and reader of every QoS datagram: the data unit (type 1), the receiver report (type 2)
// and the control messages (type 3: resolution request, NACK request, round-trip message,
// configuration). The parser never touches a socket: writers hand finished datagrams to the
// owner's IAVQosMsgCallback, and Parse hands decoded fields to an IAVQosMsgProcessor.
//
// Datagrams come from the network and are hostile: each is length-checked before a field is
// read, and one that fails a check is dropped whole and counted (GetDroppedCount).
#pragma once

#include "avqostransfer/AVQosTypes.h"

#include <atomic>
#include <cstdint>

namespace avqos_transfer {

// One entry of a NACK request: a group and the mask of its missing data units (bit i = index i).
struct NackEntry
{
    uint16_t groupSeq = 0;
    uint16_t mask = 0;
};

// The decoder's packed form of an entry: group in the low 16 bits, mask in the high 16.
inline uint32_t PackNack(const NackEntry& e) { return e.groupSeq | (uint32_t{e.mask} << 16); }
inline NackEntry UnpackNack(uint32_t v)
{
    return NackEntry{static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16)};
}

// Report flags (high nibble of byte 0).
inline constexpr uint32_t kReportHasRtt = 1;
inline constexpr uint32_t kReportHasBandwidth = 2;
// Bandwidth values of a report that carries none.
inline constexpr uint32_t kNoBandwidth = 0xFF00;

// Control message sub-types.
inline constexpr uint8_t kCtrlResolution = 1;
inline constexpr uint8_t kCtrlNack = 2;
inline constexpr uint8_t kCtrlRtt = 3;
inline constexpr uint8_t kCtrlCfg = 4;
inline constexpr uint32_t kRttBodyLen = 5;  // kind (probe or echo) + 32-bit tick
inline constexpr uint8_t kRttProbe = 2;
inline constexpr uint8_t kRttEcho = 3;
inline constexpr uint32_t kCfgBodyLen = 8;  // opaque to the QoS layer
inline constexpr uint32_t kMaxNackEntries = 255; // the count is one byte

// The clients take a null channel or session id for an empty one.
inline const char* IdText(const char* id) { return id ? id : ""; }

// Implemented by the send- and receive-side clients. fromId and fromParam are passed through
// from Parse unchanged.
class IAVQosMsgProcessor
{
public:
    // units: count FEC units of unitLength bytes each, every one already checked to carry an
    // index below k + r. The result is Parse's result.
    virtual bool OnDataUnit(uint32_t k, uint32_t r, uint16_t seq, const uint8_t* units,
                            uint32_t count, uint32_t unitLength, const char* fromId,
                            const char* fromParam) = 0;
    virtual void OnQosReport(const AVQosState& state, uint16_t reportSeq, const char* fromId,
                             const char* fromParam, uint32_t flags) = 0;
    virtual void OnResolutionMsg(uint32_t width, uint32_t height, const char* fromId,
                                 const char* fromParam) = 0;
    virtual void OnNackMsg(const NackEntry* entries, uint32_t count, const char* fromId,
                           const char* fromParam) = 0;
    // body: kind byte then the 32-bit tick (kRttBodyLen bytes).
    virtual void OnRttMsg(const uint8_t* body, const char* fromId, const char* fromParam) = 0;
    // body: kCfgBodyLen bytes.
    virtual void OnCfgMsg(const uint8_t* body, const char* fromId, const char* fromParam) = 0;

protected:
    ~IAVQosMsgProcessor() = default;
};

class CAVQosMsgParser
{
public:
    // Neither is owned. The owner sets them before use and keeps them alive.
    bool SetMsgProcessor(IAVQosMsgProcessor* processor);
    // The owner may set it while another thread writes (a receive client's timer work).
    void SetMsgCallback(IAVQosMsgCallback* callback)
    {
        m_callback.store(callback, std::memory_order_release);
    }

    // False for bad arguments or an unknown type; for a data unit, what the processor returns;
    // true for every other understood or dropped datagram.
    bool Parse(const uint8_t* data, uint32_t length, const char* fromId, const char* fromParam);

    // units: count units of unitLength bytes back to back.
    void WriteDataUnit(uint8_t mediaType, uint32_t k, uint32_t r, uint16_t seq,
                       const uint8_t* units, uint32_t count, uint32_t unitLength,
                       const char* channelId, const char* sessionId);
    // Sends 16, 20 or 22 bytes as flags say (kReportHasRtt, kReportHasBandwidth).
    void WriteQosReport(const AVQosState& state, uint16_t reportSeq, const char* channelId,
                        const char* sessionId, uint32_t flags);
    void WriteResolutionMsg(uint32_t width, uint32_t height, const char* channelId,
                            const char* sessionId);
    void WriteNackRequest(const NackEntry* entries, uint32_t count, const char* channelId,
                          const char* sessionId);
    void WriteRttMsg(const uint8_t* body, const char* channelId, const char* sessionId);
    void WriteCfgMsg(const uint8_t* body, const char* channelId, const char* sessionId);

    // Datagrams dropped as malformed since construction.
    uint32_t GetDroppedCount() const { return m_dropped.load(std::memory_order_relaxed); }

    static bool IsValidResolution(uint32_t width, uint32_t height);

private:
    bool ParseDataUnit(const uint8_t* data, uint32_t length, const char* fromId,
                       const char* fromParam);
    void ParseReport(const uint8_t* data, uint32_t length, const char* fromId,
                     const char* fromParam);
    void ParseControl(const uint8_t* data, uint32_t length, const char* fromId,
                      const char* fromParam);
    void Drop() { m_dropped.fetch_add(1, std::memory_order_relaxed); }
    void SendMsg(const uint8_t* data, uint32_t length, const char* channelId,
                 const char* sessionId);

    IAVQosMsgProcessor* m_processor = nullptr;
    std::atomic<IAVQosMsgCallback*> m_callback{nullptr};
    std::atomic<uint32_t> m_dropped{0};
};

} // namespace avqos_transfer
