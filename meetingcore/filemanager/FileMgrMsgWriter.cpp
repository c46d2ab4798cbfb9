// The requests of the file-list exchange, in the field order the file server reads them.
#include "filemanager/FileMgrMsgProcessor.h"

#include "confproto/ConfXmlMsg.h"
#include "log/LogMask.h"
#include "filemanager/FileMgrLog.h"
#include "wbase/WSysUtil.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// The refresh is sent whenever the list is shown; logging it would flood the log.
constexpr uint16_t kRefreshReq = 8704;

// Record texts fill their arrays to the last element when a caller forgets the terminator;
// they are read up to the array's end, never beyond.
template <size_t N>
std::wstring Bounded(const wchar_t (&text)[N])
{
    // The count stops at N, so an array of 4 with no terminator gives 4 characters. The copy ends
    // in a terminator of its own, which makes its c_str() fit for the XML calls.
    return std::wstring(text, wcsnlen(text, N));
}

template <size_t N>
std::string Bounded(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

// Null means the element is absent from the command; an empty text is not null and is still handed
// on.
void AddWide(XMLElement* cmd, const char* name, const wchar_t* text)
{
    if (text)
        XmlMsg_AddValWString(cmd, name, text);
}

void AddText(XMLElement* cmd, const char* name, const char* text)
{
    if (text)
        XmlMsg_AddValString(cmd, name, text);
}

// Writes the fields straight under the command, not in a child element as the 8804 reply has them.
// Files (8703) and folders (8707) share it, so a folder request also carries the size, picture and
// address fields, with whatever the record holds.
void AddFileRecord(XMLElement* cmd, const WFILELISTITEM& item)
{
    XmlMsg_AddValGuid(cmd, "Guid", &item.guidFile);
    XmlMsg_AddValGuid(cmd, "GuidParent", &item.guidParent);
    // The temporary string lives until the end of the statement, so the pointer stays valid for
    // the whole call.
    XmlMsg_AddValWString(cmd, "FileDisplayName", Bounded(item.szDisplayName).c_str());
    XmlMsg_AddValWString(cmd, "FileName", Bounded(item.szFileName).c_str());
    XmlMsg_AddValWString(cmd, "FileExName", Bounded(item.szExtName).c_str());
    XmlMsg_AddValInt(cmd, "FileSize", item.dwFileSize);
    XmlMsg_AddValInt(cmd, "CreatorID", item.dwCreatorID);
    // A bare uint16_t would be promoted to signed int; the cast keeps these fields unsigned like
    // the 32-bit ones.
    XmlMsg_AddValInt(cmd, "FileType", static_cast<uint32_t>(item.wFileType));
    XmlMsg_AddValInt(cmd, "FileWidth", static_cast<uint32_t>(item.wWidth));
    XmlMsg_AddValInt(cmd, "FileHeight", static_cast<uint32_t>(item.wHeight));
    XmlMsg_AddValInt(cmd, "SubFileCount", static_cast<uint32_t>(item.wSubFileCount));
    XmlMsg_AddValInt(cmd, "CheckCode", item.dwCheckCode);
    XmlMsg_AddValWString(cmd, "FileUrl", Bounded(item.szFileUrl).c_str());
    XmlMsg_AddValInt(cmd, "ServerAppID", static_cast<uint32_t>(item.wServerAppID));
    XmlMsg_AddValString(cmd, "ServerAddrLink", Bounded(item.szServerAddrLink).c_str());
}

// One request being built. The document owns its elements, so root is valid only as long as this
// object lives. Members are initialised in the order of their declaration: doc has to stay ahead
// of root, whose initialiser already uses it.
struct Cmd
{
    explicit Cmd(uint16_t id, const char* ver = nullptr) : id(id), root(XmlMsg_NewCmd(&doc, id, ver)) {}
    XMLDocument doc;
    uint16_t id;
    XMLElement* root;
};

} // namespace

CFileMgrMsgProcessor::CFileMgrMsgProcessor()
{
    // The codec gets a pointer to a member of this object, which is why copying is ruled out and
    // the destructor takes the pointer back.
    m_codec.SetBacklog(&m_backlog);
}

CFileMgrMsgProcessor::~CFileMgrMsgProcessor()
{
    // m_backlog is declared after m_codec and so is destroyed before it; detaching first keeps the
    // codec from holding a pointer to a dead backlog.
    m_codec.SetBacklog(nullptr);
    m_codec.FreeBuffers();
}

bool CFileMgrMsgProcessor::Bind(ISessionManager2* sessionManager, IFileMgrMsgReader* reader)
{
    // When the codec cannot start, the reader bound earlier, if there is one, stays in place.
    if (!m_codec.Init(sessionManager, 1))
        return false;
    m_pReader = reader;
    return true;
}

size_t CFileMgrMsgProcessor::OnSendReady(uint16_t sessionId)
{
    // Before a successful Bind there may be no session manager; then nothing is sent and the count
    // is 0.
    ISessionManager2* sessions = m_codec.GetSessionManager();
    return sessions ? m_backlog.OnSendReady(sessions, sessionId) : 0;
}

namespace {

// Common end of the Write methods: sends first, then logs the same element tree. The log line is
// written whatever the send returned, so it shows that a request was made, not that it reached the
// server.
void SendCmd(ConfMsgCodec& codec, Cmd& cmd, uint16_t sessionId)
{
    // The session layer's answer is the backlog's business (a full socket) or the session's
    // end, which the file manager hears of through the session events.
    codec.SendMsg(cmd.root, sessionId);
    if (cmd.id == kRefreshReq)
        return;
    // With no file given the printer writes to memory, and compact mode leaves out line breaks and
    // indents, so the command stays on one log line.
    tinyxml2::XMLPrinter printer(nullptr, true);
    cmd.root->Accept(&printer);
    // Only the logged copy hides passwords and check codes.
    filemanager::FileMgrLog("Write:ID:%u,data:%s.", static_cast<unsigned>(cmd.id),
                            Kestrune::MaskSecrets(printer.CStr()).c_str());
}

} // namespace

void CFileMgrMsgProcessor::WriteLoginReq(const char* roomNodeId, int32_t terminalType, int32_t roomId,
                                         uint8_t loginNameType, const char* userNodeId, const wchar_t* userName,
                                         const char* userPassword, const char* roomPassword, uint16_t sessionId)
{
    // Login is the one request here that passes a version; the others leave it null.
    Cmd cmd(8700, "0");
    AddText(cmd.root, "RoomNodeID", roomNodeId);
    XmlMsg_AddValInt(cmd.root, "TerminalType", terminalType);
    XmlMsg_AddValInt(cmd.root, "RoomID", roomId);
    XmlMsg_AddValInt(cmd.root, "LoginNameType", static_cast<uint32_t>(loginNameType));
    AddText(cmd.root, "UserNodeID", userNodeId);
    AddWide(cmd.root, "UserName", userName);
    AddText(cmd.root, "UserPassword", userPassword);
    AddText(cmd.root, "RoomPassword", roomPassword);
    SESSION_INFO info{};
    ISessionManager2* sessions = m_codec.GetSessionManager();
    // If the session's address cannot be read, the login still goes out, just without
    // "LoginServerAddr".
    if (sessions && SUCCEEDED(sessions->GetSessionInfo(sessionId, &info)))
    {
        char ip[WBASELIB::kIPTextSize] = {};
        WBASELIB::IPToString(info.dwRemoteIP, ip);
        // The 8 extra characters hold the colon and the port: ":65535" needs six of them. snprintf
        // would cut a longer text rather than overrun the array.
        char addr[WBASELIB::kIPTextSize + 8];
        std::snprintf(addr, sizeof(addr), "%s:%d", ip, static_cast<int>(info.wRemotePort));
        XmlMsg_AddValString(cmd.root, "LoginServerAddr", addr);
    }
    SendCmd(m_codec, cmd, sessionId);
}

void CFileMgrMsgProcessor::WriteLogoutReq(uint16_t sessionId)
{
    // The command has no fields of its own; the session id chooses where it is sent and is not
    // written into it.
    Cmd cmd(8701);
    SendCmd(m_codec, cmd, sessionId);
}

void CFileMgrMsgProcessor::WriteSendFileReq(const GUID* guid, const wchar_t* extName, uint32_t fileSize,
                                            uint8_t saveInServer, uint8_t needConvert, const char* convertFormat,
                                            uint16_t dpiQuality, uint16_t sessionId)
{
    // Null texts are left out below, but the numbers and flags are written even when they are 0.
    Cmd cmd(8702);
    XmlMsg_AddValGuid(cmd.root, "Guid", guid);
    AddWide(cmd.root, "ExtName", extName);
    XmlMsg_AddValInt(cmd.root, "FileSize", fileSize);
    XmlMsg_AddValInt(cmd.root, "SaveInServer", static_cast<uint32_t>(saveInServer));
    XmlMsg_AddValInt(cmd.root, "NeedConvert", static_cast<uint32_t>(needConvert));
    AddText(cmd.root, "ConvertFormat", convertFormat);
    XmlMsg_AddValInt(cmd.root, "ConvertDPIQuality", static_cast<uint32_t>(dpiQuality));
    SendCmd(m_codec, cmd, sessionId);
}

void CFileMgrMsgProcessor::WriteAddFileReq(const WFILELISTITEM* item, uint16_t sessionId)
{
    Cmd cmd(8703);
    if (item)
        AddFileRecord(cmd.root, *item);
    SendCmd(m_codec, cmd, sessionId);
}

void CFileMgrMsgProcessor::WriteRefreshReq(uint16_t sessionId)
{
    // SendCmd compares against this same constant to keep the request out of the log, so both uses
    // must stay in step.
    Cmd cmd(kRefreshReq);
    SendCmd(m_codec, cmd, sessionId);
}

void CFileMgrMsgProcessor::WriteDeleteFileReq(const GUID* guid, uint16_t sessionId)
{
    // The answer comes in two parts: 8805 to the requester, and 8806, the push that takes the file
    // off the listener's list.
    Cmd cmd(8705);
    XmlMsg_AddValGuid(cmd.root, "Guid", guid);
    SendCmd(m_codec, cmd, sessionId);
}

void CFileMgrMsgProcessor::WriteAddDirReq(const WFILELISTITEM* item, uint16_t sessionId)
{
    // As with files, the listener learns of the new folder from the push 8808, not from the direct
    // answer 8807.
    Cmd cmd(8707);
    if (item)
        AddFileRecord(cmd.root, *item);
    SendCmd(m_codec, cmd, sessionId);
}

void CFileMgrMsgProcessor::WriteDeleteDirReq(const GUID* guid, uint16_t sessionId)
{
    // Answered by 8809, while the listener's list changes on the push 8810.
    Cmd cmd(8709);
    XmlMsg_AddValGuid(cmd.root, "Guid", guid);
    SendCmd(m_codec, cmd, sessionId);
}

void CFileMgrMsgProcessor::WriteRenameReq(const GUID* guid, const wchar_t* name, uint16_t sessionId)
{
    Cmd cmd(8711);
    XmlMsg_AddValGuid(cmd.root, "Guid", guid);
    // The reply 8811 brings the name under the same element, and its reader likewise passes null
    // when the element is absent.
    AddWide(cmd.root, "FileDisplayName", name);
    SendCmd(m_codec, cmd, sessionId);
}

void CFileMgrMsgProcessor::WriteMoveFileReq(const GUID* guid, const GUID* parent, uint16_t sessionId)
{
    Cmd cmd(8712);
    XmlMsg_AddValGuid(cmd.root, "Guid", guid);
    // The element is "ParentGuid" here and in the reply 8812, but "GuidParent" in file and folder
    // records; the two are not interchangeable.
    XmlMsg_AddValGuid(cmd.root, "ParentGuid", parent);
    SendCmd(m_codec, cmd, sessionId);
}

void CFileMgrMsgProcessor::WriteRecvFileReq(const GUID* guid, uint32_t checkCode, uint16_t appId,
                                            const char* addrLink, uint16_t sessionId)
{
    Cmd cmd(8713);
    XmlMsg_AddValGuid(cmd.root, "Guid", guid);
    XmlMsg_AddValInt(cmd.root, "CheckCode", checkCode);
    // Transfer commands say "SrvAppID" and "SrvAddrLink", as the replies 8802 and 8813 do, where
    // the file record has "ServerAppID" and "ServerAddrLink".
    XmlMsg_AddValInt(cmd.root, "SrvAppID", static_cast<uint32_t>(appId));
    AddText(cmd.root, "SrvAddrLink", addrLink);
    SendCmd(m_codec, cmd, sessionId);
}

void CFileMgrMsgProcessor::WriteCancelFileReq(const GUID* guid, uint16_t sessionId)
{
    Cmd cmd(8716);
    XmlMsg_AddValGuid(cmd.root, "Guid", guid);
    SendCmd(m_codec, cmd, sessionId);
}
