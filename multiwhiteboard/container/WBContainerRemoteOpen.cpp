// Opening a board on a document of the room's file list: the board takes the document's
// pages and size from the list entry and fetches the pages through the file manager.
#include "multiwhiteboard/container/WBContainer.h"

#include "multiwhiteboard/WBLog.h"
#include "wbase/WSysUtil.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace multiwhiteboard {

namespace {

// The longest board name the list entry's conversion keeps, in bytes with its NUL.
constexpr size_t kNameCapacity = 1040;
// Documents above this size that come as one sub-file are handled as one file.
constexpr uint32_t kOneFileDocumentSize = 99999999;

// A text of the entry, which a peer may have left without its terminator.
template <size_t N>
std::wstring Bounded(const wchar_t (&text)[N])
{
    return std::wstring(text, wcsnlen(text, N));
}

template <size_t N>
std::string Bounded(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

std::string Utf8(const std::wstring& text)
{
    return WBASELIB::WideToUtf8(text.c_str());
}

} // namespace

bool WBContainer::OnLocalOpenWithRemoteFile(const WFILELISTITEM* item)
{
    if (!item)
    {
        WBLog("WBContainer::OnLocalOpenWithRemoteFile Fail .");
        return false;
    }
    m_access_mode = 0xFFFF;
    const std::wstring display = Bounded(item->szDisplayName);
    const std::wstring file = Bounded(item->szFileName);
    const std::wstring& chosen = (!display.empty() && display != file) ? display : file;
    const std::string name = chosen.empty() ? "NULL" : CutUtf8(Utf8(chosen), kNameCapacity - 1);
    SetName(name.c_str());
    if (!OpenRemoteDoc(item))
    {
        WBLog("WBContainer::OnLocalOpenWithRemoteFile Fail .");
        return false;
    }
    m_remote_file = std::make_unique<WBRemoteFile>();
    m_remote_file->app_id = item->wServerAppID;
    m_remote_file->check_code = item->dwCheckCode;
    m_remote_file->address = Bounded(item->szServerAddrLink);
    m_opened = 1;
    m_how_to_do = WB_FOLLOWUP_DOWNLOAD;
    WBLog("WBContainer::OnLocalOpenWithRemoteFile %s .", name.c_str());
    return true;
}

bool WBContainer::OpenRemoteDoc(const WFILELISTITEM* item)
{
    if (!item || item->wSubFileCount == 0)
    {
        WBLog("WBContainer::OpenRemoteDoc Fail.");
        return false;
    }
    WBDocData& document = GetWBData()->m_document;
    document.m_page_count = item->wSubFileCount;
    document.m_page_size = {item->wWidth, item->wHeight};
    document.m_file_guid = item->guidFile;
    const std::string display = Utf8(Bounded(item->szDisplayName));
    document.m_file_name = display;
    document.m_filext_name = display;
    const bool oneFile = (item->dwFileSize > kOneFileDocumentSize && item->wSubFileCount == 1) ||
                         item->wWidth == 0 || item->wHeight == 0;
    document.m_doc_type = oneFile ? 2 : 1;
    FreeWBDocPages(&document);
    document.m_page_vector.clear();
    AppendWBPages(&document, document.m_page_count);

    const std::string address = Bounded(item->szServerAddrLink);
    if (!m_file_manager || !m_file_manager->AddRemoteFile(m_id, document.m_file_guid, true, document.m_doc_type != 2,
                                                          address.c_str(), item->wServerAppID, item->dwCheckCode))
        return false;
    m_opened = 1;
    return true;
}

} // namespace multiwhiteboard
