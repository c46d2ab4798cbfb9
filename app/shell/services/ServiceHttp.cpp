#include "shell/services/ServiceHttp.h"

#include "shell/DeploymentSettings.h"
#include "shell/TQLogAdaptor.h"

#include <QJsonDocument>

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace shell {

namespace {

constexpr int kDefaultTimeoutMs = 3000;
// An answer is a small JSON object; a server that sends more than this is not the back end.
constexpr size_t kMaxAnswerBytes = 4u << 20;

std::atomic<int> g_timeoutMs{kDefaultTimeoutMs};

struct EasyDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* answer = static_cast<QByteArray*>(user);
    const size_t bytes = size * count;
    if (bytes > kMaxAnswerBytes - static_cast<size_t>(answer->size()))
        return 0; // libcurl ends the exchange with a write error
    answer->append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

int ServiceTimeoutMs()
{
    return g_timeoutMs.load();
}

void SetServiceTimeoutMsForTesting(int ms)
{
    g_timeoutMs.store(ms > 0 ? ms : kDefaultTimeoutMs);
}

const HttpHeaders& JsonHeaders()
{
    static const HttpHeaders headers{{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    return headers;
}

std::optional<QJsonObject> JsonObjectFrom(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QByteArray> PostToService(const QString& url, const QByteArray& body, const HttpHeaders& headers,
                                        QString* error)
{
    InitCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        return std::nullopt;
    std::unique_ptr<curl_slist, ListDeleter> list;
    auto append = [&list](const QByteArray& line) {
        curl_slist* grown = curl_slist_append(list.get(), line.constData());
        if (!grown)
            return false;
        list.release(); // grown is the same list, now one longer
        list.reset(grown);
        return true;
    };
    bool hasContentType = false;
    for (const auto& [name, value] : headers)
    {
        hasContentType = hasContentType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
        if (!append(name + ": " + value))
            return std::nullopt;
    }
    // libcurl sends a form Content-Type with a POST unless told not to, and "Expect:
    // 100-continue" with a large one; the form without a Content-Type must go out without one.
    if ((!hasContentType && !append("Content-Type:")) || !append("Expect:"))
        return std::nullopt;

    const QByteArray address = url.toUtf8();
    QByteArray answer;
    CURL* easy = curl.get();
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    // Only the back end's own schemes, also after a redirect (none is followed anyway).
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(ServiceTimeoutMs()));
    // Time-outs without signals: this runs on worker threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = DeploymentSettings::Read().caFile.toLocal8Bit();
    QByteArray systemFolder;
    if (!caFile.isEmpty())
    {
        // CAINFO takes the place of the system bundle; the system's hashed folder keeps its
        // authorities trusted beside the deployment's own.
        char* systemPath = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CAPATH, &systemPath);
        systemFolder = systemPath ? QByteArray(systemPath) : QByteArray("/etc/ssl/certs");
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(easy, CURLOPT_CAPATH, systemFolder.constData());
    }
    const CURLcode result = curl_easy_perform(easy);
    if (result != CURLE_OK)
    {
        const QString reason = QString::fromUtf8(curl_easy_strerror(result));
        TQLogAdaptor::Log(QStringLiteral("service request to %1 failed: %2").arg(url, reason));
        if (error)
            *error = reason;
        return std::nullopt;
    }
    return answer;
}

} // namespace shell
