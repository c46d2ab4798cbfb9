// The transfer that downloads one file of the server, a single file or a folder tree, into a
// local folder. The server announces the sub-file count at login; the receiver asks for one
// sub-file at a time, takes it over one channel, and unpacks the sub-files the server stores
// compressed on its decompression thread. TransferSubFile steers the order; sub-files already
// complete on disk can be skipped. Every name the server sends is checked before it becomes a
// path: nothing is written outside the local folder.
#pragma once

#include "filemp/FileDownloadBudget.h"
#include "filemp/FileTransfer.h"
#include "filemp/FileUnpackLimit.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CFileReceiver : public CFileTransfer
{
public:
    // Fruitless channel failures in a row on one sub-file before the transfer gives up.
    static constexpr uint32_t kDefaultRetryLimit = 5;
    // Pause before a sub-file the server called not ready is asked for again.
    static constexpr uint32_t kNotReadyDelayMs = 200;
    // Names of this many bytes or more are stored under the file GUID and their extension.
    static constexpr size_t kMaxLocalName = 256;
    // The longest extension (its dot included) such a name keeps; a longer one is dropped.
    static constexpr size_t kMaxKeptExtension = 32;

    CFileReceiver();
    ~CFileReceiver() override;

    void SetTempFolder(const char* szFolder) { m_strTempFolder = szFolder ? szFolder : ""; }
    void SetRetryLimit(uint32_t dwLimit) { m_dwRetryLimit = dwLimit ? dwLimit : 1; }
    // Before Start: how far packed sub-files may grow when unpacked, and what the download may
    // write in all.
    void SetUnpackLimit(const FileUnpackLimit& limit)
    {
        m_unpackLimit = limit;
        m_written.SetLimit(limit.totalBytes);
    }
    // Before Start: what this download writes is also taken from the budget it shares with
    // others (none: its own total alone bounds it).
    void SetSharedBudget(std::shared_ptr<FileDownloadBudget> budget) { m_shared = std::move(budget); }

    // szFileName: the caller's name for a single-file download, may be null or empty.
    HRESULT Start(const GUID* pGuid, uint32_t dwFileID, uint32_t dwUserID, uint32_t dwCheckCode, uint16_t wAppID,
                  const char* szAddrLink, const char* szLocalFolder, const char* szFileName, uint8_t bSkipExisting,
                  const WBASE_NOTIFY* pNotify);
    void Stop() override;

    // The name a file is stored under: unchanged below 256 bytes, else the GUID text followed
    // by the extension when that is short and holds no "/". The result is always shorter than
    // 256 bytes.
    std::string AdjustFileName(const std::string& name) const;

    bool OnBye(uint32_t dwUserID, uint32_t dwFileID, uint16_t wSessionID) override;
    bool OnRecvLoginRep(uint32_t dwUserID, uint32_t dwFileID, uint32_t dwTotalSize, uint16_t wResult,
                        uint16_t wCount, const char* szUrl, uint16_t wSessionID) override;
    bool OnRecvRep(uint32_t dwUserID, uint32_t dwFileID, uint32_t dwChannelID, uint32_t dwTag,
                   const FILEMP_SUBFILE* pSubFile, uint16_t wResult, uint16_t wSessionID) override;

protected:
    void OnSessionCreated(uint16_t wSessionID) override;
    void OnSessionClosed(uint16_t wSessionID) override;
    void OnSessionCreateFailed(uint16_t wSessionID) override;
    void OnChannelFinished(uint32_t dwChannelID) override;
    void OnChannelError(uint32_t dwChannelID) override;
    void OnFileTaskComplete(int32_t nIndex) override;
    void OnFileTaskFailed(int32_t nIndex) override;
    void SetTransferSubFile(uint32_t index) override;
    void OnTimer() override;
    std::string LocalName(uint32_t index) const override;

private:
    using CFileTransfer::Start;
    void RecvNextFile();
    // Handles a grant for the outstanding request; false when the transfer failed.
    bool UseGrant(uint32_t index);
    void SendRequest();
    bool IsComplete(uint32_t index) const { return m_done[index] != 0; }
    void CompleteSubFile(uint32_t index);
    // The transfer is over: sub-files counted and not complete give their share back.
    void ReturnUnreceived();
    bool MakeStaging();
    // Counts bytes this download is about to write against its total and the shared budget;
    // false (the download failed) when they do not fit.
    bool Reserve(uint64_t bytes, const char* what, uint32_t index);
    // What a sub-file's unpacking may write: what is left of both, up to bound.
    uint64_t ReserveUnpacking(uint64_t bound);
    // The unpacking of the sub-file ended or stopped: what it reserved and did not write is
    // given back.
    void SettleUnpacking(size_t index);

    uint8_t m_bFinished = 0;
    uint8_t m_bSkipExisting = 0;
    std::string m_strWantedName;
    std::string m_strStaging;
    std::string m_strTempFolder;
    std::unique_ptr<CFileDecryptThread> m_pDecrypt;
    int32_t m_nCurRecvReqIndex = -1;
    // Per sub-file: complete on disk (or handed to unpacking), the path below the local folder
    // it is written to, the fruitless channel failures in a row, and whether one of its
    // channels has made its file (a later channel continues that file instead of refusing it).
    std::vector<uint8_t> m_done;
    std::vector<std::string> m_localNames;
    std::vector<uint32_t> m_failStreak;
    std::vector<uint8_t> m_madeFile;
    std::map<uint32_t, uint32_t> m_channelIndex; // channel id -> sub-file index
    std::set<int32_t> m_pendingTasks;
    uint32_t m_dwRetryLimit = kDefaultRetryLimit;
    FileUnpackLimit m_unpackLimit;
    // Bytes written or reserved for writing, against the limit's total, and the shared budget.
    FileDownloadBudget m_written;
    std::shared_ptr<FileDownloadBudget> m_shared;
    // Per sub-file: what was counted for its received bytes (the largest size a grant announced);
    // the bytes its unpacking may write.
    std::vector<uint64_t> m_share;
    std::vector<uint64_t> m_unpackReserved;
    bool m_bRetryPending = false;
    uint32_t m_dwRetryAt = 0;
    // Channels closed to make way for the wanted sub-file: their failure does not count.
    bool m_bMovingAside = false;
};
