// The file-list commands of the file server: writes the requests (8700 to 8716) on the file
// manager's session and reads the replies (8800 to 8815) into an IFileMgrMsgReader.
//
// Every request sent is logged ("Write:ID:%u,data:%s.") with passwords and check codes
// masked; what goes out is unchanged. A request the session cannot take now (its socket is
// full) waits in a bounded backlog, in order with later ones, until the owner calls
// OnSendReady on the session's send-ready event.
//
// Writers may run on any thread (the codec's lock serialises packing and sending); ProcessMsg
// runs on one thread at a time, the application's main thread.
#pragma once

#include "confproto/ConfMsgCodec.h"
#include "confproto/ConfSendBacklog.h"
#include "confproto/WFileListItem.h"
#include "sessionmanager/isessionmanager.h"
#include "wbase/WTypes.h"

#include <cstddef>
#include <cstdint>

class IFileMgrMsgReader;

class CFileMgrMsgProcessor
{
public:
    CFileMgrMsgProcessor();
    ~CFileMgrMsgProcessor();
    CFileMgrMsgProcessor(const CFileMgrMsgProcessor&) = delete;
    CFileMgrMsgProcessor& operator=(const CFileMgrMsgProcessor&) = delete;

    // False for a null session manager or a codec that cannot start. The reader may be null
    // (replies are then dropped); it must outlive the processor or be rebound.
    bool Bind(ISessionManager2* sessionManager, IFileMgrMsgReader* reader);

    // Null texts are left out of the command. The login server address ("LoginServerAddr")
    // is added when the session layer can tell the session's remote address.
    void WriteLoginReq(const char* roomNodeId, int32_t terminalType, int32_t roomId, uint8_t loginNameType,
                       const char* userNodeId, const wchar_t* userName, const char* userPassword,
                       const char* roomPassword, uint16_t sessionId);
    void WriteLogoutReq(uint16_t sessionId);
    void WriteSendFileReq(const GUID* guid, const wchar_t* extName, uint32_t fileSize, uint8_t saveInServer,
                          uint8_t needConvert, const char* convertFormat, uint16_t dpiQuality, uint16_t sessionId);
    void WriteAddFileReq(const WFILELISTITEM* item, uint16_t sessionId);
    void WriteRefreshReq(uint16_t sessionId);
    void WriteDeleteFileReq(const GUID* guid, uint16_t sessionId);
    void WriteAddDirReq(const WFILELISTITEM* item, uint16_t sessionId);
    void WriteDeleteDirReq(const GUID* guid, uint16_t sessionId);
    void WriteRenameReq(const GUID* guid, const wchar_t* name, uint16_t sessionId);
    void WriteMoveFileReq(const GUID* guid, const GUID* parent, uint16_t sessionId);
    void WriteRecvFileReq(const GUID* guid, uint32_t checkCode, uint16_t appId, const char* addrLink,
                          uint16_t sessionId);
    void WriteCancelFileReq(const GUID* guid, uint16_t sessionId);

    // One received payload: false when there is no reader, the payload or command cannot be
    // read, a required field is missing or the id is no reply of this exchange; otherwise
    // the reader's answer (for the list replies, that for the last element).
    bool ProcessMsg(const uint8_t* data, uint32_t length);

    // The session can take data again: sends what waits for it, oldest first.
    size_t OnSendReady(uint16_t sessionId);
    // The session closed: what waits for it is dropped.
    void DropBacklog(uint16_t sessionId) { m_backlog.Drop(sessionId); }
    ConfSendBacklog& Backlog() { return m_backlog; }

private:
    bool Dispatch(uint16_t id, tinyxml2::XMLElement* cmd);

    ConfMsgCodec m_codec{false};
    ConfSendBacklog m_backlog;
    IFileMgrMsgReader* m_pReader = nullptr;
};
