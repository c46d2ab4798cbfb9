// The writer of one session of the media processor: XML control commands on the control
// session, binary frames (classic protocol) or TLV packets (stream-server mode) on media
// sessions. Writers report no failure to their callers; Send logs it.
//
// Binary frames (byte 0 the type, numbers big-endian):
//   1 send login / 2 receive login: [1] 0, [2..5] channel id, [6..9] channel check code
//   3 send stop / 4 receive stop: [1] 0
//   5 media data / 6 QoS data: up to 1429 payload bytes
//   17 send login reply / 18 receive login reply (server): [1] result, [2..5] unread
#pragma once

#include "wmultiavmp/commands/TlvPacket.h"

#include "wbase/WLock.h"

#include <array>
#include <atomic>
#include <cstdint>

class ISessionManager2;

namespace wmultiavmp {

enum : uint8_t
{
    MEDIA_FRAME_SEND_LOGIN = 1,
    MEDIA_FRAME_RECV_LOGIN = 2,
    MEDIA_FRAME_SEND_STOP = 3,
    MEDIA_FRAME_RECV_STOP = 4,
    MEDIA_FRAME_AV_DATA = 5,
    MEDIA_FRAME_QOS_DATA = 6,
    MEDIA_FRAME_SEND_LOGIN_REP = 17,
    MEDIA_FRAME_RECV_LOGIN_REP = 18,
};

enum : uint16_t
{
    MEDIA_CMD_LOGIN = 8701,
    MEDIA_CMD_RECV = 8703,
    MEDIA_CMD_SEND_REP = 8706,
    MEDIA_CMD_PAUSE = 8707,
    MEDIA_CMD_RECV_STREAM = 8715,
    MEDIA_CMD_STREAM_REP = 8722,
};

inline constexpr uint32_t kMaxFramePayload = 1429;
inline constexpr uint32_t kLoginFrameSize = 10;
inline constexpr uint32_t kStopFrameSize = 2;
inline constexpr uint32_t kLoginRepFrameSize = 6;

class CMsgWriter
{
public:
    CMsgWriter();
    virtual ~CMsgWriter() = default;
    CMsgWriter(const CMsgWriter&) = delete;
    CMsgWriter& operator=(const CMsgWriter&) = delete;

    // Not owned; null until the owning session starts.
    void SetSessionManager(ISessionManager2* manager) { m_pSessionManager.store(manager); }
    ISessionManager2* GetSessionManager() const { return m_pSessionManager.load(); }

    // True when the session manager took the bytes.
    virtual bool Send(uint16_t sessionId, const uint8_t* data, uint32_t length);

    // XML control commands.
    void WriteLoginCmd(bool clientVersion, const char* guid, const char* userId, int32_t checkCode, uint16_t sessionId);
    void WriteRecvCmd(bool streamServer, uint8_t mediaType, const char* mediaId, const char* guid, const char* userId,
                      bool recv, const char* remoteUserId, uint16_t sessionId);
    void WriteSendRepCmd(uint8_t mediaType, const char* mediaId, const char* guid, const char* userId, bool send,
                         uint16_t sessionId);
    void WritePauseCmd(uint8_t mediaType, const char* mediaId, const char* guid, const char* userId,
                       const char* remoteUserId, bool pause, uint16_t sessionId);
    void WriteStreamRepCmd(uint8_t result, const char* streamId, bool send, uint16_t sessionId);

    // Binary frames.
    void WriteSendLogin(uint32_t channelId, uint32_t checkCode, uint16_t sessionId);
    void WriteRecvLogin(uint32_t channelId, uint32_t checkCode, uint16_t sessionId);
    void WriteSendStop(uint16_t sessionId);
    void WriteRecvStop(uint16_t sessionId);
    void WriteAVData(const uint8_t* data, uint32_t length, uint16_t sessionId);
    void WriteQosData(const uint8_t* data, uint32_t length, uint16_t sessionId);

    // TLV packets.
    void WriteSendLoginTlv(const char* streamId, const char* token, const char* userToken, uint16_t sessionId);
    void WriteRecvLoginTlv(const char* streamId, const char* token, const char* userToken, uint16_t sessionId);
    // The bytes need only live for the call. Both hold the writer's lock: encoder, session and
    // QoS timer threads write the same preset packet.
    void WriteAVDataTlv(const uint8_t* data, uint32_t length, uint16_t sessionId);
    void WriteQosDataTlv(const uint8_t* data, uint32_t length, uint16_t sessionId);

private:
    void WriteLoginFrame(uint8_t type, uint32_t channelId, uint32_t checkCode, uint16_t sessionId);
    void WriteStopFrame(uint8_t type, uint16_t sessionId);
    bool WriteDataFrame(uint8_t type, const uint8_t* data, uint32_t length, uint16_t sessionId);
    void WriteLoginTlv(uint8_t command, const char* streamId, const char* token, const char* userToken,
                       uint16_t sessionId);
    void WriteDataTlv(CTlvPacket& packet, uint8_t itemType, const uint8_t* data, uint32_t length, uint16_t sessionId);

    std::atomic<ISessionManager2*> m_pSessionManager{nullptr};
    WBASELIB::WLock m_lock;
    std::array<uint8_t, kMaxFramePayload + 1> m_frame{};
    CTlvPacket m_mediaPacket;
    CTlvPacket m_qosPacket;
};

} // namespace wmultiavmp
