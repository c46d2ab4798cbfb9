// The client update check: on a thread of its own it asks the login servers, one after the
// other over plain TCP, whether a newer client exists ("UPDT" with command 10000, answered by
// 10010), and reports one result code on the main thread through message 209.
#pragma once

#include "meetingcore/config/LoginParams.h"
#include "meetingcore/confctrl/states/IConfEventCallback.h"
#include "wbase/WNotify.h"
#include "wbase/WThread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CConfDataContainer;
class CommonMsgHandler;

class IClientUpdateNotify
{
public:
    virtual void OnCheckUpdateFail(int /*code*/) {} // 1 or 2
    virtual void OnNotNeedUpdate() {}
    // forced: the client is below the lowest version still allowed.
    virtual void OnNeedUpdate(int /*forced*/, const std::string& /*version*/, const std::list<std::string>& /*urls*/) {}

protected:
    ~IClientUpdateNotify() = default;
};

enum : int
{
    UPDATE_NOT_NEEDED = 0,
    UPDATE_NO_ADDRESS = 1,
    UPDATE_NO_ANSWER = 2,
    UPDATE_OPTIONAL = 3,
    UPDATE_FORCED = 4,
};

// Versions are up to four dot-separated numbers; missing parts count as 0.
using ClientVersion = std::array<int32_t, 4>;
ClientVersion ParseClientVersion(const std::string& text);
bool IsVersionLower(const std::string& a, const std::string& b);

// The bytes of one request: "UPDT", the u32 total length (little-endian), the command's XML.
// Empty when the XML would exceed 1024 bytes.
std::vector<uint8_t> BuildUpdateRequest(const std::string& productID, const std::string& version);

// The download addresses a reply may pass on: in their order, those whose scheme is the given
// one (any case; "https" when it is empty). Any other (file:, http:, a program's own scheme)
// could fetch or open something that no secured server vouched for; each one dropped is logged.
std::list<std::string> AllowedDownloadUrls(const std::list<std::string>& urls, std::string scheme);

// The reply's values, collected while parsing.
struct UpdateReply
{
    std::string newVersion;
    std::string minVersion;
    std::list<std::string> downloadUrls;
};

// Collects the reply from the stream. Undecided (-1) until a whole reply is in; then 2 for a
// reply that is too long, not a command, or not 10010, else the version verdict against the
// local version (0, 3 or 4).
class UpdateReplyParser
{
public:
    static constexpr uint32_t kMaxReply = 2048;

    explicit UpdateReplyParser(std::string localVersion) : m_localVersion(std::move(localVersion)) {}
    int Feed(const uint8_t* data, uint32_t length);
    const UpdateReply& Reply() const { return m_reply; }

private:
    int Decide();

    std::string m_localVersion;
    std::vector<uint8_t> m_buffer;
    UpdateReply m_reply;
};

class ClientUpdate : public WBASELIB::WThread, public IConfEventCallback
{
public:
    // The custom parameter of the product's configuration that names another download scheme.
    static constexpr const char* kUrlSchemeParam = "UpdateUrlScheme";

    // How long one server has to answer once asked, and to accept the connection.
    static constexpr uint32_t kReplyTimeoutMs = 5000;
    static constexpr uint32_t kConnectTimeoutMs = 15000;

    explicit ClientUpdate(CConfDataContainer* container);
    ~ClientUpdate() override;

    // Stops a running check, then starts a new one. True when the thread started.
    bool StartUpdate(const LoginParam& login, const NetworkParam& net, IClientUpdateNotify* notify);
    // No result is delivered afterwards.
    void Stop() override;
    // Main thread: message 209.
    void OnUpdateResult(int code) override;

    // The last reply's values; read on the main thread after the result arrived.
    std::list<std::string> GetDownloadUrls() const;
    std::string GetLastVersion() const;
    std::string GetMinVersion() const;

    // A reply time limit for tests (milliseconds).
    void SetReplyTimeoutForTesting(uint32_t ms) { m_replyTimeoutMs = ms; }

    uint32_t ThreadProc() override;

private:
    static bool OnSockNotify(uint32_t msgID, void* event, uint64_t sock, uint32_t reserved, void* user);
    int Exchange(uint32_t sock);
    void Report(int code);

    CConfDataContainer* m_container;
    LoginParam m_login;
    NetworkParam m_net;
    WBASE_NOTIFY m_resultNotify{};
    std::atomic<bool> m_stop{false};
    std::atomic<uint32_t> m_replyTimeoutMs{kReplyTimeoutMs};
    // Each check gets its own receiver and number, so that the result of a stopped check that
    // is still on its way to the main thread is not taken for the new check's.
    std::unique_ptr<CommonMsgHandler> m_handler;
    uint32_t m_generation = 0;

    // Shared with the check's thread.
    mutable std::mutex m_mutex;
    std::list<std::string> m_lsDownloadUrl;
    std::string m_strMinVersion;
    std::string m_strLastVersion;
    std::string m_strAddrLink;
    IClientUpdateNotify* m_notify = nullptr;
};
