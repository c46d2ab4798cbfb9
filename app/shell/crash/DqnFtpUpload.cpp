/*
 * Makes a folder or stores a file over FTP, one transfer at a time, with libcurl blocking on a
 * worker thread. Start checks the address and name on the main thread, copies all settings into a
 * Transfer and launches Run, which calls Read for the file's bytes. Run then queues
 * stopSendWithStatus back to the main thread, where the worker is joined, the Transfer is released
 * and the finish block is called. A non-null m_transfer marks the uploader as busy, so login and
 * TLS settings have to be set before a start to count for it.
 */
#include "shell/crash/DqnFtpUpload.h"

#include "platform/ui/QueuedCall.h"
#include "shell/TQLogAdaptor.h"
#include "shell/crash/NetworkManager.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace {

// A stalled server must not hold the one transfer slot, nor the program's exit, for long.
constexpr long kConnectTimeoutSeconds = 20;
constexpr long kStallSeconds = 60;

// What a folder or file name may not hold: a path step, or a line break that would end the FTP
// command it travels in.
bool SafeName(const QString& name)
{
    return !name.isEmpty() && name != u'.' && name != QStringLiteral("..") && !name.contains(u'/') &&
           !name.contains(u'\r') && !name.contains(u'\n');
}

struct CurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

// The worker gets its own copies, so the setters can change the uploader's fields during a
// transfer without a race. m_transfer owns the object until the worker has been joined.
struct DqnFtpUpload::Transfer
{
    bool isDir = false;
    QByteArray url;
    // The folder's path below the login folder, for MKD.
    QByteArray dirPath;
    QByteArray userName;
    QByteArray userPwd;
    QByteArray caFile;
    bool tlsRequired = true;
    QFile file;
    char buffer[kBufferSize];
    // Bytes from bufferOffset up to bufferLimit are read from the file but not yet handed to curl;
    // equal values mean the buffer is used up.
    uint64_t bufferOffset = 0;
    uint64_t bufferLimit = 0;
    // Written by the worker, read on the main thread after it has finished.
    bool readFailed = false;
    // Set at curl's first request for file data, so it stays false for a folder and for an upload
    // that failed earlier.
    bool opened = false;
    int reads = 0;
    CURLcode result = CURLE_OK;
};

// curl's global setup has to come before the first handle; otherwise curl_easy_init would do it on
// the worker.
DqnFtpUpload& DqnFtpUpload::sharedInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    static DqnFtpUpload uploader;
    return uploader;
}

// Destroying a joinable std::thread terminates the program. The join also keeps m_transfer alive
// until Run has returned, since members are destroyed after this body.
DqnFtpUpload::~DqnFtpUpload()
{
    if (m_worker.joinable())
        m_worker.join();
}

void DqnFtpUpload::setTls(const QString& caFile, bool required)
{
    m_caFile = caFile;
    m_tlsRequired = required;
}

void DqnFtpUpload::startCreateDir(const QString& address, const QString& folderName)
{
    Start(address, folderName, true);
}

void DqnFtpUpload::startSendFile(const QString& address, const QString& filePath)
{
    Start(address, filePath, false);
}

// A refused start returns without a status or a call of the finish block; the caller can tell by
// isSending() still being false.
void DqnFtpUpload::Start(const QString& address, const QString& name, bool isDir)
{
    if (isSending())
        return;
    const std::optional<QUrl> base = NetworkManager::sharedInstance().smartFtpURLForString(address);
    if (!base)
        return;
    const QString leaf = isDir ? name : QFileInfo(name).fileName();
    if (!SafeName(leaf))
        return;
    QUrl url = *base;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    path += leaf;
    // With the address path "/mac/crash" and the folder "a" this gives "/mac/crash/a/"; the final
    // slash makes curl treat the path as a folder, not a file.
    if (isDir)
        path += u'/';
    // The leaf was checked above, but path() returns decoded text, so a "%0D%0A" in the address
    // appears here as a real line break.
    if (path.contains(u'\r') || path.contains(u'\n'))
        return;
    url.setPath(path);
    if (!url.isValid())
        return;

    auto transfer = std::make_unique<Transfer>();
    transfer->isDir = isDir;
    transfer->url = url.toEncoded();
    // MKD is sent as raw text, so it takes the unescaped path without the outer slashes:
    // "/mac/crash/a/" becomes "mac/crash/a".
    transfer->dirPath = path.mid(1).chopped(1).toUtf8();
    if (!isDir)
    {
        transfer->file.setFileName(name);
        // Opening here turns an unreadable file into a refused start, before any connection is
        // made.
        if (!transfer->file.open(QIODevice::ReadOnly))
            return;
    }
    if (!m_userName.isEmpty())
    {
        transfer->userName = m_userName.toUtf8();
        transfer->userPwd = m_userPwd.toUtf8();
    }
    transfer->caFile = QFile::encodeName(m_caFile);
    transfer->tlsRequired = m_tlsRequired;
    // The deployment chose to let reports go in the clear: every such transfer says so.
    if (!m_tlsRequired)
        TQLogAdaptor::Log(QStringLiteral("crash upload to %1: TLS not required, plain FTP allowed by the deployment")
                              .arg(base->host()));
    std::memset(transfer->buffer, 0, sizeof(transfer->buffer));

    if (m_worker.joinable())
        m_worker.join();
    m_transfer = std::move(transfer);
    NetworkManager::sharedInstance().didStartNetworkOperation();
    m_worker = std::thread([this, raw = m_transfer.get()] { Run(raw); });
}

// Hands curl at most what is left in the buffer and refills it only when empty. For a 5000-byte
// file and ample room the calls give 4088, 912 and then 0 bytes, which makes three reads; the 0
// tells curl that the file has ended.
size_t DqnFtpUpload::Read(char* target, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    transfer->opened = true;
    if (transfer->bufferOffset == transfer->bufferLimit)
    {
        ++transfer->reads;
        const qint64 n = transfer->file.read(transfer->buffer, kBufferSize);
        if (n < 0)
        {
            transfer->readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        if (n == 0)
            return 0;
        transfer->bufferOffset = 0;
        transfer->bufferLimit = static_cast<uint64_t>(n);
    }
    const size_t room = size * count;
    const size_t give = std::min<size_t>(room, transfer->bufferLimit - transfer->bufferOffset);
    std::memcpy(target, transfer->buffer + transfer->bufferOffset, give);
    transfer->bufferOffset += give;
    return give;
}

void DqnFtpUpload::Run(Transfer* transfer)
{
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    // curl keeps only the pointer to this list, so it must live until curl_easy_perform has
    // returned.
    std::unique_ptr<curl_slist, SlistDeleter> quote;
    if (!curl)
    {
        transfer->result = CURLE_FAILED_INIT;
    }
    else
    {
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, transfer->url.constData());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
        // Keeps curl from using signals for its timeouts, which are process-wide and unsafe with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        // Less than one byte per second over kStallSeconds ends the transfer as timed out; a slow
        // one that keeps moving has no overall limit.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        // CURLUSESSL_ALL demands TLS for both the control and the data connection and fails
        // without it; CURLUSESSL_TRY carries on in the clear.
        curl_easy_setopt(c, CURLOPT_USE_SSL, transfer->tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!transfer->caFile.isEmpty())
        {
            // The deployment's authority besides the system's, not instead of them.
            curl_easy_setopt(c, CURLOPT_CAINFO, transfer->caFile.constData());
            curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
        }
        if (!transfer->userName.isEmpty())
        {
            curl_easy_setopt(c, CURLOPT_USERNAME, transfer->userName.constData());
            curl_easy_setopt(c, CURLOPT_PASSWORD, transfer->userPwd.constData());
        }
        if (transfer->isDir)
        {
            // MKD before curl walks into the folder; the URL's path is relative to the login folder.
            quote.reset(curl_slist_append(nullptr, ("MKD " + transfer->dirPath).constData()));
            // A refused MKD ends the whole transfer with an error, because the command lacks the
            // leading "*" that lets curl ignore a failure.
            curl_easy_setopt(c, CURLOPT_QUOTE, quote.get());
            curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        }
        else
        {
            curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(c, CURLOPT_READFUNCTION, &DqnFtpUpload::Read);
            curl_easy_setopt(c, CURLOPT_READDATA, transfer);
        }
        transfer->result = curl_easy_perform(c);
    }
    // readFailed is tested before curl's codes because the abort it causes has a code of its own.
    // A timeout counts as a write error only once file data was requested; before that it is an
    // open error.
    QString status;
    if (transfer->result == CURLE_OK)
        status = transfer->isDir ? QStringLiteral("create success") : QStringLiteral("upload success");
    else if (transfer->readFailed)
        status = QStringLiteral("File read error");
    else if (transfer->opened && (transfer->result == CURLE_SEND_ERROR || transfer->result == CURLE_UPLOAD_FAILED ||
                                  transfer->result == CURLE_PARTIAL_FILE || transfer->result == CURLE_OPERATION_TIMEDOUT))
        status = QStringLiteral("Network write error");
    else
        status = QStringLiteral("Stream open error");
    platform::ui::QueueCall(this, [this, status] { stopSendWithStatus(status); });
}

void DqnFtpUpload::updateStatus(const QString& status)
{
    TQLogAdaptor::Log(status);
}

void DqnFtpUpload::stopSendWithStatus(const QString& status)
{
    if (!m_transfer)
        return;
    // The worker posted this as its last act.
    if (m_worker.joinable())
        m_worker.join();
    if (m_transfer->opened || m_transfer->result == CURLE_OK)
        updateStatus(QStringLiteral("Opened connection"));
    if (m_transfer->result != CURLE_OK)
        updateStatus(QStringLiteral("curl: %1").arg(QString::fromUtf8(curl_easy_strerror(m_transfer->result))));
    m_lastFileReads = m_transfer->reads;
    // Released before the finish block runs, so that isSending() is already false and the block
    // can start the next transfer.
    m_transfer.reset();
    m_lastStatus = status;
    updateStatus(QStringLiteral("Stop:%1").arg(status));
    // The outcome is taken from the text, so a success status must contain this word and a failure
    // status must not.
    const bool success = status.contains(QStringLiteral("success"));
    NetworkManager::sharedInstance().didStopNetworkOperation();
    if (m_finishBlock)
    {
        // A copy: the block may replace itself.
        const std::function<void(bool)> finish = m_finishBlock;
        finish(success);
    }
}
