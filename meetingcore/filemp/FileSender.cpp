/*
 * Plans and drives the upload of a file or a folder tree: it builds the sub-file list, logs in,
 * then requests and fills channels until nothing is left. SendNextFile is the hub: login replies,
 * granted, finished or failed channels, packed copies and a newly wanted sub-file lead back to it,
 * and its guards decide whether a request goes out. One index ties together the list, the disk
 * names, the failure streaks and the packing tasks; m_channelIndex leads from a channel id back to
 * it. The list must exist before the login, which carries its total and count.
 */
#include "filemp/FileSender.h"

#include "filemp/FileLog.h"
#include "filemp/FileSendChannel.h"
#include "filemp/FileTree.h"

#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"
#include "wbase/WUniqueFolder.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {
// Changes only the bytes A to Z, whatever the locale, so UTF-8 multi-byte characters pass through
// intact: "Docs/READ.TXT" becomes "docs/read.txt".
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}
} // namespace

CFileSender::CFileSender() = default;

// Stops while the members of this class still exist: the packing thread holds this object as its
// report sink.
CFileSender::~CFileSender()
{
    CFileSender::Stop();
}

// Takes a file or a folder. "/a/b/Report.pdf" is split into the folder "/a/b/" and m_strFileName
// "Report.pdf", and a non-empty m_strFileName is what later selects single-file mode. Any other
// path, even one that does not exist, is handed on whole as the folder, so a missing source shows
// up only when the list is built.
HRESULT CFileSender::Start(const GUID* pGuid, uint32_t dwFileID, uint32_t dwUserID, uint32_t dwCheckCode,
                           uint16_t wAppID, const char* szAddrLink, uint8_t bEncrypt, const char* szLocalPath,
                           const char* szDisplayName, const WBASE_NOTIFY* pNotify)
{
    if (!szLocalPath || std::strlen(szLocalPath) > FILEMP_MAX_PATH)
        return E_INVALIDARG;
    std::string folder = szLocalPath;
    struct stat st{};
    if (stat(szLocalPath, &st) == 0 && S_ISREG(st.st_mode))
    {
        // A bare name such as "a.txt" is refused: later paths are made by plain concatenation, so
        // the folder part must be there and end in a slash.
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash + 1 == folder.size())
        {
            FileMPLog("CFileSender::Start return E_INVALIDARG.\n");
            return E_INVALIDARG;
        }
        m_strFileName = folder.substr(slash + 1);
        folder.resize(slash + 1);
    }
    m_strDisplayName = szDisplayName ? szDisplayName : "";
    m_bEncrypt = bEncrypt;
    FileMPLog("Start Send File,FileID = %d,UserID = %d.\n", static_cast<int>(dwFileID), static_cast<int>(dwUserID));
    return CFileTransfer::Start(pGuid, dwFileID, dwUserID, dwCheckCode, wAppID, szAddrLink, folder.c_str(), pNotify);
}

void CFileSender::Stop()
{
    FileMPLog("CFileSender::Stop m_bFinished:%d.\n", m_bFinished);
    CFileTransfer::Stop();
    // Null unless packing was set up. StopTasks raises the flag that EncryptFile checks between
    // blocks, so a large file is abandoned midway instead of being packed to its end.
    if (m_pEncrypt)
        m_pEncrypt->StopTasks();
    if (!m_strStaging.empty())
        rmdir(m_strStaging.c_str()); // only when empty: the staged copies stay
}

// The list is built here, ahead of the login, because SendLogin reads the total, the count and the
// display name that MakeSubFileList sets.
bool CFileSender::CreateSession()
{
    if (!CFileTransfer::CreateSession())
        return false;
    FileMPLog("CFileSender::CreateSession %d.\n", m_wSessionID);
    return MakeSubFileList();
}

// Fills the list once per transfer; a second call fails because m_subFiles is no longer empty.
// Failures set m_dwErrorCode, while a stop during the queueing of packing tasks returns false
// without one.
bool CFileSender::MakeSubFileList()
{
    FileMPLog("CFileSender::MakeSubFileList.\n");
    if (!m_subFiles.empty())
    {
        m_dwErrorCode = FILEMP_ERROR_INTERNAL;
        return false;
    }
    std::vector<FILEMP_TREE_ENTRY> entries;
    if (!m_strFileName.empty())
    {
        FileMPLog("m_strSendFileName :%s.\n", m_strFileName.c_str());
        FileMPLog("m_strFilePath    :%s.\n", m_strFolder.c_str());
        struct stat st{};
        const bool isFile = stat((m_strFolder + m_strFileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        FileMPLog("MakeSubFileList dwFileSize %lld,isFile %d.\n", isFile ? static_cast<long long>(st.st_size) : 0LL,
                  isFile ? 1 : 0);
        if (isFile)
            entries.push_back(FILEMP_TREE_ENTRY{m_strFileName, static_cast<uint64_t>(st.st_size)});
        // Outside the format: refused rather than announced with a cut size or name.
        if (isFile && (static_cast<uint64_t>(st.st_size) > UINT32_MAX || m_strFileName.size() > FILEMP_MAX_NAME))
        {
            m_dwErrorCode = FILEMP_ERROR_INTERNAL;
            return false;
        }
    }
    else if (ListFileTree(m_strFolder, &entries) != FileTreeResult::Ok)
    {
        m_dwErrorCode = FILEMP_ERROR_INTERNAL;
        return false;
    }
    // Also reached when a single file has vanished since Start split its path.
    if (entries.empty())
    {
        m_dwErrorCode = FILEMP_ERROR_NO_SOURCE;
        return false;
    }
    const bool single = !m_strFileName.empty();
    uint64_t total = 0;
    // These vectors stay parallel: the same index is used for the wire entry, the disk name, the
    // failure streak and the packing task, so none may be reordered or resized alone.
    m_subFiles.resize(entries.size());
    m_diskNames.resize(entries.size());
    m_failStreak.assign(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        FILEMP_SUBFILE& sub = m_subFiles[i];
        sub = FILEMP_SUBFILE{};
        // A single file keeps its name; the names of a tree go on the wire lower-cased.
        const std::string wire = single ? entries[i].strDiskName : Lower(entries[i].strDiskName);
        if (!SetSubFileName(sub, wire.c_str(), wire.size()))
        {
            m_dwErrorCode = FILEMP_ERROR_INTERNAL;
            return false;
        }
        sub.dwIndex = static_cast<uint32_t>(i);
        sub.dwSize = static_cast<uint32_t>(entries[i].qwSize);
        sub.bCompressed = m_bEncrypt != FILE_ENCRYPT_NONE ? 1 : 0;
        // Compared without regard to case, since the wire names of a tree are lower-cased and the
        // display name is as the caller wrote it: "Index.html" still marks "index.html".
        sub.bMainName = strcasecmp(wire.c_str(), m_strDisplayName.c_str()) == 0 ? 1 : 0;
        m_diskNames[i] = entries[i].strDiskName;
        total += entries[i].qwSize;
    }
    m_dwTotalSize = static_cast<uint32_t>(total);
    m_wCount = static_cast<uint16_t>(m_subFiles.size());
    // The first sub-file names the transfer unless a later one is marked as the main one, so the
    // login announces a name that is in the list even when the caller's name matched nothing.
    m_strDisplayName = m_subFiles[0].szName;
    for (size_t i = 1; i < m_subFiles.size(); ++i)
        if (m_subFiles[i].bMainName)
            m_strDisplayName = m_subFiles[i].szName;

    // Without packing bReady stays 0, so every test of it has to be paired with a test of
    // m_bEncrypt.
    if (m_bEncrypt == FILE_ENCRYPT_NONE)
        return true;
    FileMPLog("m_bEncryptFlag != FILE_ENCRYPT_NONE.\n");
    char guidText[64] = {};
    WBASELIB::GUIDToString(&m_guid, guidText, sizeof(guidText));
    // The temporary folder may be shared: a name nobody can guess, in a folder that is new.
    m_strStaging = FrameMakeUniqueFolder(m_strTempFolder, std::string("Send-") + guidText + "-");
    if (m_strStaging.empty())
    {
        m_dwErrorCode = FILEMP_ERROR_PACKING;
        return false;
    }
    m_pEncrypt = std::make_unique<CFileEncryptThread>();
    // The thread starts on an empty queue and polls it, so packing can begin while the loop below
    // is still adding tasks.
    m_pEncrypt->StartTasks(this);
    for (size_t i = 0; i < m_subFiles.size() && !IsStopping(); ++i)
    {
        const FILEMP_SUBFILE& sub = m_subFiles[i];
        // An empty sub-file is complete from the start and never requested: there is nothing
        // to pack (packing it would fail the whole transfer).
        if (sub.dwSize == 0)
            continue;
        const std::string name = sub.szName;
        // Opening the packed copy creates the file but no folders: for "docs/a.txt" the folder
        // "docs" must exist under the staging folder before the task is queued.
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos && CreateDir((m_strStaging + name.substr(0, slash)).c_str()) != 0)
        {
            m_dwErrorCode = FILEMP_ERROR_PACKING;
            return false;
        }
        // Read under the disk name, written under the wire name, which OnFileTaskComplete and
        // OnSendRep use to find the copy again. Priority -1 puts the task behind those
        // Reprioritise raises to around 100; equal priorities keep the order of this loop.
        m_pEncrypt->AddTask(static_cast<int32_t>(i), (m_strFolder + m_diskNames[i]).c_str(),
                            (m_strStaging + name).c_str(), -1);
    }
    if (IsStopping())
        return false;
    Reprioritise();
    return true;
}

// Channel id 0 stands for "no channel". An empty sub-file has 0 of 0 bytes transferred, counts as
// complete and is not wanted. Whether the packed copy is ready is not looked at here; callers
// check that themselves. The index must be in range.
bool CFileSender::IsWanted(uint32_t index) const
{
    const FILEMP_SUBFILE& sub = m_subFiles[index];
    return sub.dwChannelID == 0 && !IsComplete(sub);
}

// Counts the flags of the sub-files and not the packer's queue, because ThreadProc removes a task
// before it reports it: in that gap the queue may be empty while a result is still on its way.
uint32_t CFileSender::TaskCount()
{
    // A copy still being packed, or whose result is not yet handled, keeps the transfer open.
    if (m_bEncrypt == FILE_ENCRYPT_NONE)
        return 0;
    uint32_t pending = 0;
    for (const FILEMP_SUBFILE& sub : m_subFiles)
        if (!sub.bReady && !IsComplete(sub))
            ++pending;
    return pending;
}

// Sends at most one request per call and may be called at any time, as the guards below turn it
// into a no-op. It looks around the wanted sub-file first, then takes the first one that can go,
// and declares the transfer finished when neither search finds anything and nothing is open or
// being packed.
void CFileSender::SendNextFile()
{
    FileMPLog("CFileSender::SendNextFile m_nCurSendReqIndex %d,m_bFinished %d,m_mapChannel %zu,m_bLogined %d.\n",
              m_nCurSendReqIndex, m_bFinished, m_channels.size(), m_bLogined);
    if (m_nCurSendReqIndex != -1 || m_bFinished || m_channels.size() >= 2 || !m_bLogined || m_dwErrorCode != 0 ||
        IsStopping())
    {
        FileMPLog("CFileSender::SendNextFile return.\n");
        return;
    }
    const uint32_t count = static_cast<uint32_t>(m_subFiles.size());
    int64_t candidate = -1;
    // UINT32_MAX means that no sub-file is wanted in particular; it fails this test and leaves the
    // choice to the search from the start.
    if (m_dwTransferIndex < count)
    {
        FileMPLog("CFileSender::SendNextFile m_dwTransferSubFileIndex:%u,dwCount %u.\n", m_dwTransferIndex, count);
        const int64_t t = m_dwTransferIndex;
        if (IsWanted(m_dwTransferIndex))
            candidate = t;
        // Widens outwards, the later neighbour first: with index 5 and a range of 2 the order is
        // 5, 6, 4, 7, 3. The signed 64-bit arithmetic lets t - j go below 0 near the start of the
        // list instead of wrapping.
        for (uint32_t j = 1; candidate < 0 && j <= m_dwRange; ++j)
        {
            if (t + j < count && IsWanted(static_cast<uint32_t>(t + j)))
                candidate = t + j;
            else if (t - static_cast<int64_t>(j) >= 0 && IsWanted(static_cast<uint32_t>(t - j)))
                candidate = t - j;
        }
    }
    if (candidate < 0)
    {
        FileMPLog("CFileSender::SendNextFile m_dwTransferSubFileIndex:%u,dwCount %u.\n", m_dwTransferIndex, count);
        // Everything in range is done or on a channel, so the wish is forgotten; a later
        // SetTransferSubFile sets a new one.
        m_dwTransferIndex = UINT32_MAX;
        for (uint32_t i = 0; i < count && candidate < 0; ++i)
        {
            const FILEMP_SUBFILE& sub = m_subFiles[i];
            // Unlike the search around the wanted index, this one passes over copies that are
            // still being packed, so they do not hold up those that are ready.
            if (!IsWanted(i) || (m_bEncrypt != FILE_ENCRYPT_NONE && !sub.bReady))
                continue;
            candidate = i;
        }
        FileMPLog("CFileSender::SendNextFile m_nCurSendReqIndex:%lld.\n", static_cast<long long>(candidate));
    }
    // All three conditions are needed: with no candidate, a channel may still be waiting for
    // RecvOK or a copy may still be in the packer. Both lead back here when they end.
    if (candidate < 0 && m_channels.empty() && TaskCount() == 0)
    {
        m_bFinished = 1;
        FileMPLog("CFileSender::SendNextFile Finished,FileID = %d.\n", static_cast<int>(m_dwFileID));
        Notify(FILEMP_EVENT_FINISHED, 0);
        return;
    }
    // With m_bLimitRange only the surroundings of a wanted sub-file are uploaded. The candidate
    // found above is then left alone; that search still had to run, to tell a pause from the end.
    if (m_dwTransferIndex == UINT32_MAX && m_bLimitRange)
    {
        FileMPLog("CFileSender::SendNextFile m_dwTransferSubFileIndex == -1 FileID = %d.\n",
                  static_cast<int>(m_dwFileID));
        return;
    }
    if (candidate >= 0)
    {
        // A wanted sub-file that is still being packed is waited for, and no other is sent in its
        // place; OnFileTaskComplete calls again once it is ready.
        if (m_bEncrypt == FILE_ENCRYPT_NONE || m_subFiles[candidate].bReady)
        {
            FileMPLog("CFileSender::SendNextFile WriteSendReq FileID:%d,m_nCurSendReqIndex:%lld,m_wSessionID:%d.\n",
                      static_cast<int>(m_dwFileID), static_cast<long long>(candidate), m_wSessionID);
            // Set before the request goes out: SendRequest reads it, OnSendRep matches the reply
            // against it, and until it returns to -1 no second request is made.
            m_nCurSendReqIndex = static_cast<int32_t>(candidate);
            SendRequest();
        }
        else
            FileMPLog("CFileSender::SendNextFile m_nCurSendReqIndex FileID:%d，m_nCurSendReqIndex=-1.\n",
                      static_cast<int>(m_dwFileID));
    }
    FileMPLog("CFileSender::SendNextFile end. FileID:%d,m_wSessionID:%d.\n", static_cast<int>(m_dwFileID),
              m_wSessionID);
}

// Sends or resends the request for m_nCurSendReqIndex. When the send window is full the index
// stays set and OnSessionSendReady comes back here; the flag is written anew on each try, so a
// success clears it.
void CFileSender::SendRequest()
{
    if (m_nCurSendReqIndex < 0)
        return;
    const HRESULT hr = m_processor.WriteSendReq(m_subFiles[m_nCurSendReqIndex], m_wSessionID);
    m_bRequestPending = hr == SESSION_E_PENDING;
}

void CFileSender::SendLogin()
{
    const HRESULT hr = m_processor.WriteSendLoginReq(m_dwUserID, m_dwCheckCode, &m_guid, m_dwTotalSize, m_wCount,
                                                     m_strDisplayName.c_str(), m_wSessionID);
    m_bLoginPending = hr == SESSION_E_PENDING;
}

void CFileSender::OnSessionCreated(uint16_t wSessionID)
{
    FileMPLog("CFileSender::OnSessionCreated:%d.\n", wSessionID);
    SendLogin();
}

void CFileSender::OnSessionSendReady(uint16_t)
{
    if (m_bLoginPending)
        SendLogin();
    if (m_bRequestPending)
        SendRequest();
}

// Returns false for a reply that does not belong to the current state: another session, a second
// login reply, or one after an error. A refusal by the server is handled, fails the transfer and
// returns true.
bool CFileSender::OnSendLoginRep(uint32_t dwUserID, uint32_t dwFileID, uint16_t wResult, const char* szUrl,
                                 uint16_t wSessionID)
{
    FileMPLog("CFileSender::OnSendLoginRep dwUserID %d,dwFileID %d,wResult %d,wSessionID %d.\n",
              static_cast<int>(dwUserID), static_cast<int>(dwFileID), wResult, wSessionID);
    if (wSessionID != m_wSessionID || m_bLogined || m_dwErrorCode != 0)
        return false;
    if (wResult != FILEMP_RESULT_OK)
    {
        Fail(FileMPErrorFromResult(wResult));
        return true;
    }
    m_strUrl = szUrl ? szUrl : "";
    Notify(FILEMP_EVENT_FILEURL, 0);
    // Must be set before SendNextFile, which returns at once without it.
    m_bLogined = 1;
    FileMPLog("CFileSender::OnSendLoginRep.\n");
    SendNextFile();
    return true;
}

bool CFileSender::OnSendRep(uint32_t, uint32_t dwFileID, uint32_t dwChannelID, uint32_t dwTag, uint16_t wIndex,
                            uint16_t wResult, uint16_t wSessionID)
{
    FileMPLog("CFileSender::OnSendRep dwFileID %d,dwChannelID %d,wResult %d.\n", static_cast<int>(dwFileID),
              static_cast<int>(dwChannelID), wResult);
    // With no request outstanding m_nCurSendReqIndex is -1, which no wIndex equals, as a uint16_t
    // widens to 0 to 65535. An unasked reply is therefore turned away here.
    if (wSessionID != m_wSessionID || wIndex != m_nCurSendReqIndex || m_dwErrorCode != 0)
    {
        FileMPLog("CFileSender::OnSendRep Fail 1 %d,%d,%d,%d.\n", wSessionID, m_wSessionID, wIndex, m_nCurSendReqIndex);
        return false;
    }
    if (wResult != FILEMP_RESULT_OK)
    {
        Fail(FileMPErrorFromResult(wResult));
        return true;
    }
    if (wIndex >= m_subFiles.size())
    {
        FileMPLog("CFileSender::OnSendRep Fail 2.\n");
        Fail(FILEMP_ERROR_INTERNAL);
        return true;
    }
    FILEMP_SUBFILE& sub = m_subFiles[wIndex];
    // A packed transfer reads the staged copy under its wire name; otherwise the original is
    // opened under its name on disk, whose case may differ.
    const std::string path = m_bEncrypt != FILE_ENCRYPT_NONE ? m_strStaging + sub.szName
                                                             : m_strFolder + m_diskNames[wIndex];
    // Channel ids name channels in the map: one the server hands out twice is refused.
    auto channel = std::make_unique<CFileSendChannel>();
    // The request is answered, which frees the slot for the next one. The links between sub-file
    // and channel made below are taken back if InitChannel fails.
    m_nCurSendReqIndex = -1;
    sub.dwChannelID = dwChannelID;
    sub.dwChannelTag = dwTag;
    m_channelIndex[dwChannelID] = wIndex;
    if (!InitChannel(channel.get(), dwChannelID, dwTag, sub.dwSize, path.c_str(), 1, 0))
    {
        FileMPLog("CFileSender::OnSendRep Fail 4.\n");
        sub.dwChannelID = 0;
        sub.dwChannelTag = 0;
        m_channelIndex.erase(dwChannelID);
        Fail(FILEMP_ERROR_INTERNAL);
        return true;
    }
    channel.release(); // the map owns it now
    FileMPLog("CFileSender::OnSendRep.\n");
    // Asks for another sub-file at once, so a second channel can fill while this one runs.
    SendNextFile();
    return true;
}

// Clearing the channel id alone would make the sub-file wanted again; setting dwTransferred to
// dwSize is what keeps IsWanted false from here on.
void CFileSender::CompleteSubFile(uint32_t index)
{
    FILEMP_SUBFILE& sub = m_subFiles[index];
    sub.dwChannelID = 0;
    sub.dwChannelTag = 0;
    sub.dwTransferred = sub.dwSize;
    m_dwTransferred += sub.dwSize;
    m_failStreak[index] = 0;
    Notify(FILEMP_EVENT_SUBFILE_FINISHED, static_cast<uint16_t>(index));
}

void CFileSender::OnChannelFinished(uint32_t dwChannelID)
{
    FileMPLog("CFileSender::OnChannelFinished,%d.\n", static_cast<int>(dwChannelID));
    auto it = m_channelIndex.find(dwChannelID);
    RemoveChannel(dwChannelID);
    if (it == m_channelIndex.end())
        return;
    const uint32_t index = it->second;
    m_channelIndex.erase(it);
    // Only the channel the sub-file currently names may complete it.
    if (m_subFiles[index].dwChannelID == dwChannelID)
        CompleteSubFile(index);
    FileMPLog("CFileSender::OnChannelFinished.\n");
    SendNextFile();
}

// dwTransferred is left alone, so the sub-file becomes wanted again once its channel id is 0. The
// bytes moved have to be read before RemoveChannel takes the channel away.
void CFileSender::DropChannel(uint32_t dwChannelID, bool bCounts)
{
    CFileChannel* channel = FindChannel(dwChannelID);
    auto it = m_channelIndex.find(dwChannelID);
    if (channel && it != m_channelIndex.end())
    {
        const uint32_t index = it->second;
        if (m_subFiles[index].dwChannelID == dwChannelID)
        {
            m_subFiles[index].dwChannelID = 0;
            m_subFiles[index].dwChannelTag = 0;
        }
        // Any progress clears the streak: at 3, a failure with no bytes moved makes it 4, one
        // after some bytes makes it 0.
        if (bCounts)
            m_failStreak[index] = channel->GetBytesMoved() == 0 ? m_failStreak[index] + 1 : 0;
    }
    if (it != m_channelIndex.end())
        m_channelIndex.erase(it);
    RemoveChannel(dwChannelID);
}

void CFileSender::OnChannelError(uint32_t dwChannelID)
{
    FileMPLog("CFileSender::OnChannelError %d.\n", static_cast<int>(dwChannelID));
    CFileChannel* channel = FindChannel(dwChannelID);
    if (!channel)
        return;
    // A channel that sent every byte but lost its session before the server's RecvOK is not
    // taken as finished: bytes still in flight may never have arrived. The sub-file is asked
    // for again, and the server resumes from the first byte it lacks.
    const uint32_t error = channel->GetErrorCode();
    // The index and the error code are fetched first because DropChannel removes both the map
    // entry and the channel.
    auto it = m_channelIndex.find(dwChannelID);
    const uint32_t index = it != m_channelIndex.end() ? it->second : UINT32_MAX;
    DropChannel(dwChannelID, true);
    FileMPLog("CFileSender::OnChannelError.\n");
    // A file that cannot be opened or read will not become readable by asking again.
    if (error == FILECHANNEL_ERROR_OPEN || error == FILECHANNEL_ERROR_READ)
    {
        Fail(FILEMP_ERROR_NO_SOURCE);
        return;
    }
    // DropChannel has already counted this failure: with the default limit of 5, the fifth
    // fruitless one in a row ends the transfer.
    if (index != UINT32_MAX && m_failStreak[index] >= m_dwRetryLimit)
    {
        Fail(error != 0 ? error : FILEMP_ERROR_INTERNAL);
        return;
    }
    SendNextFile();
}

// A goodbye after the finish is a normal end; before it, the transfer fails as if the session had
// closed.
bool CFileSender::OnBye(uint32_t dwUserID, uint32_t dwFileID, uint16_t wSessionID)
{
    FileMPLog("CFileSender::OnBye dwUserID %d,dwFileID %d,wSessionID %d.\n", static_cast<int>(dwUserID),
              static_cast<int>(dwFileID), wSessionID);
    if (wSessionID != m_wSessionID)
        return false;
    if (!m_bFinished)
        Fail(FILEMP_ERROR_SESSION_CLOSED);
    return true;
}

void CFileSender::OnSessionClosed(uint16_t wSessionID)
{
    FileMPLog("CFileSender::OnSessionClosed,m_bFinished:%d,wSessionID:%d,%d.\n", m_bFinished, wSessionID,
              m_wSessionID);
    if (!m_bFinished && wSessionID == m_wSessionID)
        Fail(FILEMP_ERROR_SESSION_CLOSED);
}

void CFileSender::OnSessionCreateFailed(uint16_t wSessionID)
{
    FileMPLog("CFileSender::OnSessionCreateFailed %u.\n", wSessionID);
    Fail(FILEMP_ERROR_SESSION_CREATE);
}

void CFileSender::OnFileTaskComplete(int32_t nIndex)
{
    FileMPLog("CFileSender::OnFileTaskComplete:dwFileIndex %d, %zu.\n", nIndex, m_subFiles.size());
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_subFiles.size())
        return;
    FILEMP_SUBFILE& sub = m_subFiles[nIndex];
    const std::string staged = m_strStaging + sub.szName;
    FileMPLog("CFileSender::OnFileTaskComplete: %s.\n", staged.c_str());
    struct stat st{};
    if (stat(staged.c_str(), &st) != 0)
    {
        OnFileTaskFailed(nIndex);
        return;
    }
    // Swaps the input size for the packed size: a total of 1000 with an input of 400 packed to 150
    // becomes 750. Done in 64 bits, so a result too large for the field is seen before it is
    // narrowed.
    const uint64_t total = static_cast<uint64_t>(m_dwTotalSize) - sub.dwSize + static_cast<uint64_t>(st.st_size);
    // A packed copy can be larger than its input: it must still fit the format.
    if (static_cast<uint64_t>(st.st_size) > UINT32_MAX || total > UINT32_MAX)
    {
        Fail(FILEMP_ERROR_INTERNAL);
        return;
    }
    m_dwTotalSize = static_cast<uint32_t>(total);
    sub.dwSize = static_cast<uint32_t>(st.st_size);
    // Set after dwSize, as SendNextFile below may pick this sub-file straight away and the request
    // must carry the packed size.
    sub.bReady = 1;
    FileMPLog("CFileSender::OnFileTaskComplete %s, %lld.\n", m_strStaging.c_str(), static_cast<long long>(st.st_size));
    SendNextFile();
}

// One copy that cannot be packed fails the whole transfer; there is no fallback to sending the
// original.
void CFileSender::OnFileTaskFailed(int32_t nIndex)
{
    FileMPLog("CFileSender::OnFileTaskFailed:dwFileIndex %d.\n", nIndex);
    Fail(FILEMP_ERROR_PACKING);
    SetStopFlag();
}

// Gives the packer about the same order as SendNextFile: with index 5 and a range of 2, task 5
// gets 100, tasks 6 and 4 get 99, tasks 7 and 3 get 98.
void CFileSender::Reprioritise()
{
    if (!m_pEncrypt || m_pEncrypt->GetTaskCount() == 0 || m_dwTransferIndex >= m_subFiles.size())
        return;
    const int64_t t = m_dwTransferIndex;
    const int64_t count = static_cast<int64_t>(m_subFiles.size());
    auto raise = [&](int64_t index, int32_t priority) {
        if (index >= 0 && index < count && !m_subFiles[index].bReady)
            m_pEncrypt->SetTaskPriority(static_cast<int32_t>(index), priority);
    };
    raise(t, 100);
    for (uint32_t j = 1; j <= m_dwRange; ++j)
    {
        raise(t + j, 100 - static_cast<int32_t>(j));
        raise(t - j, 100 - static_cast<int32_t>(j));
    }
}

// Asking again for the index already wanted changes nothing, so repeated calls do not interrupt
// running channels.
void CFileSender::SetTransferSubFile(uint32_t index)
{
    if (index >= m_subFiles.size() || index == m_dwTransferIndex)
        return;
    m_dwTransferIndex = index;
    // If the sub-file is complete or already on a channel, the open channels carry on.
    if (m_bLogined && IsWanted(index))
    {
        // The open channels give way to the wanted sub-file; theirs go back to the queue, and
        // being moved aside does not count as a failure.
        while (!m_channels.empty())
            DropChannel(m_channels.begin()->first, false);
    }
    // Has to come before SendNextFile, which may reset m_dwTransferIndex to UINT32_MAX and leave
    // nothing to raise.
    Reprioritise();
    FileMPLog("CFileSender::InternalTransferSubFile.\n");
    SendNextFile();
}
