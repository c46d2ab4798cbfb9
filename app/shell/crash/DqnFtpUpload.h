// One FTP transfer at a time over libcurl: making a folder (MKD) or storing a file (STOR) at an
// "ftp" address, only over TLS unless the deployment allows plain FTP (then over TLS whenever
// the server offers it, and each transfer logs that it may go in the clear), with
// the server's certificate verified against the system's authorities and the deployment's CA
// file. The transfer runs on a worker thread of its own; it ends on the main thread with one
// status and one call of the finish block. Main thread only.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class DqnFtpUpload : public QObject
{
public:
    static constexpr size_t kBufferSize = 4088;

    static DqnFtpUpload& sharedInstance();
    ~DqnFtpUpload() override;

    // Makes `folderName` in the folder at `address`.
    void startCreateDir(const QString& address, const QString& folderName);
    // Stores the file at `filePath` in the folder at `address` under its own name.
    void startSendFile(const QString& address, const QString& filePath);

    void setUserName(const QString& userName) { m_userName = userName; }
    void setUserPwd(const QString& userPwd) { m_userPwd = userPwd; }
    // Called with the success flag at the end of every transfer that started; it may start the
    // next transfer and replace itself.
    void setFinishBlock(std::function<void(bool)> finishBlock) { m_finishBlock = std::move(finishBlock); }
    // The deployment's CA file (empty: the system's authorities alone) and whether a server
    // without TLS is refused.
    void setTls(const QString& caFile, bool required);

    bool isSending() const { return m_transfer != nullptr; }
    void updateStatus(const QString& status);
    void stopSendWithStatus(const QString& status);

    // The status the last transfer stopped with.
    const QString& lastStatus() const { return m_lastStatus; }
    // Tests: how many times the last file transfer read its file (a read of 0 bytes included).
    int fileReadsForTesting() const { return m_lastFileReads; }

private:
    struct Transfer;

    DqnFtpUpload() = default;
    void Start(const QString& address, const QString& name, bool isDir);
    void Run(Transfer* transfer);
    static size_t Read(char* target, size_t size, size_t count, void* user);

    std::unique_ptr<Transfer> m_transfer;
    std::thread m_worker;
    QString m_userName;
    QString m_userPwd;
    QString m_caFile;
    bool m_tlsRequired = true;
    std::function<void(bool)> m_finishBlock;
    int m_lastFileReads = 0;
    QString m_lastStatus;
};
