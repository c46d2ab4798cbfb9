// The transfer that uploads one local file, or a whole folder tree: it lists the sub-files,
// logs in with their total size and count, optionally packs every sub-file first, asks the
// server for a channel per sub-file (one request outstanding, at most two channels open) and
// moves the bytes over the channels. TransferSubFile steers the order, so the sub-file a user
// waits for goes first.
#pragma once

#include "filemp/FileTransfer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CFileSender : public CFileTransfer
{
public:
    // Fruitless channel failures in a row on one sub-file before the transfer gives up.
    static constexpr uint32_t kDefaultRetryLimit = 5;

    CFileSender();
    ~CFileSender() override;

    void SetTempFolder(const char* szFolder) { m_strTempFolder = szFolder ? szFolder : ""; }
    // Channel failures that moved no data, in a row on one sub-file, that fail the transfer.
    void SetRetryLimit(uint32_t dwLimit) { m_dwRetryLimit = dwLimit ? dwLimit : 1; }

    HRESULT Start(const GUID* pGuid, uint32_t dwFileID, uint32_t dwUserID, uint32_t dwCheckCode, uint16_t wAppID,
                  const char* szAddrLink, uint8_t bEncrypt, const char* szLocalPath, const char* szDisplayName,
                  const WBASE_NOTIFY* pNotify);
    void Stop() override;

    bool OnBye(uint32_t dwUserID, uint32_t dwFileID, uint16_t wSessionID) override;
    bool OnSendLoginRep(uint32_t dwUserID, uint32_t dwFileID, uint16_t wResult, const char* szUrl,
                        uint16_t wSessionID) override;
    bool OnSendRep(uint32_t dwUserID, uint32_t dwFileID, uint32_t dwChannelID, uint32_t dwTag, uint16_t wIndex,
                   uint16_t wResult, uint16_t wSessionID) override;

protected:
    bool CreateSession() override;
    void OnSessionCreated(uint16_t wSessionID) override;
    void OnSessionClosed(uint16_t wSessionID) override;
    void OnSessionCreateFailed(uint16_t wSessionID) override;
    void OnSessionSendReady(uint16_t wSessionID) override;
    void OnChannelFinished(uint32_t dwChannelID) override;
    void OnChannelError(uint32_t dwChannelID) override;
    void OnFileTaskComplete(int32_t nIndex) override;
    void OnFileTaskFailed(int32_t nIndex) override;
    void SetTransferSubFile(uint32_t index) override;
    std::string LocalName(uint32_t index) const override { return m_diskNames[index]; }

private:
    using CFileTransfer::Start;
    bool MakeSubFileList();
    void SendNextFile();
    void SendLogin();
    void SendRequest();
    // Takes the channel off its sub-file. bCounts: a failure that counts towards the retry limit.
    void DropChannel(uint32_t dwChannelID, bool bCounts);
    void CompleteSubFile(uint32_t index);
    void Reprioritise();
    bool IsComplete(const FILEMP_SUBFILE& sub) const { return sub.dwTransferred == sub.dwSize; }
    bool IsWanted(uint32_t index) const;
    uint32_t TaskCount();

    uint8_t m_bFinished = 0;
    uint8_t m_bEncrypt = FILE_ENCRYPT_NONE;
    std::string m_strFileName;
    std::string m_strDisplayName;
    int32_t m_nCurSendReqIndex = -1;
    std::string m_strStaging;
    std::string m_strTempFolder;
    std::unique_ptr<CFileEncryptThread> m_pEncrypt;
    // The names on disk: the wire names are lower-cased, but files are opened as they are.
    std::vector<std::string> m_diskNames;
    std::vector<uint32_t> m_failStreak;
    std::map<uint32_t, uint32_t> m_channelIndex; // channel id -> sub-file index
    uint32_t m_dwRetryLimit = kDefaultRetryLimit;
    // Control messages that the full send window refused, sent again on send-ready.
    bool m_bLoginPending = false;
    bool m_bRequestPending = false;
};
