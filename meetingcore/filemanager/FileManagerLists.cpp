// The list replies of the file server, passed on to the file-list listener.
#include "filemanager/FileManager.h"

#include "filemanager/FileMgrLog.h"

using filemanager::FileMgrLog;

bool CFileManager::OnAddFile(const WFILELISTITEM* item)
{
    FileMgrLog("FileManager::OnAddFile.\n");
    // The pointer is loaded once into a local, so the null test and the call use the same value
    // even if the listener is changed in between. Without a listener the answer is false, and so
    // it is for a code other than S_OK itself, S_FALSE included.
    IFileListNotify* notify = m_pNotify.load();
    return notify && notify->OnAddFile(item) == S_OK;
}

bool CFileManager::OnDeleteFile(const GUID* guid)
{
    IFileListNotify* notify = m_pNotify.load();
    return notify && notify->OnDelFile(guid) == S_OK;
}

bool CFileManager::OnAddDir(const WFILELISTITEM* item)
{
    IFileListNotify* notify = m_pNotify.load();
    return notify && notify->OnAddDir(item) == S_OK;
}

bool CFileManager::OnDeleteDir(const GUID* guid)
{
    IFileListNotify* notify = m_pNotify.load();
    return notify && notify->OnDelDir(guid) == S_OK;
}

bool CFileManager::OnRenameRep(const GUID* guid, const wchar_t* name, int32_t result)
{
    IFileListNotify* notify = m_pNotify.load();
    // The listener takes 16 bits: a reply that carried no result arrives here as -1 and goes on as
    // 65535, so it still differs from 0.
    return notify && notify->OnRenameRep(guid, name, static_cast<uint16_t>(result)) == S_OK;
}

bool CFileManager::OnMoveFileRep(const GUID* guid, const GUID* parent, int32_t result)
{
    IFileListNotify* notify = m_pNotify.load();
    return notify && notify->OnMoveFileRep(guid, parent, static_cast<uint16_t>(result)) == S_OK;
}

// Answers the server gives to the requester only; the list changes follow as pushes.
bool CFileManager::OnDeleteFileRep(const GUID*, int32_t) { return true; }
bool CFileManager::OnAddDirRep(const GUID*, int32_t) { return true; }
bool CFileManager::OnDeleteDirRep(const GUID*, int32_t) { return true; }
