/*
 * Receives the file list's events and passes them on to the registered listeners. Added files and
 * successful renames and moves are first entered in the data container, so a listener that reads
 * it sees the new state. Events lacking a required pointer are rejected with E_POINTER before
 * anything changes. The login result takes another path: it is posted as a message.
 */
#include "meetingcore/confctrl/container/FileNotifyDispatcher.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/messages/HandlerMsg.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"

#include <algorithm>

FileNotifyDispatcher::FileNotifyDispatcher(CConfDataContainer* container) : m_pContainer(container)
{
}

// A null listener is ignored, but duplicates are kept: one added twice hears each event twice, and
// a single RemoveNotify drops both entries. Only the pointer is stored, so a listener must
// unregister before it is destroyed.
void FileNotifyDispatcher::AddNotify(IFileListListener* listener)
{
    if (listener)
        m_listeners.push_back(listener);
}

void FileNotifyDispatcher::RemoveNotify(IFileListListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

template <typename Call>
void FileNotifyDispatcher::ForEachListener(Call call)
{
    // A window that leaves while it hears the event unregisters from inside the call: walk a
    // copy so the list may change under us.
    const std::vector<IFileListListener*> listeners = m_listeners;
    // A listener added during the walk hears its first event with the next one.
    for (IFileListListener* listener : listeners)
        call(*listener);
}

HRESULT FileNotifyDispatcher::OnAddFile(const WFILELISTITEM* item)
{
    if (!item)
        return E_POINTER;
    if (m_pContainer)
        m_pContainer->AddRoomFile(*item);
    ForEachListener([item](IFileListListener& l) { l.OnAddFile(*item); });
    return S_OK;
}

HRESULT FileNotifyDispatcher::OnDelFile(const GUID* guid)
{
    if (!guid)
        return E_POINTER;
    ForEachListener([guid](IFileListListener& l) { l.OnDelFile(*guid); });
    return S_OK;
}

HRESULT FileNotifyDispatcher::OnAddDir(const WFILELISTITEM* item)
{
    if (!item)
        return E_POINTER;
    ForEachListener([item](IFileListListener& l) { l.OnAddDir(*item); });
    return S_OK;
}

HRESULT FileNotifyDispatcher::OnDelDir(const GUID* guid)
{
    if (!guid)
        return E_POINTER;
    ForEachListener([guid](IFileListListener& l) { l.OnDelDir(*guid); });
    return S_OK;
}

HRESULT FileNotifyDispatcher::OnRenameRep(const GUID* guid, const wchar_t* name, uint16_t result)
{
    if (!guid)
        return E_POINTER;
    // A success without the new name must not blank the name the list shows.
    if (result == 0 && name && m_pContainer)
        m_pContainer->RenameRoomFile(*guid, name);
    // Listeners hear failures too, and the name they get may be null.
    ForEachListener([&](IFileListListener& l) { l.OnRenameRep(*guid, name, result); });
    return S_OK;
}

HRESULT FileNotifyDispatcher::OnMoveFileRep(const GUID* guid, const GUID* parent, uint16_t result)
{
    if (!guid || !parent)
        return E_POINTER;
    // A failed move leaves the container alone, but the listeners are still told its result.
    if (result == 0 && m_pContainer)
        m_pContainer->MoveFile(*guid, *parent);
    ForEachListener([&](IFileListListener& l) { l.OnMoveFileRep(*guid, *parent, result); });
    return S_OK;
}

HRESULT FileNotifyDispatcher::OnLoginResult(uint32_t /*userId*/, uint8_t /*right*/, int8_t /*saveFileEnabled*/,
                                            uint32_t result)
{
    ConfLog("FileNotifyDispatcher::OnLoginResult.\n");
    // Only the result travels with the message, as its first argument.
    MsgMgr::GetInstance()->PostMsg(CONF_MSG_FILESERVER_LOGIN, result, 0, 0);
    return S_OK;
}
