/*
 * Runs one download from the login to the last unpacked sub-file. The login reply sizes the
 * per-sub-file vectors, which all share one index. From then on RecvNextFile chooses a sub-file,
 * OnRecvRep stores the server's grant, UseGrant opens a channel for it, and the channel's end or
 * error leads back to RecvNextFile. At most one request is outstanding, and none is made while a
 * channel is open, though packed sub-files are unpacked on another thread meanwhile. Sizes are
 * reserved in the download's own budget and, when there is one, the shared budget before anything
 * is written, and Stop gives back what was not used.
 */
#include "filemp/FileReceiver.h"

#include "filemp/FileLog.h"
#include "filemp/FileRecvChannel.h"
#include "filemp/FileTree.h"

#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"
#include "wbase/WUniqueFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// A server's name becomes a path below the local folder: it must not be able to leave it.
bool SafeName(const std::string& name)
{
    // An empty name is refused too; that is also how a name too long for the record arrives.
    if (name.empty() || name.front() == '/')
        return false;
    size_t start = 0;
    // Running up to and including size() also checks what follows a trailing slash. Only a whole
    // component counts: "a/../b" is refused at its second part, while "a..b" passes. On the last
    // part end is size(), so start moves past it and the loop ends.
    while (start <= name.size())
    {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// "/x/a/b" gives "/x/a"; a path without a slash gives an empty string.
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

CFileReceiver::CFileReceiver() = default;

CFileReceiver::~CFileReceiver()
{
    // Called by its qualified name while the vectors and sets it settles still exist. It may
    // follow an earlier Stop: pending tasks are cleared and returned amounts zeroed, so nothing is
    // given back twice.
    CFileReceiver::Stop();
}

HRESULT CFileReceiver::Start(const GUID* pGuid, uint32_t dwFileID, uint32_t dwUserID, uint32_t dwCheckCode,
                             uint16_t wAppID, const char* szAddrLink, const char* szLocalFolder,
                             const char* szFileName, uint8_t bSkipExisting, const WBASE_NOTIFY* pNotify)
{
    if (!szLocalFolder || std::strlen(szLocalFolder) > FILEMP_MAX_PATH)
        return E_INVALIDARG;
    // Both wishes are stored before the base start, so that they are in place when the first reply
    // needs them.
    m_strWantedName = szFileName ? szFileName : "";
    m_bSkipExisting = bSkipExisting;
    FileMPLog("Start Recv File,FileID = %d,UserID = %d.\n", static_cast<int>(dwFileID), static_cast<int>(dwUserID));
    return CFileTransfer::Start(pGuid, dwFileID, dwUserID, dwCheckCode, wAppID, szAddrLink, szLocalFolder, pNotify);
}

void CFileReceiver::Stop()
{
    FileMPLog("Stop Recv File,FileID = %d.\n", static_cast<int>(m_dwFileID));
    // The transfer is stopped first, so that no new unpacking is queued, and then the unpacker, so
    // that no output still grows while its size is measured below.
    CFileTransfer::Stop();
    if (m_pDecrypt)
        m_pDecrypt->StopTasks();
    // Unpacking that was stopped half way gives back what it did not write.
    for (const int32_t index : m_pendingTasks)
        SettleUnpacking(static_cast<size_t>(index));
    m_pendingTasks.clear();
    ReturnUnreceived();
    if (!m_strStaging.empty())
        rmdir(m_strStaging.c_str()); // only when empty
}

// A name shorter than kMaxLocalName comes back unchanged. A longer one is replaced, folders
// included, by the transfer's GUID text and perhaps an extension: one ending in ".tar.gz" keeps at
// most ".gz", and for one ending in "v1.2/readme" the part from the last dot holds a slash, so
// nothing is kept.
std::string CFileReceiver::AdjustFileName(const std::string& name) const
{
    FileMPLog("CFileReceiver::AdjustFileName inFileName = %s.\n", name.c_str());
    std::string out = name;
    if (name.size() >= kMaxLocalName)
    {
        char guidText[64] = {};
        WBASELIB::GUIDToString(&m_guid, guidText, sizeof(guidText));
        // Everything from the last dot on can be almost the whole name, or a path: only a
        // short plain extension is kept, so the result always fits the name field.
        const size_t dot = name.rfind('.');
        std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        if (extension.size() > kMaxKeptExtension || extension.find('/') != std::string::npos)
            extension.clear();
        out = std::string(guidText) + extension;
    }
    FileMPLog("CFileReceiver::AdjustFileName outFileName = %s.\n", out.c_str());
    return out;
}

// The name chosen by UseGrant, or before that the one in the record. The index must be below the
// sub-file count, because the fallback does not check it.
std::string CFileReceiver::LocalName(uint32_t index) const
{
    return index < m_localNames.size() && !m_localNames[index].empty() ? m_localNames[index]
                                                                        : std::string(m_subFiles[index].szName);
}

void CFileReceiver::OnSessionCreated(uint16_t wSessionID)
{
    FileMPLog("CFileReceiver::OnSessionCreated %u.\n", wSessionID);
    m_processor.WriteRecvLoginReq(m_dwUserID, m_dwCheckCode, &m_guid, wSessionID);
}

bool CFileReceiver::OnRecvLoginRep(uint32_t, uint32_t, uint32_t dwTotalSize, uint16_t wResult, uint16_t wCount,
                                   const char* szUrl, uint16_t wSessionID)
{
    FileMPLog("FileReceiver::On Login Rep,FileID = %d,SessionID = %d,Result = %d.\n", static_cast<int>(m_dwFileID),
              wSessionID, wResult);
    // A login is answered once: a second reply would reset the vectors while channels and tasks
    // still refer to them.
    if (wSessionID != m_wSessionID || m_bLogined || m_dwErrorCode != 0)
        return false;
    if (wResult != FILEMP_RESULT_OK)
    {
        Fail(FileMPErrorFromResult(wResult));
        return true;
    }
    m_strUrl = szUrl ? szUrl : "";
    FileMPLog("FileReceiver::On Login Rep, szUrl = %s.\n", m_strUrl.c_str());
    Notify(FILEMP_EVENT_FILEURL, 0);
    m_dwTotalSize = dwTotalSize;
    m_wCount = wCount;
    // The login reply gives only the number of sub-files; names and sizes come with each
    // OnRecvRep. With a count of 0 the RecvNextFile call below finds nothing open and finishes the
    // download at once.
    m_subFiles.assign(wCount, FILEMP_SUBFILE{});
    for (uint32_t i = 0; i < wCount; ++i)
        m_subFiles[i].dwIndex = i;
    m_done.assign(wCount, 0);
    m_localNames.assign(wCount, std::string());
    m_failStreak.assign(wCount, 0);
    m_madeFile.assign(wCount, 0);
    m_share.assign(wCount, 0);
    m_unpackReserved.assign(wCount, 0);
    CreateDir(m_strFolder.c_str());
    // Set before RecvNextFile, which does nothing until the login is done.
    m_bLogined = 1;
    RecvNextFile();
    return true;
}

void CFileReceiver::SendRequest()
{
    // -1 stands for no outstanding request.
    if (m_nCurRecvReqIndex >= 0)
        m_processor.WriteRecvReq(static_cast<uint16_t>(m_nCurRecvReqIndex), m_wSessionID);
}

// Called after every event that may free the way; it returns at once while a request or a channel
// is still active, so extra calls do no harm.
void CFileReceiver::RecvNextFile()
{
    if (m_nCurRecvReqIndex != -1 || m_bFinished || !m_channels.empty() || !m_bLogined || m_dwErrorCode != 0 ||
        IsStopping())
        return;
    const uint32_t count = static_cast<uint32_t>(m_subFiles.size());
    int64_t candidate = -1;
    if (m_dwTransferIndex < count)
    {
        const int64_t t = m_dwTransferIndex;
        if (!IsComplete(m_dwTransferIndex))
            candidate = t;
        // Searches outwards from the wanted sub-file, the later neighbour before the earlier one.
        // With t = 5 and a range of 2 the order is 5, 6, 4, 7, 3, leaving out completed ones and
        // those outside the list.
        for (uint32_t j = 1; candidate < 0 && j <= m_dwRange; ++j)
        {
            if (t + j < count && !IsComplete(static_cast<uint32_t>(t + j)))
                candidate = t + j;
            else if (t - static_cast<int64_t>(j) >= 0 && !IsComplete(static_cast<uint32_t>(t - j)))
                candidate = t - j;
        }
    }
    if (candidate < 0)
    {
        // Nothing near the wanted sub-file is left, so the preference is dropped and the first
        // incomplete one from the start is taken.
        m_dwTransferIndex = UINT32_MAX;
        for (uint32_t i = 0; i < count && candidate < 0; ++i)
            if (!IsComplete(i))
                candidate = i;
        if (candidate < 0)
        {
            // Everything has arrived, but a sub-file may still be unpacking. OnFileTaskComplete
            // comes back here, and the last one sends the finished event.
            if (m_pendingTasks.empty())
            {
                m_bFinished = 1;
                FileMPLog("File Receiver Finished,FileID = %d.\n", static_cast<int>(m_dwFileID));
                Notify(FILEMP_EVENT_FINISHED, 0);
            }
            return;
        }
    }
    // A limited download fetches nothing outside the range and waits for SetTransferSubFile. The
    // test comes after the search above, so such a download can still finish once everything is
    // complete.
    if (m_dwTransferIndex == UINT32_MAX && m_bLimitRange)
        return;
    m_nCurRecvReqIndex = static_cast<int32_t>(candidate);
    FILEMP_SUBFILE& sub = m_subFiles[candidate];
    if (sub.dwChannelID != 0)
    {
        // A grant that arrived while another sub-file was wanted is used now.
        FileMPLog("User Old Channel,FileIndex = %d,ChannelID = %d.\n", static_cast<int>(candidate),
                  static_cast<int>(sub.dwChannelID));
        UseGrant(static_cast<uint32_t>(candidate));
        return;
    }
    SendRequest();
}

bool CFileReceiver::OnRecvRep(uint32_t, uint32_t, uint32_t dwChannelID, uint32_t dwTag,
                              const FILEMP_SUBFILE* pSubFile, uint16_t wResult, uint16_t wSessionID)
{
    const uint32_t index = pSubFile ? pSubFile->dwIndex : UINT32_MAX;
    FileMPLog("FileReceiver::OnRecvRep,FileID=%d,SessionID=%d,ChannelID=%d,FileIndex=%d,ReqIndex=%d,Result=%d.\n",
              static_cast<int>(m_dwFileID), wSessionID, static_cast<int>(dwChannelID), static_cast<int>(index),
              m_nCurRecvReqIndex, wResult);
    if (wSessionID != m_wSessionID || !pSubFile || !m_bLogined || m_dwErrorCode != 0 || m_bFinished)
        return false;
    // NOT_READY is the one refusal that does not end the download.
    if (wResult != FILEMP_RESULT_OK && wResult != FILEMP_RESULT_NOT_READY)
    {
        Fail(FileMPErrorFromResult(wResult));
        return false;
    }
    if (index >= m_subFiles.size())
    {
        Fail(FILEMP_ERROR_INTERNAL);
        return false;
    }
    if (wResult == FILEMP_RESULT_OK)
    {
        // An absolute name, a ".." component, or one too long for the record (it arrives
        // empty) would leave the local folder or be cut: the download fails instead.
        if (!SafeName(pSubFile->szName))
        {
            FileMPLog("FileReceiver::OnRecvRep unsafe name,FileIndex=%d.\n", static_cast<int>(index));
            Fail(FILEMP_ERROR_INTERNAL);
            return false;
        }
        const std::string name = AdjustFileName(pSubFile->szName);
        FILEMP_SUBFILE& sub = m_subFiles[index];
        if (!SetSubFileName(sub, name.c_str(), name.size()))
        {
            FileMPLog("FileReceiver::OnRecvRep name too long,FileIndex=%d.\n", static_cast<int>(index));
            Fail(FILEMP_ERROR_INTERNAL);
            return false;
        }
        // The grant is recorded even when another sub-file is wanted by now; RecvNextFile uses it
        // later without asking the server again.
        sub.dwChannelID = dwChannelID;
        sub.dwChannelTag = dwTag;
        sub.bCompressed = pSubFile->bCompressed;
        sub.bMainName = pSubFile->bMainName;
        sub.dwSize = pSubFile->dwSize;
    }
    // The comparison is made in 64 bits, so an index cannot match the -1 that stands for no
    // request.
    if (static_cast<int64_t>(index) != m_nCurRecvReqIndex)
    {
        RecvNextFile();
        return true;
    }
    if (wResult == FILEMP_RESULT_NOT_READY)
    {
        // Asked again from the transfer thread's timer, so a stop never waits for the pause.
        m_bRetryPending = true;
        m_dwRetryAt = WBASELIB::GetMilliseconds() + kNotReadyDelayMs;
        return true;
    }
    return UseGrant(index);
}

void CFileReceiver::OnTimer()
{
    if (!m_bRetryPending || m_dwErrorCode != 0)
        return;
    // The signed difference stays right when the millisecond counter wraps: due at 5 with the
    // clock at 0xFFFFFFF0, it is -21, so not yet.
    if (static_cast<int32_t>(WBASELIB::GetMilliseconds() - m_dwRetryAt) < 0)
        return;
    m_bRetryPending = false;
    SendRequest();
}

// Made when the first packed sub-file needs it and reused by the later ones.
bool CFileReceiver::MakeStaging()
{
    if (!m_strStaging.empty())
        return true;
    char guidText[64] = {};
    WBASELIB::GUIDToString(&m_guid, guidText, sizeof(guidText));
    // The temporary folder may be shared: a name nobody can guess, in a folder that is new.
    m_strStaging = FrameMakeUniqueFolder(m_strTempFolder, std::string("Recv-") + guidText + "-");
    if (m_strStaging.empty())
        FileMPLog("CFileReceiver::MakeStaging failed:%s.\n", m_strTempFolder.c_str());
    return !m_strStaging.empty();
}

// Precondition: the grant for this index is in its record. False means that the download has
// failed.
bool CFileReceiver::UseGrant(uint32_t index)
{
    // The request is answered. Clearing it first lets the RecvNextFile calls below move on.
    m_nCurRecvReqIndex = -1;
    FILEMP_SUBFILE& sub = m_subFiles[index];
    // The caller's name can stand for only one file, so with several sub-files the server's names
    // are used.
    const std::string local = !m_strWantedName.empty() && m_subFiles.size() == 1 ? AdjustFileName(m_strWantedName)
                                                                                 : std::string(sub.szName);
    m_localNames[index] = local;
    const std::string path = m_strFolder + local;
    FileMPLog("CFileReceiver::OnRecvRep strRecvFilePath = %s.\n", path.c_str());
    struct stat st{};
    // A regular file at least as large as announced counts as received: for 1000 bytes announced,
    // a local file of 1000 or more is kept, while one of 999 goes on to a channel.
    if (m_bSkipExisting && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) >= sub.dwSize)
    {
        CompleteSubFile(index);
        Notify(FILEMP_EVENT_SUBFILE_FINISHED, static_cast<uint16_t>(index));
        RecvNextFile();
        return true;
    }
    // A sub-file is counted once, whatever its channels: a continued one writes the same bytes.
    // A later grant that announces it larger takes the difference, or the channel it opens could
    // write past what was counted.
    if (sub.dwSize > m_share[index])
    {
        if (!Reserve(sub.dwSize - m_share[index], "received", index))
        {
            sub.dwChannelID = 0;
            sub.dwChannelTag = 0;
            return false;
        }
        m_share[index] = sub.dwSize;
    }
    // The folders are made before anything is written in them: the target's, and for a packed
    // sub-file the staging copy's.
    bool ready = CreateDir(ParentOf(path).c_str()) == 0;
    if (ready && sub.bCompressed)
    {
        ready = MakeStaging() && CreateDir(ParentOf(m_strStaging + sub.szName).c_str()) == 0;
        // The unpacker starts with the first packed sub-file and reports to this object through
        // OnFileTaskComplete and OnFileTaskFailed.
        if (ready && !m_pDecrypt)
        {
            m_pDecrypt = std::make_unique<CFileDecryptThread>();
            ready = m_pDecrypt->StartTasks(this);
        }
    }
    auto channel = std::make_unique<CFileRecvChannel>();
    // A target is continued only when it is meant to be: skip-existing asks for it, or an
    // earlier channel of this download made it. Anything else there is not ours to overwrite.
    const uint8_t resume = m_bSkipExisting || sub.dwTransferred > 0 || m_madeFile[index] ? 1 : 0;
    if (!ready ||
        !InitChannel(channel.get(), sub.dwChannelID, sub.dwChannelTag, sub.dwSize, path.c_str(), 0, resume))
    {
        sub.dwChannelID = 0;
        sub.dwChannelTag = 0;
        Fail(FILEMP_ERROR_INTERNAL);
        return false;
    }
    // Channel events carry only the channel id; this map leads them back to the sub-file.
    m_channelIndex[sub.dwChannelID] = index;
    channel.release(); // the map owns it now
    RecvNextFile();
    return true;
}

// Takes the bytes from both budgets or from neither. With room for 1000 in the download's and 500
// in the shared one, a request for 600 is taken from the first, refused by the second and given
// back to the first. A refusal also fails the download, so callers only have to return.
bool CFileReceiver::Reserve(uint64_t bytes, const char* what, uint32_t index)
{
    const FileDownloadBudget* refused = nullptr;
    if (!m_written.Take(bytes))
        refused = &m_written;
    else if (m_shared && !m_shared->Take(bytes))
    {
        m_written.GiveBack(bytes);
        refused = m_shared.get();
    }
    if (!refused)
        return true;
    FileMPLog("FileReceiver FileID = %d, sub-file %u: %llu bytes %s beyond the %s total of %llu.\n",
              static_cast<int>(m_dwFileID), index, static_cast<unsigned long long>(bytes), what,
              refused == &m_written ? "download's" : "meeting's", static_cast<unsigned long long>(refused->Limit()));
    Fail(FILEMP_ERROR_INTERNAL);
    return false;
}

// Takes what both budgets can spare instead of failing. For a bound of 100 with 80 left here and
// 50 in the shared budget, it takes 80, then 50, gives 30 back and returns 50.
uint64_t CFileReceiver::ReserveUnpacking(uint64_t bound)
{
    const uint64_t own = m_written.TakeUpTo(bound);
    if (!m_shared)
        return own;
    const uint64_t shared = m_shared->TakeUpTo(own);
    m_written.GiveBack(own - shared);
    return shared;
}

void CFileReceiver::SettleUnpacking(size_t index)
{
    // What the unpacking really wrote replaces what was reserved for it.
    struct stat st{};
    const std::string output = m_strFolder + m_localNames[index];
    const uint64_t written = stat(output.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // Of 500 reserved bytes with 320 written, 180 go back and 320 stay counted. The minimum keeps
    // the subtraction from wrapping when the output is larger, and a missing output returns the
    // whole amount.
    const uint64_t unused = m_unpackReserved[index] - std::min(written, m_unpackReserved[index]);
    m_written.GiveBack(unused);
    if (m_shared)
        m_shared->GiveBack(unused);
    m_unpackReserved[index] = 0;
}

void CFileReceiver::ReturnUnreceived()
{
    // A sub-file that failed or never arrived took its whole share at the server's reply, and a
    // transfer that ended cannot continue it: the share goes back, but for what it left in the
    // download's folder, which stays counted until whoever removes the folder gives it back.
    for (size_t index = 0; index < m_share.size(); ++index)
    {
        // A completed sub-file keeps its share counted.
        if (m_share[index] == 0 || m_done[index])
            continue;
        uint64_t left = 0;
        struct stat st{};
        if (m_madeFile[index] && !m_subFiles[index].bCompressed &&
            stat((m_strFolder + m_localNames[index]).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            left = static_cast<uint64_t>(st.st_size);
        // A share of 1000 with 300 bytes left in the folder gives back 700.
        const uint64_t unused = m_share[index] - std::min(left, m_share[index]);
        m_written.GiveBack(unused);
        if (m_shared)
            m_shared->GiveBack(unused);
        m_share[index] = 0;
    }
}

// To be called once for each sub-file, since its whole size is added to the download's total.
// Clearing the grant keeps RecvNextFile from using a channel that has ended.
void CFileReceiver::CompleteSubFile(uint32_t index)
{
    FILEMP_SUBFILE& sub = m_subFiles[index];
    sub.dwChannelID = 0;
    sub.dwChannelTag = 0;
    sub.dwTransferred = sub.dwSize;
    m_dwTransferred += sub.dwSize;
    m_done[index] = 1;
    m_failStreak[index] = 0;
}

void CFileReceiver::OnChannelFinished(uint32_t dwChannelID)
{
    FileMPLog("CFileReceiver::OnChannelFinished dwChannelID:%u.\n", dwChannelID);
    // The channel goes first: RecvNextFile at the end does nothing while one is open.
    RemoveChannel(dwChannelID);
    auto it = m_channelIndex.find(dwChannelID);
    if (it == m_channelIndex.end())
        return;
    const uint32_t index = it->second;
    m_channelIndex.erase(it);
    const FILEMP_SUBFILE& sub = m_subFiles[index];
    // A later grant may have called packed a sub-file whose channel was opened for a plain one:
    // nothing was made ready to unpack it.
    if (sub.bCompressed && !m_pDecrypt)
    {
        FileMPLog("FileReceiver FileID = %d, sub-file %u: packed after its channel opened.\n",
                  static_cast<int>(m_dwFileID), index);
        Fail(FILEMP_ERROR_INTERNAL);
        return;
    }
    CompleteSubFile(index);
    if (sub.bCompressed)
    {
        const std::string output = m_strFolder + m_localNames[index];
        const std::string input = m_strStaging + sub.szName;
        FileMPLog("m_DecryptThread.AddTask:%s.:%s\n", input.c_str(), output.c_str());
        // The unpacking may write what is left of the download's total, and no more.
        const uint64_t bound = ReserveUnpacking(m_unpackLimit.BoundFor(sub.dwSize));
        m_unpackReserved[index] = bound;
        // Entered before the task is queued, because OnFileTaskComplete ignores an index that is
        // not pending. The finished event for a packed sub-file waits until then, but the next
        // download need not.
        m_pendingTasks.insert(static_cast<int32_t>(index));
        m_pDecrypt->AddTask(static_cast<int32_t>(index), input.c_str(), output.c_str(), -1, bound);
    }
    else
        Notify(FILEMP_EVENT_SUBFILE_FINISHED, static_cast<uint16_t>(index));
    RecvNextFile();
}

void CFileReceiver::OnChannelError(uint32_t dwChannelID)
{
    FileMPLog("CFileReceiver::OnChannelError %d.\n", static_cast<int>(dwChannelID));
    CFileChannel* channel = FindChannel(dwChannelID);
    auto it = m_channelIndex.find(dwChannelID);
    if (!channel || it == m_channelIndex.end())
        return;
    // Read now, as the channel is gone after RemoveChannel.
    const uint32_t error = channel->GetErrorCode();
    FileMPLog("FileReceiver::Channel Error,FileID = %d,ChannelID = %d,ErrorCode = %d.\n", static_cast<int>(m_dwFileID),
              static_cast<int>(dwChannelID), static_cast<int>(error));
    // When every byte has arrived, an error that is not about the local file, such as a connection
    // lost at the very end, no longer matters.
    if (channel->GetOffset() == channel->GetSize() && error != FILECHANNEL_ERROR_OPEN &&
        error != FILECHANNEL_ERROR_WRITE)
    {
        OnChannelFinished(dwChannelID);
        return;
    }
    const uint32_t index = it->second;
    m_channelIndex.erase(it);
    FILEMP_SUBFILE& sub = m_subFiles[index];
    sub.dwChannelID = 0;
    sub.dwChannelTag = 0;
    // A later channel for this sub-file sees an offset above 0 and continues the file.
    sub.dwTransferred = channel->GetOffset();
    if (channel->OpenedFile())
        m_madeFile[index] = 1;
    // Counts channels in a row that moved no data. With a limit of 3, two idle ones followed by
    // one that moved a few bytes start again from 0, so a slow but advancing download is not given
    // up. Channels closed to make way for another sub-file are left out of the count.
    if (!m_bMovingAside)
        m_failStreak[index] = channel->GetBytesMoved() == 0 ? m_failStreak[index] + 1 : 0;
    RemoveChannel(dwChannelID);
    // Another channel would meet the same trouble with the local file, so these errors are not
    // retried.
    if (error == FILECHANNEL_ERROR_OPEN || error == FILECHANNEL_ERROR_WRITE)
    {
        Fail(error);
        return;
    }
    if (m_failStreak[index] >= m_dwRetryLimit)
    {
        Fail(error != 0 ? error : FILEMP_ERROR_INTERNAL);
        return;
    }
    if (!m_bMovingAside)
        RecvNextFile();
}

void CFileReceiver::OnFileTaskComplete(int32_t nIndex)
{
    FileMPLog("FileReceiver FileID = %d,OnFileTaskComplete,FileIndex = %d.\n", static_cast<int>(m_dwFileID), nIndex);
    // Erasing the index first is what lets RecvNextFile below see that no unpacking is left and
    // finish the download.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_subFiles.size() || !m_pendingTasks.erase(nIndex))
        return;
    SettleUnpacking(static_cast<size_t>(nIndex));
    Notify(FILEMP_EVENT_SUBFILE_FINISHED, static_cast<uint16_t>(nIndex));
    RecvNextFile();
}

void CFileReceiver::OnFileTaskFailed(int32_t nIndex)
{
    FileMPLog("CFileReceiver::OnFileTaskFailed %u.\n", static_cast<uint32_t>(nIndex));
    // The partial output is gone: its reservation comes back whole.
    if (nIndex >= 0 && static_cast<size_t>(nIndex) < m_subFiles.size() && m_pendingTasks.erase(nIndex))
        SettleUnpacking(static_cast<size_t>(nIndex));
    Fail(FILEMP_ERROR_PACKING);
}

bool CFileReceiver::OnBye(uint32_t, uint32_t, uint16_t wSessionID)
{
    FileMPLog("FileReceiver::OnBye,FileID = %d,SessionID = %d.\n", static_cast<int>(m_dwFileID), wSessionID);
    if (wSessionID != m_wSessionID)
        return false;
    // After the finish a Bye is a normal goodbye and changes nothing.
    if (!m_bFinished)
        Fail(FILEMP_ERROR_SESSION_CLOSED);
    return true;
}

void CFileReceiver::OnSessionClosed(uint16_t wSessionID)
{
    FileMPLog("CFileReceiver::OnSessionClosed m_bFinished:%d,%u.\n", m_bFinished, wSessionID);
    if (!m_bFinished && wSessionID == m_wSessionID)
        Fail(FILEMP_ERROR_SESSION_CLOSED);
}

void CFileReceiver::OnSessionCreateFailed(uint16_t wSessionID)
{
    FileMPLog("CFileReceiver::OnSessionCreateFailed %u.\n", wSessionID);
    Fail(FILEMP_ERROR_SESSION_CREATE);
}

void CFileReceiver::SetTransferSubFile(uint32_t index)
{
    if (index == m_dwTransferIndex)
        return;
    // Stored even when the list does not reach that far. Before the login the list is empty, and
    // the choice takes effect when the login reply calls RecvNextFile.
    m_dwTransferIndex = index;
    FileMPLog("Set Transfer SubFile = %d.\n", static_cast<int>(index));
    if (index >= m_subFiles.size())
        return;
    if (m_bLogined && !IsComplete(index))
    {
        if (m_nCurRecvReqIndex != -1 && m_nCurRecvReqIndex != static_cast<int32_t>(index))
        {
            // Its reply then only leads to the next choice; a timed re-request is dropped too.
            FileMPLog("Set Transfer SubFile = %d,Reset Recv ReqIndex %d.\n", static_cast<int>(index),
                      m_nCurRecvReqIndex);
            m_nCurRecvReqIndex = -1;
            m_bRetryPending = false;
        }
        // The channel already serving the wanted sub-file stays open; 0 means that it has none,
        // and then every channel is closed.
        const uint32_t keep = m_subFiles[index].dwChannelID;
        // While this is set, OnChannelError neither counts a failed attempt nor chooses the next
        // sub-file; the call at the end does that once all the others are closed.
        m_bMovingAside = true;
        for (auto it = m_channels.begin(); it != m_channels.end();)
        {
            if (it->first == keep)
            {
                ++it;
                continue;
            }
            FileMPLog("Set Transfer SubFile = %d,Close Current Recv Channel %d.\n", static_cast<int>(index),
                      static_cast<int>(it->first));
            // Copied because the calls below erase the map entry. The iterator is invalid
            // afterwards too, so the loop starts again from the beginning.
            const uint32_t id = it->first;
            OnChannelError(id);
            RemoveChannel(id); // a channel no sub-file claims goes too
            it = m_channels.begin();
        }
        m_bMovingAside = false;
    }
    RecvNextFile();
}
