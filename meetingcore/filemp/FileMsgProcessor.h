// Writer and reader of the file-transfer protocol. One message is one session payload:
// little-endian, packed, a u16 type first; strings are a u16 length L and L bytes ending in a
// NUL. The control session carries logins, sub-file requests and Bye; each channel session
// carries one sub-file's start, seek, data and completion.
#pragma once

#include "confproto/FileMPDefs.h"
#include "sessionmanager/isessionmanager.h"

#include <cstdint>

struct GUID;

enum : uint16_t
{
    FILEMSG_SEND_LOGIN_REQ = 5120,
    FILEMSG_RECV_LOGIN_REQ = 5121,
    FILEMSG_BYE = 5122,
    FILEMSG_SEND_REQ = 5124,
    FILEMSG_RECV_REQ = 5125,
    FILEMSG_SEND_LOGIN_REP = 5136,
    FILEMSG_RECV_LOGIN_REP = 5137,
    FILEMSG_SEND_REP = 5140,
    FILEMSG_RECV_REP = 5141,
    FILEMSG_SEND_START = 5152,
    FILEMSG_RECV_START = 5153,
    FILEMSG_FILE_SEEK = 5154,
    FILEMSG_SEND_OK = 5155,
    FILEMSG_RECV_OK = 5156,
    FILEMSG_FILE_DATA = 5157,
};

// Fixed parts of the messages, in bytes.
constexpr uint32_t FILEMSG_FILE_DATA_HEADER = 14;
constexpr uint32_t FILEMSG_SEND_BUFFER = 65536;

// Replies of the server on the control session. The control values are the session's user
// values: (user id, file id). Every operation answers whether it took the message.
class CFileControlMsgReader
{
public:
    virtual ~CFileControlMsgReader() = default;
    virtual bool OnBye(uint32_t, uint32_t, uint16_t) { return false; }
    virtual bool OnSendLoginRep(uint32_t, uint32_t, uint16_t, const char*, uint16_t) { return false; }
    virtual bool OnRecvLoginRep(uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, const char*, uint16_t)
    {
        return false;
    }
    virtual bool OnSendRep(uint32_t, uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t) { return false; }
    virtual bool OnRecvRep(uint32_t, uint32_t, uint32_t, uint32_t, const FILEMP_SUBFILE*, uint16_t, uint16_t)
    {
        return false;
    }
};

// Messages of a channel session.
class CFileDataMsgReader
{
public:
    virtual ~CFileDataMsgReader() = default;
    virtual bool OnSendOK(uint32_t dwChannelID, uint16_t wSessionID) = 0;
    virtual bool OnRecvOK(uint32_t dwChannelID, uint16_t wSessionID) = 0;
    virtual bool OnFileSeek(uint32_t dwChannelID, uint32_t dwOffset, uint16_t wSessionID) = 0;
    virtual bool OnFileData(uint32_t dwChannelID, uint32_t dwOffset, const uint8_t* pData, uint32_t n,
                            uint16_t wSessionID) = 0;
};

// Writers answer the result of SendData: SESSION_E_PENDING when the session cannot take more
// now (nothing was queued), another negative value on failure.
class CFileMsgProcessor
{
public:
    bool Init(ISessionManager* pSessionManager, CFileControlMsgReader* pControl, CFileDataMsgReader* pData);

    HRESULT WriteSendLoginReq(uint32_t dwUserID, uint32_t dwCheckCode, const GUID* pGuid, uint32_t dwTotalSize,
                              uint16_t wCount, const char* szName, uint16_t wSessionID);
    HRESULT WriteRecvLoginReq(uint32_t dwUserID, uint32_t dwCheckCode, const GUID* pGuid, uint16_t wSessionID);
    HRESULT WriteBye(uint16_t wSessionID);
    HRESULT WriteSendReq(const FILEMP_SUBFILE& subFile, uint16_t wSessionID);
    HRESULT WriteRecvReq(uint16_t wIndex, uint16_t wSessionID);
    HRESULT WriteSendStart(uint32_t dwChannelID, uint8_t bKeepAlive, uint32_t dwTag, uint16_t wSessionID);
    HRESULT WriteRecvStart(uint32_t dwChannelID, uint8_t bKeepAlive, uint32_t dwTag, uint16_t wSessionID);
    HRESULT WriteFileSeek(uint32_t dwChannelID, uint32_t dwOffset, uint16_t wSessionID);
    HRESULT WriteSendOK(uint32_t dwChannelID, uint16_t wSessionID);
    HRESULT WriteRecvOK(uint32_t dwChannelID, uint16_t wSessionID);
    HRESULT WriteFileData(uint32_t dwChannelID, uint32_t dwOffset, const uint8_t* pData, uint32_t n,
                          uint16_t wSessionID);

    // Reads one received payload; false when it was ignored (malformed, unknown, or no reader).
    bool ProcessMsg(uint64_t userValue1, uint64_t userValue2, const uint8_t* pData, uint32_t nLen,
                    uint16_t wSessionID);

private:
    HRESULT Send(uint16_t wSessionID, const uint8_t* pData, uint32_t nLen);
    HRESULT WriteStart(uint16_t type, uint32_t dwChannelID, uint8_t bKeepAlive, uint32_t dwTag, uint16_t wSessionID);
    HRESULT WriteChannelOnly(uint16_t type, uint32_t dwChannelID, uint16_t wSessionID);

    ISessionManager* m_pSessionManager = nullptr;
    CFileControlMsgReader* m_pControl = nullptr;
    CFileDataMsgReader* m_pData = nullptr;
};
