// The replies of the file-list exchange: each is read field by field into the values or
// record its reader operation takes. The server is not trusted: every text is bounded by
// the field it lands in, a reply without a field it cannot do without calls nothing.
#include "filemanager/FileMgrMsgProcessor.h"

#include "confproto/ConfXmlMsg.h"
#include "filemanager/FileMgrLog.h"
#include "filemanager/IFileMgrMsgReader.h"
#include "wbase/WSysUtil.h"

#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string_view>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// Result of a reply that carried none: never mistaken for success.
constexpr int32_t kNoResult = -1;
constexpr size_t kAddrLinkSize = sizeof(WFILELISTITEM::szServerAddrLink);

// A GUID that is present and well formed; anything else counts as missing.
bool ReadGuid(XMLElement* parent, const char* name, GUID* guid)
{
    return XmlMsg_GetValGuid(parent, name, guid) != nullptr;
}

int32_t ReadInt(XMLElement* parent, const char* name, int32_t fallback)
{
    int32_t value = fallback;
    XmlMsg_GetValInt(parent, name, &value);
    return value;
}

uint32_t ReadUInt(XMLElement* parent, const char* name, uint32_t fallback = 0)
{
    uint32_t value = fallback;
    XmlMsg_GetValInt(parent, name, &value);
    return value;
}

uint16_t ReadU16(XMLElement* parent, const char* name)
{
    return static_cast<uint16_t>(ReadUInt(parent, name));
}

// Names are cut to the field (at a character): a long name is still the file's name.
template <size_t N>
void ReadName(XMLElement* parent, const char* name, wchar_t (&field)[N])
{
    XmlMsg_GetValWString(parent, name, field, N);
}

template <size_t N>
void ReadName(XMLElement* parent, const char* name, char (&field)[N])
{
    const char* text = XmlMsg_GetValString(parent, name, nullptr, 0);
    if (!text)
        return;
    const std::string_view cut = XmlMsg_CutText(text, N - 1);
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = '\0';
}

// A cut address or URL would lead somewhere else: one that does not fit counts as missing.
template <size_t N>
void ReadWhole(XMLElement* parent, const char* name, wchar_t (&field)[N])
{
    wchar_t wide[N + 1];
    if (XmlMsg_GetValWString(parent, name, wide, N + 1) && std::wcslen(wide) < N)
        std::wmemcpy(field, wide, std::wcslen(wide) + 1);
}

template <size_t N>
void ReadWhole(XMLElement* parent, const char* name, char (&field)[N])
{
    XmlMsg_GetValString(parent, name, field, N);
}

// The address link of a transfer reply, null when missing or longer than the record holds.
const char* ReadAddrLink(XMLElement* parent, const char* name)
{
    const char* text = XmlMsg_GetValString(parent, name, nullptr, 0);
    return text && std::strlen(text) < kAddrLinkSize ? text : nullptr;
}

// The file record of 8804: its "Guid" is required.
bool ReadFile(XMLElement* file, WFILELISTITEM* item)
{
    std::memset(item, 0, sizeof(*item));
    if (!ReadGuid(file, "Guid", &item->guidFile))
        return false;
    ReadGuid(file, "GuidParent", &item->guidParent);
    ReadName(file, "FileDisplayName", item->szDisplayName);
    ReadName(file, "FileName", item->szFileName);
    ReadName(file, "FileExName", item->szExtName);
    item->dwFileSize = ReadUInt(file, "FileSize");
    item->dwCreatorID = ReadUInt(file, "CreatorID");
    item->wFileType = ReadU16(file, "FileType");
    item->wWidth = ReadU16(file, "FileWidth");
    item->wHeight = ReadU16(file, "FileHeight");
    item->wSubFileCount = ReadU16(file, "SubFileCount");
    item->dwCheckCode = ReadUInt(file, "CheckCode");
    ReadWhole(file, "FileUrl", item->szFileUrl);
    item->wServerAppID = ReadU16(file, "ServerAppID");
    ReadWhole(file, "ServerAddrLink", item->szServerAddrLink);
    return true;
}

// The folder record of 8808: its "Guid" is required.
bool ReadDir(XMLElement* dir, WFILELISTITEM* item)
{
    std::memset(item, 0, sizeof(*item));
    if (!ReadGuid(dir, "Guid", &item->guidFile))
        return false;
    ReadGuid(dir, "GuidParent", &item->guidParent);
    ReadName(dir, "FileDisplayName", item->szDisplayName);
    item->dwCreatorID = ReadUInt(dir, "CreatorID");
    item->wFileType = ReadU16(dir, "FileType");
    return true;
}

bool ReadConvertState(XMLElement* cmd, FileConvertState* state)
{
    std::memset(state, 0, sizeof(*state));
    if (!ReadGuid(cmd, "Guid", &state->guidFile) || !XmlMsg_GetValInt(cmd, "ConvertStatus", &state->nConvertStatus))
        return false;
    state->nRemainTime = ReadInt(cmd, "RemainTime", 0);
    state->nFileSize = ReadInt(cmd, "FileSize", 0);
    state->nSubFileCount = ReadInt(cmd, "SubFileCount", 0);
    state->nWidth = ReadInt(cmd, "FileWidth", 0);
    state->nHeight = ReadInt(cmd, "FileHeight", 0);
    state->nCheckCode = ReadInt(cmd, "CheckCode", 0);
    state->nQueueFiles = ReadInt(cmd, "QueueFiles", 0);
    state->nServerAppID = ReadInt(cmd, "ServerAppID", 0);
    ReadWhole(cmd, "ServerAddrLink", state->szServerAddrLink);
    ReadWhole(cmd, "FileUrl", state->szFileUrl);
    ReadName(cmd, "FileExName", state->szExtName);
    return true;
}

// Each child of the name, in document order, as its own record; the answer for the last
// one read, false when none could be read.
template <typename ReadRecord, typename Report>
bool ForEachRecord(XMLElement* cmd, const char* name, ReadRecord read, Report report)
{
    // One record of 11,000 bytes is reused for all of them.
    auto item = std::make_unique<WFILELISTITEM>();
    bool result = false;
    for (XMLElement* child = cmd->FirstChildElement(name); child; child = child->NextSiblingElement(name))
    {
        if (read(child, item.get()))
            result = report(item.get());
    }
    return result;
}

} // namespace

bool CFileMgrMsgProcessor::ProcessMsg(const uint8_t* data, uint32_t length)
{
    if (!m_pReader)
    {
        filemanager::FileMgrLog("CFileMgrMsgProcessor::ProcessMsg reader is empty!.");
        return false;
    }
    XMLDocument doc;
    XMLElement* cmd = m_codec.ParseMsg(data, length, &doc);
    if (!cmd)
    {
        filemanager::FileMgrLog("CFileMgrMsgProcessor::ProcessMsg m_msgPack faild!.");
        return false;
    }
    uint16_t id = 0;
    if (!XmlMsg_GetCmdID(cmd, &id))
    {
        filemanager::FileMgrLog("CFileMgrMsgProcessor::ProcessMsg WXmlParser_GetCommand faild!.");
        return false;
    }
    filemanager::FileMgrLog("CFileMgrMsgProcessor::ProcessMsg %u 0x%x.", static_cast<unsigned>(id),
                            static_cast<unsigned>(id));
    return Dispatch(id, cmd);
}

bool CFileMgrMsgProcessor::Dispatch(uint16_t id, XMLElement* cmd)
{
    IFileMgrMsgReader* reader = m_pReader;
    GUID guid{};
    switch (id)
    {
    case 8800:
        return reader->OnLoginRep(ReadUInt(cmd, "UserID"), static_cast<uint16_t>(ReadInt(cmd, "Result", kNoResult)),
                                  static_cast<uint8_t>(ReadUInt(cmd, "Right")),
                                  static_cast<uint8_t>(ReadUInt(cmd, "EnableSaveFile")));
    case 8802:
    case 8813:
    {
        if (id == 8802 && !ReadGuid(cmd, "Guid", &guid))
            return false;
        if (id == 8813)
            ReadGuid(cmd, "Guid", &guid);
        const int32_t result = ReadInt(cmd, "Result", kNoResult);
        const uint32_t checkCode = ReadUInt(cmd, "CheckCode");
        const auto appId = static_cast<uint16_t>(ReadUInt(cmd, "SrvAppID"));
        const char* addrLink = ReadAddrLink(cmd, "SrvAddrLink");
        return id == 8802 ? reader->OnSendFileRep(&guid, result, checkCode, appId, addrLink)
                          : reader->OnRecvFileRep(&guid, result, checkCode, appId, addrLink);
    }
    case 8803:
        if (!ReadGuid(cmd, "Guid", &guid))
            return false;
        return reader->OnAddFileRep(&guid, ReadInt(cmd, "Result", kNoResult));
    case 8804:
        return ForEachRecord(cmd, "File", ReadFile, [reader](const WFILELISTITEM* item) { return reader->OnAddFile(item); });
    case 8805:
        ReadGuid(cmd, "Guid", &guid);
        return reader->OnDeleteFileRep(&guid, ReadInt(cmd, "Result", kNoResult));
    case 8806:
        ReadGuid(cmd, "Guid", &guid);
        return reader->OnDeleteFile(&guid);
    case 8807:
        ReadGuid(cmd, "Guid", &guid);
        return reader->OnAddDirRep(&guid, ReadInt(cmd, "Result", kNoResult));
    case 8808:
        return ForEachRecord(cmd, "FileDir", ReadDir, [reader](const WFILELISTITEM* item) { return reader->OnAddDir(item); });
    case 8809:
        ReadGuid(cmd, "Guid", &guid);
        return reader->OnDeleteDirRep(&guid, ReadInt(cmd, "Result", kNoResult));
    case 8810:
        ReadGuid(cmd, "Guid", &guid);
        return reader->OnDeleteDir(&guid);
    case 8811:
    {
        ReadGuid(cmd, "Guid", &guid);
        wchar_t name[sizeof(WFILELISTITEM::szDisplayName) / sizeof(wchar_t)];
        const bool hasName = XmlMsg_GetValWString(cmd, "FileDisplayName", name, std::size(name)) != nullptr;
        return reader->OnRenameRep(&guid, hasName ? name : nullptr, ReadInt(cmd, "Result", kNoResult));
    }
    case 8812:
    {
        GUID parent{};
        if (!ReadGuid(cmd, "Guid", &guid) || !ReadGuid(cmd, "ParentGuid", &parent))
            return false;
        return reader->OnMoveFileRep(&guid, &parent, ReadInt(cmd, "Result", kNoResult));
    }
    case 8815:
    {
        FileConvertState state;
        if (!ReadConvertState(cmd, &state))
            return false;
        return reader->OnConvertFile(&state);
    }
    default:
        // 8801, 8814 and anything else are no replies the file manager acts on.
        return false;
    }
}
