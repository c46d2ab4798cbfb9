/*
 * Runs one version check per StartUpdate call and turns the outcome into a callback. ThreadProc
 * works on copies of the parameters and tries each server address in turn, while Exchange sends
 * the request and feeds received bytes to UpdateReplyParser until it yields a code. The socket
 * callback only posts a message, so parsing stays on the check's thread. Report then sends the
 * code with the check's number through UpdateMsgHandler to OnUpdateResult, which calls the notify
 * object. The mutex guards what both threads use, and a new check may replace the handler and
 * number only after the old thread has ended.
 */
#include "meetingcore/confctrl/ClientUpdate.h"

#include "confproto/ConfXmlMsg.h"
#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/messages/CommonMsgHandler.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "sessionmanager/isessionmanager.h"
#include "wbase/WClock.h"
#include "wnetwork/IWNetwork.h"

#include <strings.h>
#include <tinyxml2.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint16_t kUpdateRequestCmd = 10000;
constexpr uint16_t kUpdateReplyCmd = 10010;
constexpr uint32_t kMaxRequestXml = 1024;
// Four bytes of tag and four of total length; the total counts these eight bytes too.
constexpr uint32_t kHeadLength = 8;
constexpr uint32_t kSockEventMsg = 200;

// Writes the low byte first whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00.
void PutU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* at)
{
    // Each byte is widened before its shift, since a top byte of 128 or more shifted as a signed
    // int would reach the sign bit.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// One version part as atoi reads it, clamped instead of overflowing.
int32_t VersionPart(const std::string& text)
{
    errno = 0;
    // Reading stops at the first character that is no digit, so "12b" gives 12, and "" or "abc"
    // gives 0. Where long has 64 bits the tests below do the clamping ("3000000000" becomes
    // 2147483647); where it has 32, strtol has already clamped.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The receiver of this check's result: it passes on only the result of its own check.
class UpdateMsgHandler : public CommonMsgHandler
{
public:
    UpdateMsgHandler(IConfEventCallback* owner, uint32_t generation) : CommonMsgHandler(owner), m_generation(generation) {}
    bool handleMsg(HandlerMsg* msg) override
    {
        // Report sends the check's number as lparam. A result of check 4 that arrives when this
        // receiver was made for check 5 is refused here, as is a message other than 209.
        if (!msg || msg->id != 209 || static_cast<uint32_t>(msg->lparam) != m_generation)
            return false;
        return CommonMsgHandler::handleMsg(msg);
    }

private:
    uint32_t m_generation;
};

} // namespace

// Splits at the dots and stops after four parts: "1.2" gives {1, 2, 0, 0}, and a fifth part is
// ignored. A trailing dot leaves start equal to the size, where substr still yields an empty
// string that counts as 0.
ClientVersion ParseClientVersion(const std::string& text)
{
    ClientVersion parts{};
    size_t start = 0;
    for (int i = 0; i < 4 && start <= text.size(); ++i)
    {
        const size_t dot = text.find('.', start);
        parts[i] = VersionPart(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

bool IsVersionLower(const std::string& a, const std::string& b)
{
    const ClientVersion x = ParseClientVersion(a);
    const ClientVersion y = ParseClientVersion(b);
    // The first differing part decides, compared as numbers: 3.9 is lower than 3.10, and 3.1
    // equals 3.1.0.0.
    for (int i = 0; i < 4; ++i)
    {
        if (x[i] != y[i])
            return x[i] < y[i];
    }
    return false;
}

std::vector<uint8_t> BuildUpdateRequest(const std::string& productID, const std::string& version)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* cmd = XmlMsg_NewCmd(&doc, kUpdateRequestCmd, "0");
    if (!cmd)
        return {};
    XmlMsg_AddValString(cmd, "ProductID", productID.c_str());
    XmlMsg_AddValString(cmd, "Version", version.c_str());
    // Compact output leaves out indentation and line breaks, which would otherwise count towards
    // the size limit.
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    const uint32_t xmlLength = static_cast<uint32_t>(std::strlen(printer.CStr()));
    if (xmlLength > kMaxRequestXml)
        return {};
    // The limit applies to the XML alone, so a request has at most 1032 bytes. The terminating
    // zero is not sent: 120 bytes of XML make a request of 128.
    std::vector<uint8_t> request(kHeadLength + xmlLength);
    std::memcpy(request.data(), "UPDT", 4);
    PutU32(request.data() + 4, kHeadLength + xmlLength);
    std::memcpy(request.data() + kHeadLength, printer.CStr(), xmlLength);
    return request;
}

int UpdateReplyParser::Feed(const uint8_t* data, uint32_t length)
{
    // The limit is checked before anything is stored, so the buffer cannot grow past kMaxReply.
    // Bytes that follow a reply in the same delivery count as well.
    if (m_buffer.size() + length > kMaxReply)
        return UPDATE_NO_ANSWER;
    m_buffer.insert(m_buffer.end(), data, data + length);
    if (m_buffer.size() < kHeadLength)
        return -1;
    const uint32_t total = GetU32(m_buffer.data() + 4);
    // A length that cannot be a reply is refused now rather than waited for until the time-out.
    if (total < kHeadLength || total > kMaxReply)
        return UPDATE_NO_ANSWER;
    // A 300-byte reply arriving as 5 and 295 bytes returns -1 first, because the head is
    // incomplete, and is decided on the second call.
    if (m_buffer.size() < total)
        return -1;
    // Drops what follows the reply, so that Decide parses exactly the announced length. The total
    // was checked to be at least 8, which keeps the subtraction of the head there from wrapping.
    m_buffer.resize(total);
    return Decide();
}

int UpdateReplyParser::Decide()
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* cmd = XmlMsg_LoadCmd(&doc, reinterpret_cast<const char*>(m_buffer.data() + kHeadLength),
                                               m_buffer.size() - kHeadLength);
    if (!cmd)
    {
        ConfLog("Client Update,WXmlParser_LoadCommand Failed.\n");
        return UPDATE_NO_ANSWER;
    }
    uint16_t id = 0;
    if (!XmlMsg_GetCmdID(cmd, &id))
    {
        ConfLog("Client Update,WXmlParser_GetCommand Failed.\n");
        return UPDATE_NO_ANSWER;
    }
    if (id != kUpdateReplyCmd)
    {
        ConfLog("Client Update,Invalid Command,Command = %d.\n", id);
        return UPDATE_NO_ANSWER;
    }
    // A missing value leaves the string empty, which compares as 0.0.0.0. A reply without
    // MinVersion therefore does not force a client with an ordinary version number.
    if (const char* value = XmlMsg_GetValString(cmd, "NewVersion", nullptr, 0))
        m_reply.newVersion = value;
    if (const char* value = XmlMsg_GetValString(cmd, "MinVersion", nullptr, 0))
        m_reply.minVersion = value;
    m_reply.downloadUrls.clear();
    for (tinyxml2::XMLElement* url = cmd->FirstChildElement("DownloadURL"); url;
         url = url->NextSiblingElement("DownloadURL"))
    {
        if (const char* value = url->Attribute("val"))
            m_reply.downloadUrls.emplace_back(value);
    }
    ConfLog("Client Update Version,MinVersion = %s,LastVersion = %s.\n", m_reply.minVersion.c_str(),
            m_reply.newVersion.c_str());
    // The minimum is tested first, because a client below it is normally below the newest version
    // too and would otherwise be told the update is optional. With local 3.2, minimum 3.1 and
    // newest 3.10 the result is UPDATE_OPTIONAL.
    if (IsVersionLower(m_localVersion, m_reply.minVersion))
        return UPDATE_FORCED;
    if (IsVersionLower(m_localVersion, m_reply.newVersion))
        return UPDATE_OPTIONAL;
    return UPDATE_NOT_NEEDED;
}

std::list<std::string> AllowedDownloadUrls(const std::list<std::string>& urls, std::string scheme)
{
    // The configured scheme may be written with its colon: "https:" is cut to "https", and ":"
    // alone becomes empty and falls back to the default.
    while (!scheme.empty() && scheme.back() == ':')
        scheme.pop_back();
    if (scheme.empty())
        scheme = "https";
    std::list<std::string> allowed;
    for (const std::string& url : urls)
    {
        // The colon must follow the scheme directly, so "httpsx:" does not pass for "https"
        // although its first five letters match.
        if (url.size() > scheme.size() && url[scheme.size()] == ':' &&
            strncasecmp(url.c_str(), scheme.c_str(), scheme.size()) == 0)
            allowed.push_back(url);
        else
            ConfLog("Client Update,DownloadURL refused, not %s: %s.\n", scheme.c_str(), url.c_str());
    }
    return allowed;
}

ClientUpdate::ClientUpdate(CConfDataContainer* container) : m_container(container) {}

ClientUpdate::~ClientUpdate()
{
    // The thread has to end first, since Report uses the notification that m_handler filled in.
    Stop();
    m_handler.reset();
}

bool ClientUpdate::StartUpdate(const LoginParam& login, const NetworkParam& net, IClientUpdateNotify* notify)
{
    ConfLog("ClientUpdate::StartUpdate Stop First.\n");
    // The running check (if any) ends before its copies are replaced.
    m_stop = true;
    WBASELIB::WThread::Stop();
    // The number changes only while no check is running, which is why Report can read it without
    // the lock. Replacing the handler also gives the new check a receiver that knows only the new
    // number.
    m_handler = std::make_unique<UpdateMsgHandler>(this, ++m_generation);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_login = login;
        m_net = net;
        m_notify = notify;
    }
    m_handler->MakeUpdateNotify(&m_resultNotify);
    m_stop = false;
    ConfLog("ClientUpdate::StartUpdate.\n");
    return Start();
}

// The flag ends the loops and the quit message ends a wait in GetMessage. m_notify is cleared once
// the thread has ended, so a result already on its way finds no one to call.
void ClientUpdate::Stop()
{
    m_stop = true;
    PostQuitMessage();
    WBASELIB::WThread::Stop();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_notify = nullptr;
}

void ClientUpdate::OnUpdateResult(int code)
{
    ConfLog("ClientUpdate::OnUpdateResult : %d.\n", code);
    IClientUpdateNotify* notify = nullptr;
    std::list<std::string> urls;
    std::string version;
    {
        // Copies are taken so that the callbacks run without the lock; a callback that calls
        // GetDownloadUrls or GetLastVersion would otherwise block on the mutex its own thread
        // holds.
        std::lock_guard<std::mutex> guard(m_mutex);
        notify = m_notify;
        urls = m_lsDownloadUrl;
        version = m_strLastVersion;
    }
    if (!notify)
        return;
    switch (code)
    {
    case UPDATE_NOT_NEEDED:
        notify->OnNotNeedUpdate();
        break;
    case UPDATE_NO_ADDRESS:
    case UPDATE_NO_ANSWER:
        notify->OnCheckUpdateFail(code);
        break;
    case UPDATE_OPTIONAL:
        notify->OnNeedUpdate(0, version, urls);
        break;
    case UPDATE_FORCED:
        notify->OnNeedUpdate(1, version, urls);
        break;
    default:
        break;
    }
}

std::list<std::string> ClientUpdate::GetDownloadUrls() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lsDownloadUrl;
}

std::string ClientUpdate::GetLastVersion() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_strLastVersion;
}

std::string ClientUpdate::GetMinVersion() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_strMinVersion;
}

// Hands the socket id to the check's thread, whose Exchange fetches the events itself with
// PopupMsg. The user pointer is the object that ThreadProc put into sockNotify.
bool ClientUpdate::OnSockNotify(uint32_t /*msgID*/, void* /*event*/, uint64_t sock, uint32_t /*reserved*/, void* user)
{
    auto* self = static_cast<ClientUpdate*>(user);
    return self->PostMessage(kSockEventMsg, nullptr, sock);
}

void ClientUpdate::Report(int code)
{
    ConfLog("ClientUpdate::Notify \xEF\xBC\x9A %d.\n", code);
    // The code travels as the pointer value itself, so there is no memory to free if the message
    // is refused.
    WBASELIB::DeliverNotify(m_resultNotify, reinterpret_cast<void*>(static_cast<intptr_t>(code)), m_generation);
}

uint32_t ClientUpdate::ThreadProc()
{
    ConfLog("ClientUpdate::ThreadProcEx.\n");
    LoginParam login;
    NetworkParam net;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        login = m_login;
        net = m_net;
    }
    // A link supplied by the caller is used as it is; only an empty one is built from the
    // configuration, in the local copies.
    if (login.strLoginAddrLink.empty() && (!m_container || !m_container->MakeLoginDomain(&login, &net)))
    {
        Report(UPDATE_NO_ADDRESS);
        ConfLog("ClientUpdate::ThreadProcEx break.\n");
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_strAddrLink = login.strLoginAddrLink;
    }
    ISessionManager2* sessions = m_container->m_pSessionManager;
    IWNetwork* network = m_container->m_pNetwork;
    ServerAddrItem* items = nullptr;
    const int32_t count =
        sessions && network ? sessions->ParseServerAddr(login.strLoginAddrLink.c_str(), SERVER_ADDR_TCP, 0, nullptr, &items)
                            : 0;
    int result = UPDATE_NO_ANSWER;
    if (count <= 0 || !items)
    {
        ConfLog("ParseAndSortAddrLink failed,AddrLink = %s.\n", login.strLoginAddrLink.c_str());
    }
    else
    {
        WBASE_NOTIFY sockNotify{};
        sockNotify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        sockNotify.pfnNotify = &ClientUpdate::OnSockNotify;
        sockNotify.nMsgID = kSockEventMsg;
        sockNotify.pUserData = this;
        ConfLog("First Server IP = %u,Port = %d.\n", items[0].dwIP, items[0].wPort);
        // Moves on after a failed connection or UPDATE_NO_ANSWER and ends at the first verdict. If
        // the first of three servers refuses and the second answers UPDATE_OPTIONAL, the third is
        // not asked.
        for (int32_t i = 0; i < count && !m_stop; ++i)
        {
            const uint32_t sock = network->CreateTcpSock(items[i].dwIP, items[i].wPort, kConnectTimeoutMs, &sockNotify, nullptr);
            if (!sock)
            {
                ConfLog("Client Update,Connect Server Failed,Server IP = %u,Port = %d.\n", items[i].dwIP, items[i].wPort);
                continue;
            }
            const int answer = Exchange(sock);
            network->CloseTcpSock(sock);
            ConfLog("Client Update Result = %d,Server IP = %u,Port = %d.\n", answer, items[i].dwIP, items[i].wPort);
            if (answer != UPDATE_NO_ANSWER)
            {
                result = answer;
                break;
            }
        }
    }
    // The list is freed even when the count was not positive. A non-null list can only have come
    // from sessions, so that pointer is valid here.
    if (items)
        sessions->FreeServerAddr(items);
    if (!m_stop)
        Report(result);
    ConfLog("ClientUpdate::ThreadProcEx over.\n");
    return 0;
}

// Asks one connected server and returns its result code; the caller closes the socket. The parser
// is created per call, so bytes of different servers do not mix.
int ClientUpdate::Exchange(uint32_t sock)
{
    IWNetwork* network = m_container->m_pNetwork;
    ClientConfig product;
    if (m_container->m_pConfConfig)
        m_container->m_pConfConfig->ReadClientConfig(product);
    const std::vector<uint8_t> request = BuildUpdateRequest(product.strProductID, product.strClientVersion);
    if (request.empty())
        return UPDATE_NO_ANSWER;
    network->TcpSend(sock, request.data(), static_cast<uint32_t>(request.size()));

    const uint32_t asked = WBASELIB::GetMilliseconds();
    UpdateReplyParser parser(product.strClientVersion);
    int decided = -1;
    while (decided < 0 && !m_stop)
    {
        WBASE_MSG msg{};
        const int got = GetMessage(200, &msg);
        if (got == MSG_QUIT)
            break;
        // Messages about an earlier server's socket may still be queued and are skipped by the id.
        if (got == MSG_OK && msg.nMsgID == kSockEventMsg && static_cast<uint32_t>(msg.nParam) == sock)
        {
            // Takes out every waiting event and frees each one, even after the decision. Later
            // events are then not parsed, so a close right behind a complete reply does not
            // replace its verdict.
            while (WNET_EVENT* event = network->PopupMsg(sock, 0))
            {
                if (decided < 0)
                {
                    if (event->nEventType == WNET_EVENT_TCP_RECV_DATA && event->pData)
                        decided = parser.Feed(static_cast<const uint8_t*>(event->pData), event->nDataLen);
                    else if (event->nEventType == WNET_EVENT_TCP_CLOSED)
                    {
                        ConfLog("Client Update,Tcp Sock Closed,sock = %d.\n", static_cast<int>(sock));
                        decided = UPDATE_NO_ANSWER;
                    }
                }
                network->FreeEvent(0, event);
            }
        }
        // Time counts from the request, not from the last bytes, so a server sending in small
        // pieces gets no extension.
        if (decided < 0 && WBASELIB::GetMilliseconds() - asked >= m_replyTimeoutMs.load())
        {
            ConfLog("Client Update,Recv timeout,sock = %d.\n", static_cast<int>(sock));
            decided = UPDATE_NO_ANSWER;
        }
    }
    // Only a verdict replaces the stored values; after a failure those of an earlier check remain.
    if (decided == UPDATE_NOT_NEEDED || decided == UPDATE_OPTIONAL || decided == UPDATE_FORCED)
    {
        const auto scheme = product.mapAppCustomParam.find(kUrlSchemeParam);
        std::list<std::string> urls = AllowedDownloadUrls(
            parser.Reply().downloadUrls, scheme == product.mapAppCustomParam.end() ? "" : scheme->second);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_strLastVersion = parser.Reply().newVersion;
        m_strMinVersion = parser.Reply().minVersion;
        m_lsDownloadUrl = std::move(urls);
    }
    // Undecided here means the wait was ended by a stop. The 0 ends the server loop in ThreadProc,
    // whose m_stop test keeps it from being reported as UPDATE_NOT_NEEDED.
    return decided < 0 ? 0 : decided;
}
