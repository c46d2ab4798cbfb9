/*
 * Turns the protocol's messages into packed little-endian bytes for the session manager, and
 * received payloads into calls on two reader interfaces. Init has to succeed first: until then the
 * writers fail and ProcessMsg ignores what it is given. Each writer lays out its fields with a
 * WireWriter and passes the bytes to Send, whose result it returns. Short fixed messages are built
 * on the stack; those with a name or file data share one static buffer and its lock. In the other
 * direction, ProcessMsg picks a case by the leading type, checks the length that type demands and
 * only then reads the fields.
 */
#include "filemp/FileMsgProcessor.h"

#include "filemp/FileLog.h"

#include "wbase/WLock.h"
#include "wbase/WTypes.h"

#include <cstring>
#include <string>

namespace {

// The large messages (logins, requests, data) are built in one buffer shared by every
// transfer, so no message costs an allocation; the lock stays held until SendData has copied
// it.
WBASELIB::WLock g_sendLock;
uint8_t g_sendBuffer[FILEMSG_SEND_BUFFER];

// Little-endian writer over a caller's buffer whose size the caller has checked.
class WireWriter
{
public:
    explicit WireWriter(uint8_t* p) : m_p(p) {}
    WireWriter& U8(uint8_t v)
    {
        m_p[m_n++] = v;
        return *this;
    }
    // The low byte goes first because the object of the second U8 call is the result of the first,
    // which fixes their order. Type 5120, or 0x1400, is written as 00 14.
    WireWriter& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    WireWriter& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    WireWriter& Bytes(const void* p, uint32_t n)
    {
        // memcpy must not be given a null pointer even for zero bytes, so an empty block skips the
        // copy.
        if (n)
            std::memcpy(m_p + m_n, p, n);
        m_n += n;
        return *this;
    }
    // u16 length counting the NUL, then the text and its NUL.
    WireWriter& String(const char* text, uint32_t length)
    {
        // The count has to fit 16 bits once the NUL is added. The login name's own limit, 65500
        // bytes with its NUL, keeps it in range.
        U16(static_cast<uint16_t>(length + 1));
        return Bytes(text, length).U8(0);
    }
    uint32_t Size() const { return m_n; }

private:
    uint8_t* m_p;
    uint32_t m_n = 0;
};

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The upper half is widened to unsigned before the shift; as a promoted int, a value of 0x8000 or
// more would be shifted into the sign bit.
uint32_t Get32(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

} // namespace

// Keeps the three pointers without taking a reference, so they must stay valid for as long as
// messages are written or read. Either reader may be null: ProcessMsg then ignores the messages
// meant for it. A null session manager leaves the earlier state untouched.
bool CFileMsgProcessor::Init(ISessionManager* pSessionManager, CFileControlMsgReader* pControl,
                             CFileDataMsgReader* pData)
{
    if (!pSessionManager)
        return false;
    m_pSessionManager = pSessionManager;
    m_pControl = pControl;
    m_pData = pData;
    return true;
}

// The way out for every writer. The cast to a signed length loses nothing, since no message is
// larger than the 65536-byte shared buffer.
HRESULT CFileMsgProcessor::Send(uint16_t wSessionID, const uint8_t* pData, uint32_t nLen)
{
    if (!m_pSessionManager)
        return E_UNEXPECTED;
    return m_pSessionManager->SendData(wSessionID, pData, static_cast<int32_t>(nLen));
}

HRESULT CFileMsgProcessor::WriteSendLoginReq(uint32_t dwUserID, uint32_t dwCheckCode, const GUID* pGuid,
                                             uint32_t dwTotalSize, uint16_t wCount, const char* szName,
                                             uint16_t wSessionID)
{
    if (!pGuid)
        return E_POINTER;
    const size_t nameLen = szName ? std::strlen(szName) : 0;
    // The name must fit the shared buffer behind the 36-byte head, with its NUL.
    if (nameLen + 1 > FILEMSG_SEND_BUFFER - 36)
        return E_INVALIDARG;
    WBASELIB::WAutoLock guard(&g_sendLock);
    WireWriter w(g_sendBuffer);
    // These fields take 2 + 1 + 1 + 4 + 4 + 16 = 28 bytes. The total size and the count bring that
    // to 34, and the name's length field to the 36 checked above.
    w.U16(FILEMSG_SEND_LOGIN_REQ).U8(0).U8(0).U32(dwUserID).U32(dwCheckCode).Bytes(pGuid, 16);
    w.U32(dwTotalSize).U16(wCount);
    // A null name and an empty one differ on the wire: null sends length 0 and no text, 36 bytes
    // in all, while "" sends length 1 and its NUL, 37 bytes.
    if (szName)
        w.String(szName, static_cast<uint32_t>(nameLen));
    else
        w.U16(0);
    const HRESULT hr = Send(wSessionID, g_sendBuffer, w.Size());
    if (FAILED(hr))
        FileMPLog("Write SendLogin Req Failed,UserID = %d,SessionID = %d.\n", static_cast<int>(dwUserID), wSessionID);
    return hr;
}

HRESULT CFileMsgProcessor::WriteRecvLoginReq(uint32_t dwUserID, uint32_t dwCheckCode, const GUID* pGuid,
                                             uint16_t wSessionID)
{
    if (!pGuid)
        return E_POINTER;
    // Exactly the message: 2 + 1 + 1 + 4 + 4 + 16 bytes. WireWriter checks no bounds, so a field
    // added here needs a larger array; the same goes for the other stack buffers below.
    uint8_t buffer[28];
    WireWriter w(buffer);
    w.U16(FILEMSG_RECV_LOGIN_REQ).U8(0).U8(0).U32(dwUserID).U32(dwCheckCode).Bytes(pGuid, 16);
    const HRESULT hr = Send(wSessionID, buffer, w.Size());
    if (FAILED(hr))
        FileMPLog("Write RecvLogin Req Failed,UserID = %d,SessionID = %d.\n", static_cast<int>(dwUserID), wSessionID);
    return hr;
}

HRESULT CFileMsgProcessor::WriteBye(uint16_t wSessionID)
{
    uint8_t buffer[4];
    WireWriter w(buffer);
    w.U16(FILEMSG_BYE).U16(0);
    return Send(wSessionID, buffer, w.Size());
}

HRESULT CFileMsgProcessor::WriteSendReq(const FILEMP_SUBFILE& subFile, uint16_t wSessionID)
{
    // Bounded by the field, so a name that fills it without a NUL is not read past its end. String
    // then writes the measured length and adds a NUL of its own.
    const size_t nameLen = strnlen(subFile.szName, sizeof(subFile.szName));
    if (nameLen > FILEMP_MAX_NAME)
        return E_INVALIDARG;
    WBASELIB::WAutoLock guard(&g_sendLock);
    WireWriter w(g_sendBuffer);
    w.U16(FILEMSG_SEND_REQ).U16(static_cast<uint16_t>(subFile.dwIndex)).U32(subFile.dwSize);
    w.U8(subFile.bCompressed).U8(subFile.bMainName).String(subFile.szName, static_cast<uint32_t>(nameLen));
    const HRESULT hr = Send(wSessionID, g_sendBuffer, w.Size());
    // A session that cannot take more at the moment is an ordinary answer, so it goes back to the
    // caller without a log line.
    if (FAILED(hr) && hr != SESSION_E_PENDING)
        FileMPLog("WriteSendReq Failed,FileName = %s,SessionID = %d.\n", subFile.szName, wSessionID);
    return hr;
}

HRESULT CFileMsgProcessor::WriteRecvReq(uint16_t wIndex, uint16_t wSessionID)
{
    uint8_t buffer[4];
    WireWriter w(buffer);
    w.U16(FILEMSG_RECV_REQ).U16(wIndex);
    const HRESULT hr = Send(wSessionID, buffer, w.Size());
    if (FAILED(hr))
        FileMPLog("WriteRecvReq Failed,wFileIndex = %d,SessionID = %d.\n", wIndex, wSessionID);
    return hr;
}

// Common body of the two start messages, which differ only in their type: 2 + 1 + 1 + 4 + 4 = 12
// bytes. The callers do the logging, so that the log tells which of the two failed.
HRESULT CFileMsgProcessor::WriteStart(uint16_t type, uint32_t dwChannelID, uint8_t bKeepAlive, uint32_t dwTag,
                                      uint16_t wSessionID)
{
    uint8_t buffer[12];
    WireWriter w(buffer);
    w.U16(type).U8(bKeepAlive).U8(0).U32(dwChannelID).U32(dwTag);
    return Send(wSessionID, buffer, w.Size());
}

HRESULT CFileMsgProcessor::WriteSendStart(uint32_t dwChannelID, uint8_t bKeepAlive, uint32_t dwTag,
                                          uint16_t wSessionID)
{
    const HRESULT hr = WriteStart(FILEMSG_SEND_START, dwChannelID, bKeepAlive, dwTag, wSessionID);
    if (FAILED(hr))
        FileMPLog("WriteSendStart Failed,ChannelID = %d,SessionID = %d.\n", static_cast<int>(dwChannelID), wSessionID);
    return hr;
}

HRESULT CFileMsgProcessor::WriteRecvStart(uint32_t dwChannelID, uint8_t bKeepAlive, uint32_t dwTag,
                                          uint16_t wSessionID)
{
    const HRESULT hr = WriteStart(FILEMSG_RECV_START, dwChannelID, bKeepAlive, dwTag, wSessionID);
    if (FAILED(hr))
        FileMPLog("WriteRecvStart Failed,ChannelID = %d,SessionID = %d.\n", static_cast<int>(dwChannelID), wSessionID);
    return hr;
}

HRESULT CFileMsgProcessor::WriteFileSeek(uint32_t dwChannelID, uint32_t dwOffset, uint16_t wSessionID)
{
    uint8_t buffer[10];
    WireWriter w(buffer);
    w.U16(FILEMSG_FILE_SEEK).U32(dwChannelID).U32(dwOffset);
    const HRESULT hr = Send(wSessionID, buffer, w.Size());
    if (FAILED(hr))
        FileMPLog("WriteFileSeek Failed,ChannelID = %d,SessionID = %d.\n", static_cast<int>(dwChannelID), wSessionID);
    return hr;
}

// Common body of the two completion messages: the type and the channel id, 6 bytes.
HRESULT CFileMsgProcessor::WriteChannelOnly(uint16_t type, uint32_t dwChannelID, uint16_t wSessionID)
{
    uint8_t buffer[6];
    WireWriter w(buffer);
    w.U16(type).U32(dwChannelID);
    return Send(wSessionID, buffer, w.Size());
}

HRESULT CFileMsgProcessor::WriteSendOK(uint32_t dwChannelID, uint16_t wSessionID)
{
    const HRESULT hr = WriteChannelOnly(FILEMSG_SEND_OK, dwChannelID, wSessionID);
    if (FAILED(hr))
        FileMPLog("WriteSendOK Failed,ChannelID = %d,SessionID = %d.\n", static_cast<int>(dwChannelID), wSessionID);
    return hr;
}

HRESULT CFileMsgProcessor::WriteRecvOK(uint32_t dwChannelID, uint16_t wSessionID)
{
    const HRESULT hr = WriteChannelOnly(FILEMSG_RECV_OK, dwChannelID, wSessionID);
    if (FAILED(hr))
        FileMPLog("WriteRecvOK Failed,ChannelID = %d,SessionID = %d.\n", static_cast<int>(dwChannelID), wSessionID);
    return hr;
}

HRESULT CFileMsgProcessor::WriteFileData(uint32_t dwChannelID, uint32_t dwOffset, const uint8_t* pData, uint32_t n,
                                         uint16_t wSessionID)
{
    // With the 14-byte header in front, one message carries at most 65536 - 14 = 65522 bytes of
    // file data. An empty block is refused as well.
    if (!pData || n == 0 || n > FILEMSG_SEND_BUFFER - FILEMSG_FILE_DATA_HEADER)
        return E_INVALIDARG;
    WBASELIB::WAutoLock guard(&g_sendLock);
    WireWriter w(g_sendBuffer);
    w.U16(FILEMSG_FILE_DATA).U32(dwChannelID).U32(dwOffset).U32(n).Bytes(pData, n);
    // After SESSION_E_PENDING nothing was queued, so the caller still has to send this block. The
    // shared buffer keeps no copy for it, as the next large message overwrites it.
    return Send(wSessionID, g_sendBuffer, w.Size());
}

// Fixed-size messages must match their length exactly, and in those with a text or data the length
// field must account for every remaining byte. A short or padded payload is therefore dropped
// before a reader sees it. Otherwise the reader's own answer is returned.
bool CFileMsgProcessor::ProcessMsg(uint64_t userValue1, uint64_t userValue2, const uint8_t* pData, uint32_t nLen,
                                   uint16_t wSessionID)
{
    if (!m_pSessionManager || !pData || nLen < 2)
        return false;
    const uint16_t type = Get16(pData);
    FileMPLog("CFileMsgProcessor::ProcessMsg %d,0x%x.\n", type, type);
    // The control session carries (file id, user id); the control callbacks take them as
    // (user id, file id).
    const uint32_t fileID = static_cast<uint32_t>(userValue1);
    const uint32_t userID = static_cast<uint32_t>(userValue2);
    // A received string field is copied so that its last byte can be forced to NUL without
    // touching the session's buffer.
    auto text = [](const uint8_t* p, uint32_t l) {
        // The length counts the NUL, so a caller must have refused 0 first, or l - 1 would wrap.
        // Going through c_str() also ends the text at an earlier NUL: the five bytes "ab", NUL,
        // "c", NUL give "ab".
        std::string s(reinterpret_cast<const char*>(p), l - 1);
        return std::string(s.c_str());
    };
    switch (type)
    {
    case FILEMSG_BYE:
        if (nLen != 4 || !m_pControl)
            return false;
        return m_pControl->OnBye(userID, fileID, wSessionID);
    case FILEMSG_SEND_LOGIN_REP: {
        if (nLen < 6 || !m_pControl)
            return false;
        const uint16_t l = Get16(pData + 4);
        // The text starts at byte 6, so a URL field of 20 bytes needs a payload of exactly 26.
        if (l == 0 || nLen != 6u + l)
            return false;
        const std::string url = text(pData + 6, l);
        return m_pControl->OnSendLoginRep(userID, fileID, Get16(pData + 2), url.c_str(), wSessionID);
    }
    case FILEMSG_RECV_LOGIN_REP: {
        if (nLen < 12 || !m_pControl)
            return false;
        // Result, total size and sub-file count come before the text here, so its length field
        // sits at byte 10 and the text at byte 12.
        const uint16_t l = Get16(pData + 10);
        if (l == 0 || nLen != 12u + l)
            return false;
        const std::string url = text(pData + 12, l);
        return m_pControl->OnRecvLoginRep(userID, fileID, Get32(pData + 4), Get16(pData + 2), Get16(pData + 8),
                                          url.c_str(), wSessionID);
    }
    case FILEMSG_SEND_REP:
        if (nLen != 14 || !m_pControl)
            return false;
        // The fields lie at the same offsets as in the first 14 bytes of FILEMSG_RECV_REP below.
        return m_pControl->OnSendRep(userID, fileID, Get32(pData + 6), Get32(pData + 10), Get16(pData + 4),
                                     Get16(pData + 2), wSessionID);
    case FILEMSG_RECV_REP: {
        if (nLen < 23 || !m_pControl)
            return false;
        const uint16_t l = Get16(pData + 20);
        // A length of 0 cannot get past this test: it would need 22 bytes, and at least 23 are
        // known to be there. So l - 1 below does not wrap, and the shortest reply, with l = 1,
        // carries an empty name.
        if (nLen != 22u + l)
            return false;
        FILEMP_SUBFILE sub{};
        sub.dwChannelID = Get32(pData + 6);
        sub.dwChannelTag = Get32(pData + 10);
        sub.dwIndex = Get16(pData + 4);
        sub.dwSize = Get32(pData + 14);
        sub.bCompressed = pData[18];
        sub.bMainName = pData[19];
        // A name that does not fit the record is never cut: the reply arrives with no name,
        // which the receiver refuses (dropping the reply would leave the download waiting).
        SetSubFileName(sub, reinterpret_cast<const char*>(pData + 22), l - 1u);
        return m_pControl->OnRecvRep(userID, fileID, sub.dwChannelID, sub.dwChannelTag, &sub, Get16(pData + 2),
                                     wSessionID);
    }
    case FILEMSG_FILE_SEEK:
        if (nLen != 10 || !m_pData)
            return false;
        return m_pData->OnFileSeek(Get32(pData + 2), Get32(pData + 6), wSessionID);
    case FILEMSG_SEND_OK:
        if (nLen != 6 || !m_pData)
            return false;
        return m_pData->OnSendOK(Get32(pData + 2), wSessionID);
    case FILEMSG_RECV_OK:
        if (nLen != 6 || !m_pData)
            return false;
        return m_pData->OnRecvOK(Get32(pData + 2), wSessionID);
    case FILEMSG_FILE_DATA: {
        if (nLen < FILEMSG_FILE_DATA_HEADER || !m_pData)
            return false;
        const uint32_t n = Get32(pData + 10);
        // The sum is formed in 64 bits, so a huge count cannot wrap round. A count of 0 passes,
        // and the reader gets an empty block. The data pointer handed on points into the session's
        // payload, not to a copy.
        if (static_cast<uint64_t>(nLen) != FILEMSG_FILE_DATA_HEADER + static_cast<uint64_t>(n))
            return false;
        return m_pData->OnFileData(Get32(pData + 2), Get32(pData + 6), pData + FILEMSG_FILE_DATA_HEADER, n,
                                   wSessionID);
    }
    // The requests and start messages this class writes also end here when received, since no
    // reader takes them.
    default:
        return false;
    }
}
