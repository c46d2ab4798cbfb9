// The conference message codec: turns a "cmd" element into the payload of one session packet
// and back. A payload is a flag byte followed by the command's compact XML text: flag 0 plain,
// flag 1 a zlib stream (used for texts of more than 256 bytes when compression is on). Texts
// and compressed streams are at most 65,535 bytes, so a payload is at most 65,536.
//
// The conference writer, each conference state's session processor, the file-list manager and
// the whiteboard own one codec each. SendMsg and ParseMsg are serialised by the codec's lock;
// PackMsg and UnpackMsg alone take no lock.
#pragma once

#include "sessionmanager/isessionmanager.h"
#include "wbase/WLock.h"

#include <tinyxml2.h>

#include <cstdint>
#include <memory>

class IConfMsgReadCallback;
class ConfSendBacklog;

class ConfMsgCodec
{
public:
    static constexpr uint32_t kMaxTextLength = 65535;
    static constexpr uint32_t kMaxPayloadLength = kMaxTextLength + 1;
    // Texts longer than this are compressed when compression is on.
    static constexpr uint32_t kCompressThreshold = 256;
    static constexpr uint8_t kFlagPlain = 0;
    static constexpr uint8_t kFlagZlib = 1;

    // withBuffers: as Init in mode 1 (buffers, compression on), without a session manager.
    // The conference writer builds its codec without buffers and calls Init itself.
    explicit ConfMsgCodec(bool withBuffers = true);
    ~ConfMsgCodec();
    ConfMsgCodec(const ConfMsgCodec&) = delete;
    ConfMsgCodec& operator=(const ConfMsgCodec&) = delete;

    // False for a null session manager. Mode 1 allocates the buffers once (later calls reuse
    // them), clears them and turns compression on; other modes only bind the session manager.
    bool Init(ISessionManager2* sessionManager, int mode);
    void FreeBuffers();

    // payload points into the codec's send buffer until the next PackMsg. Fails for texts of
    // more than 65,535 bytes and when the buffers are missing.
    bool PackMsg(const char* text, uint32_t length, const uint8_t** payload, uint32_t* payloadLength);
    // text points into the codec's receive buffer, NUL-terminated. Fails for a null payload,
    // one of a byte or less, a flag other than 0 and 1, a zlib error, a text of more than
    // 65,535 bytes or missing buffers.
    bool UnpackMsg(const uint8_t* payload, uint32_t length, const char** text, uint32_t* textLength);
    // Under the lock: UnpackMsg, then XmlMsg_LoadCmd into doc. The root "cmd" or null.
    tinyxml2::XMLElement* ParseMsg(const uint8_t* payload, uint32_t length, tinyxml2::XMLDocument* doc);
    // Under the lock: prints the element compactly, packs it and sends it on the session;
    // SendData's result, or E_FAIL when the element is null, packing fails or no session
    // manager is bound. With a backlog attached, sending goes through it (see ConfSendBacklog).
    HRESULT SendMsg(tinyxml2::XMLElement* cmd, uint16_t sessionId);

    // Sends that the session refuses for now wait in the backlog instead of being lost; the
    // owner calls the backlog's OnSendReady on the session's send-ready event. Not owned.
    void SetBacklog(ConfSendBacklog* backlog);
    ConfSendBacklog* GetBacklog() const { return m_pBacklog; }
    ISessionManager2* GetSessionManager() const { return m_pSessionManager; }

    // The receiver of the command being dispatched, set by the reader on every call.
    void SetReadCallback(IConfMsgReadCallback* callback) { m_pReadCallback = callback; }
    IConfMsgReadCallback* GetReadCallback() const { return m_pReadCallback; }

    bool GetCompress() const { return m_nCompress == 1; }
    void SetCompress(bool compress) { m_nCompress = compress ? 1 : 0; }

private:
    bool AllocBuffers();
    bool Inflate(const uint8_t* data, uint32_t length, uint32_t* textLength);

    ISessionManager2* m_pSessionManager = nullptr;
    WBASELIB::WLock m_lock;
    tinyxml2::XMLPrinter m_printer{nullptr, true};
    std::unique_ptr<uint8_t[]> m_pSendBuffer;
    std::unique_ptr<char[]> m_pRecvBuffer;
    int32_t m_nCompress = 0;
    IConfMsgReadCallback* m_pReadCallback = nullptr;
    ConfSendBacklog* m_pBacklog = nullptr;
};
