/*
 * Formats outgoing media messages and passes them to the session manager. Three forms are used:
 * XML command text, short binary frames with a leading type byte, and TLV packets. Each writer
 * builds its bytes and ends in Send, which logs a failure; apart from the data frame path, writers
 * do not look at its result. Commands and logins are built in locals, whereas data frames and data
 * packets reuse member buffers and therefore hold m_lock from filling until sending is done.
 */
#include "wmultiavmp/commands/MsgWriter.h"

#include "wmultiavmp/commands/MediaCmdXml.h"
#include "wmultiavmp/MediaLog.h"

#include "sessionmanager/isessionmanager.h"

#include <cstring>

namespace wmultiavmp {

namespace {

// Most significant byte first, whatever the host's byte order: 258 is written as 0, 0, 1, 2.
void PutU32Be(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

} // namespace

// Prepares both data packets once, each with its command item and an empty payload item.
// WriteDataTlv later replaces only the payload, so its item type must match the one added here.
CMsgWriter::CMsgWriter()
{
    m_mediaPacket.AddByte(TLV_TYPE_COMMAND, TLV_CMD_MEDIA);
    m_mediaPacket.AddData(TLV_TYPE_MEDIA, nullptr, 0, true);
    m_qosPacket.AddByte(TLV_TYPE_COMMAND, TLV_CMD_QOS);
    m_qosPacket.AddData(TLV_TYPE_QOS, nullptr, 0, true);
}

bool CMsgWriter::Send(uint16_t sessionId, const uint8_t* data, uint32_t length)
{
    // Loaded once, so the null check and the call use the same pointer even if the member changes
    // in between.
    ISessionManager2* manager = m_pSessionManager.load();
    if (!manager)
    {
        AVMP_LOG("ERR:CMsgWriter::Send no session manager.\n");
        return false;
    }
    const HRESULT hr = manager->SendData(sessionId, data, static_cast<int32_t>(length));
    // Any result other than S_OK counts as failure, other success codes included.
    if (hr != S_OK)
    {
        AVMP_LOG("ERR:CMsgWriter::Send Fail[0x%x].\n", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

void CMsgWriter::WriteLoginCmd(bool clientVersion, const char* guid, const char* userId, int32_t checkCode,
                               uint16_t sessionId)
{
    CMediaCmdXml cmd(MEDIA_CMD_LOGIN);
    cmd.AddString("Guid", guid).AddString("FrontUserID", userId).AddInt("CheckCode", checkCode);
    // The field is left out entirely when not wanted, rather than sent empty.
    if (clientVersion)
        cmd.AddString("ClientVersion", "nc");
    const std::string text = cmd.Print();
    Send(sessionId, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

void CMsgWriter::WriteRecvCmd(bool streamServer, uint8_t mediaType, const char* mediaId, const char* guid,
                              const char* userId, bool recv, const char* remoteUserId, uint16_t sessionId)
{
    // The command text is local; the lock keeps this send from overlapping the data sends that
    // hold the same lock.
    WBASELIB::WAutoLock guard(&m_lock);
    // Both server kinds get the same fields; only the command id differs.
    CMediaCmdXml cmd(streamServer ? MEDIA_CMD_RECV_STREAM : MEDIA_CMD_RECV);
    cmd.AddInt("Recv", recv ? 1 : 0)
        .AddInt("MediaType", mediaType)
        .AddString("Guid", guid)
        .AddString("MediaID", mediaId)
        .AddString("FrontUserID", userId)
        .AddString("SrcUserID", remoteUserId);
    const std::string text = cmd.Print();
    Send(sessionId, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

void CMsgWriter::WriteSendRepCmd(uint8_t mediaType, const char* mediaId, const char* guid, const char* userId,
                                 bool send, uint16_t sessionId)
{
    // The reply reports Result 0 whether sending is switched on or off.
    CMediaCmdXml cmd(MEDIA_CMD_SEND_REP);
    cmd.AddInt("Send", send ? 1 : 0)
        .AddInt("MediaType", mediaType)
        .AddString("MediaID", mediaId)
        .AddInt("Result", 0)
        .AddString("Guid", guid)
        .AddString("FrontUserID", userId);
    const std::string text = cmd.Print();
    Send(sessionId, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

void CMsgWriter::WritePauseCmd(uint8_t mediaType, const char* mediaId, const char* guid, const char* userId,
                               const char* remoteUserId, bool pause, uint16_t sessionId)
{
    CMediaCmdXml cmd(MEDIA_CMD_PAUSE);
    cmd.AddInt("Pause", pause ? 1 : 0)
        .AddInt("MediaType", mediaType)
        .AddString("MediaID", mediaId)
        .AddString("Guid", guid)
        .AddString("FrontUserID", userId)
        .AddString("SrcUserID", remoteUserId);
    const std::string text = cmd.Print();
    Send(sessionId, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

void CMsgWriter::WriteStreamRepCmd(uint8_t result, const char* streamId, bool send, uint16_t sessionId)
{
    CMediaCmdXml cmd(MEDIA_CMD_STREAM_REP);
    cmd.AddString("StreamID", streamId).AddInt("Send", send ? 1 : 0).AddInt("Result", result);
    const std::string text = cmd.Print();
    Send(sessionId, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

// Byte 0 is the type, byte 1 stays zero, bytes 2 to 5 hold the channel id and bytes 6 to 9 the
// check code, both big-endian.
void CMsgWriter::WriteLoginFrame(uint8_t type, uint32_t channelId, uint32_t checkCode, uint16_t sessionId)
{
    uint8_t frame[kLoginFrameSize] = {type, 0};
    PutU32Be(frame + 2, channelId);
    PutU32Be(frame + 6, checkCode);
    Send(sessionId, frame, sizeof(frame));
}

void CMsgWriter::WriteStopFrame(uint8_t type, uint16_t sessionId)
{
    const uint8_t frame[kStopFrameSize] = {type, 0};
    Send(sessionId, frame, sizeof(frame));
}

void CMsgWriter::WriteSendLogin(uint32_t channelId, uint32_t checkCode, uint16_t sessionId)
{
    WriteLoginFrame(MEDIA_FRAME_SEND_LOGIN, channelId, checkCode, sessionId);
}

void CMsgWriter::WriteRecvLogin(uint32_t channelId, uint32_t checkCode, uint16_t sessionId)
{
    WriteLoginFrame(MEDIA_FRAME_RECV_LOGIN, channelId, checkCode, sessionId);
}

void CMsgWriter::WriteSendStop(uint16_t sessionId)
{
    WriteStopFrame(MEDIA_FRAME_SEND_STOP, sessionId);
}

void CMsgWriter::WriteRecvStop(uint16_t sessionId)
{
    WriteStopFrame(MEDIA_FRAME_RECV_STOP, sessionId);
}

// Copies the payload behind the type byte in the shared m_frame, so 5 payload bytes are sent as 6.
// It checks no size itself: callers must have limited length to kMaxFramePayload. The lock spans
// copy and send, or another thread could overwrite the frame before it is handed over.
bool CMsgWriter::WriteDataFrame(uint8_t type, const uint8_t* data, uint32_t length, uint16_t sessionId)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_frame[0] = type;
    // Skips the copy for an empty payload, whose data pointer may be null.
    if (length)
        std::memcpy(m_frame.data() + 1, data, length);
    return Send(sessionId, m_frame.data(), length + 1);
}

void CMsgWriter::WriteAVData(const uint8_t* data, uint32_t length, uint16_t sessionId)
{
    if (length > kMaxFramePayload)
    {
        AVMP_LOG("ERR:CMsgWriter::WriteAVData data too long[%d].\n", static_cast<int>(length));
        return;
    }
    // A null pointer is accepted only with length 0, which sends the type byte alone.
    if (!data && length)
        return;
    if (!WriteDataFrame(MEDIA_FRAME_AV_DATA, data, length, sessionId))
        AVMP_LOG("ERR:CMsgWriter::WriteAVData send data[%d] fail!\n", static_cast<int>(length + 1));
}

void CMsgWriter::WriteQosData(const uint8_t* data, uint32_t length, uint16_t sessionId)
{
    // Applies the same limits as WriteAVData but drops the data without a log line.
    if (length > kMaxFramePayload || (!data && length))
        return;
    WriteDataFrame(MEDIA_FRAME_QOS_DATA, data, length, sessionId);
}

// Publish and subscribe logins differ only in the command byte. The packet is local, so no lock is
// needed.
void CMsgWriter::WriteLoginTlv(uint8_t command, const char* streamId, const char* token, const char* userToken,
                               uint16_t sessionId)
{
    CTlvPacket packet;
    packet.AddByte(TLV_TYPE_COMMAND, command);
    packet.AddString(TLV_TYPE_STREAM_ID, streamId);
    packet.AddString(TLV_TYPE_TOKEN, token);
    packet.AddString(TLV_TYPE_USER_TOKEN, userToken);
    packet.Serialize();
    Send(sessionId, packet.GetBuffer(), packet.GetLength());
}

void CMsgWriter::WriteSendLoginTlv(const char* streamId, const char* token, const char* userToken, uint16_t sessionId)
{
    WriteLoginTlv(TLV_CMD_PUBLISH, streamId, token, userToken, sessionId);
}

void CMsgWriter::WriteRecvLoginTlv(const char* streamId, const char* token, const char* userToken, uint16_t sessionId)
{
    WriteLoginTlv(TLV_CMD_SUBSCRIBE, streamId, token, userToken, sessionId);
}

void CMsgWriter::WriteDataTlv(CTlvPacket& packet, uint8_t itemType, const uint8_t* data, uint32_t length,
                              uint16_t sessionId)
{
    // The packet is a shared member, so the lock must cover filling, serialising, sending and
    // clearing.
    WBASELIB::WAutoLock guard(&m_lock);
    packet.SetData(itemType, data, length, true);
    // Must follow SetData and precede GetBuffer, so that the bytes sent contain the new payload.
    packet.Serialize();
    Send(sessionId, packet.GetBuffer(), packet.GetLength());
    // Leave nothing pointing at the caller's bytes once they may be gone.
    packet.SetData(itemType, nullptr, 0, true);
}

void CMsgWriter::WriteAVDataTlv(const uint8_t* data, uint32_t length, uint16_t sessionId)
{
    WriteDataTlv(m_mediaPacket, TLV_TYPE_MEDIA, data, length, sessionId);
}

void CMsgWriter::WriteQosDataTlv(const uint8_t* data, uint32_t length, uint16_t sessionId)
{
    WriteDataTlv(m_qosPacket, TLV_TYPE_QOS, data, length, sessionId);
}

} // namespace wmultiavmp
