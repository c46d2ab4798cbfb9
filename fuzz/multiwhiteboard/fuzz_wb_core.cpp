// The whiteboard core as the room and the file server drive it: the core container, its session
// processor and its file manager, over a session layer and a file manager component whose events
// and answers come from the input. A run of steps, each a kind byte and its fields:
//
//   0 session event: event (byte % 8: created, create failed, closed, data, send ready,
//     reconnecting, reconnected, unknown), whose session (byte: odd ours, even another), u16
//     length, payload (the data as the session hands it over)
//   1 transfer event: event (byte % 6: failed, finished, sub-file finished, progress, can send,
//     unknown), transfer (byte % 4 + 1), sub-file index (u16)
//   2 the component's next answers: sub-file count (u16), progress total and done (u32 each),
//     check code (u32), application (u16), u16 length, the server address
//   3 the user opens a document of the room's list: sub-file count (u16), width and height (u16
//     each), file size (u32), file id (byte), u16 length, the display name (UTF-16 units)
//   4 the user closes a board (byte), or every board (0xFF)
//
// Every step is taken by the core's worker before the next: the run is the same each time.
#include "AllocatorFramework.h"
#include "FuzzCheck.h"
#include "ScratchFolder.h"
#include "WBStandIns.h"
#include "fakes/NullSessionManager.h"

#include "confproto/FileMPDefs.h"
#include "confproto/IFileManager.h"
#include "multiwhiteboard/container/MultiWBContainer.h"
#include "multiwhiteboard/container/WBContainer.h"
#include "multiwhiteboard/session/MsgDispatcher.h"
#include "sessionmanager/sessiondefine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace multiwhiteboard;

namespace {

constexpr uint16_t kSession = 21;
constexpr GUID kRoom{0x5EED0001, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// The input, read from the front; what runs out reads as zero.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_offset < m_size; }
    uint32_t Number(int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return value;
    }
    uint8_t Byte() { return m_offset < m_size ? m_data[m_offset++] : 0; }
    // A u16 length, then that many bytes (fewer where the input ends).
    std::vector<uint8_t> Block()
    {
        const size_t length = std::min<size_t>(Number(2), m_size - m_offset);
        std::vector<uint8_t> bytes(m_data + m_offset, m_data + m_offset + length);
        m_offset += length;
        return bytes;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};


// The session layer: one session, whose events the input queues and announces.
class Sessions final : public NullSessionManager
{
public:
    uint16_t CreateSession(const char*, int32_t, uint16_t, const WBASE_NOTIFY* notify) override
    {
        const std::lock_guard hold(m_lock);
        if (notify)
            m_notify = *notify;
        return kSession;
    }
    HRESULT SendData(uint16_t, const uint8_t*, int32_t) override { return S_OK; }
    HRESULT CloseSession(uint16_t) override { return S_OK; }
    SESSION_EVENT2* GetSessionEvent(uint16_t session) override
    {
        const std::lock_guard hold(m_lock);
        const auto found = std::find_if(m_queued.begin(), m_queued.end(),
                                        [session](const auto& event) { return event->wSessionID == session; });
        if (found == m_queued.end())
            return nullptr;
        SESSION_EVENT2* event = found->release();
        m_queued.erase(found);
        return event;
    }
    HRESULT FreeSessionEvent(uint16_t, SESSION_EVENT2* event) override
    {
        if (event)
            delete[] event->pData;
        delete event;
        return S_OK;
    }

    // Queues the event and tells the worker, as the session layer does.
    void Deliver(uint32_t type, uint16_t session, const std::vector<uint8_t>& payload)
    {
        auto event = std::make_unique<SESSION_EVENT2>();
        event->dwEvent = type;
        event->wSessionID = session;
        // Exactly the payload's size, so that a read past it is caught.
        event->pData = new uint8_t[std::max<size_t>(payload.size(), 1)];
        std::copy(payload.begin(), payload.end(), event->pData);
        event->dwDataLen = static_cast<uint32_t>(payload.size());
        WBASE_NOTIFY notify{};
        {
            const std::lock_guard hold(m_lock);
            m_queued.push_back(std::move(event));
            notify = m_notify;
        }
        if (notify.pfnNotify)
            notify.pfnNotify(notify.nMsgID, nullptr, session, 0, notify.pUserData);
    }
    ~Sessions() override
    {
        for (auto& event : m_queued)
            delete[] event->pData;
    }

private:
    std::mutex m_lock;
    WBASE_NOTIFY m_notify{};
    std::deque<std::unique_ptr<SESSION_EVENT2>> m_queued;
};

// The file manager component: every transfer it starts is numbered 1, 2, ...; its answers about
// them are those the input set last, and its events are the input's.
class Files final : public IFileManager
{
public:
    explicit Files(std::string folder) : m_folder(std::move(folder)) {}

    struct Answers
    {
        uint32_t subFiles = 0;
        uint32_t total = 0;
        uint32_t done = 0;
        uint32_t checkCode = 0;
        uint16_t appId = 0;
        std::string address;
    };
    void SetAnswers(Answers answers)
    {
        const std::lock_guard hold(m_lock);
        m_answers = std::move(answers);
    }
    // The transfer's event, as the component reports it to the channel the transfer was given.
    void Report(uint32_t transfer, uint32_t event, uint32_t index)
    {
        WBASE_NOTIFY notify{};
        {
            const std::lock_guard hold(m_lock);
            if (transfer == 0 || transfer > m_notifies.size())
                return;
            notify = m_notifies[transfer - 1];
        }
        if (notify.pfnNotify)
            notify.pfnNotify(notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(event)),
                             transfer | (index << 16), 0, notify.pUserData);
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IFileManager ? static_cast<IFileManager*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Init(IUnknown*, const char*, const char*) override { return S_OK; }
    HRESULT Login(uint16_t, const char*, const char*, int32_t, int32_t, uint8_t, const char*, const wchar_t*,
                  const char*, const char*, IFileListNotify*) override
    {
        return S_OK;
    }
    HRESULT Logout() override { return S_OK; }
    HRESULT AddDir(const GUID*, const GUID*, const wchar_t*) override { return E_NOTIMPL; }
    HRESULT DeleteDir(const GUID*) override { return E_NOTIMPL; }
    HRESULT DeleteFile(const GUID*) override { return E_NOTIMPL; }
    HRESULT Rename(const GUID*, const wchar_t*) override { return E_NOTIMPL; }
    HRESULT MoveFile(const GUID*, const GUID*) override { return E_NOTIMPL; }
    uint32_t StartSendFile(const GUID*, const wchar_t*, const wchar_t*, const WBASE_NOTIFY* notify) override
    {
        return Start(notify);
    }
    uint32_t StartSendFile2(const WFILELISTITEM*, const wchar_t*, const wchar_t*, const WBASE_NOTIFY* notify) override
    {
        return Start(notify);
    }
    uint32_t StartSendFile3(const GUID*, const GUID*, const wchar_t*, const wchar_t*, uint8_t, const char*, uint16_t,
                            const WBASE_NOTIFY* notify) override
    {
        return Start(notify);
    }
    HRESULT GetFileSrvInfo(uint32_t, uint32_t* checkCode, uint16_t* appId, char* address, uint32_t capacity) override
    {
        const std::lock_guard hold(m_lock);
        *checkCode = m_answers.checkCode;
        *appId = m_answers.appId;
        if (capacity == 0)
            return E_INVALIDARG;
        const size_t length = std::min<size_t>(m_answers.address.size(), capacity - 1);
        std::memcpy(address, m_answers.address.data(), length);
        address[length] = '\0';
        return S_OK;
    }
    HRESULT GetConvertState(uint32_t, FileConvertState*) override { return E_NOTIMPL; }
    uint32_t StartRecvFile(const GUID*, uint32_t, uint16_t, const char*, const wchar_t*, const wchar_t*, uint8_t,
                           const WBASE_NOTIFY* notify) override
    {
        return Start(notify);
    }
    uint32_t StartRecvUnattendedFile(const GUID*, uint32_t, uint16_t, const char*, const wchar_t*,
                                     const WBASE_NOTIFY* notify) override
    {
        return Start(notify);
    }
    void GiveBackUnattended(uint64_t) override {}
    uint32_t GetSubFileCount(uint32_t) override
    {
        const std::lock_guard hold(m_lock);
        return m_answers.subFiles;
    }
    // The sub-file lies in the run's folder, under a name of its index: never outside it.
    HRESULT GetSubFileInfo(uint32_t, uint32_t index, FILEMP_SUBFILE_INFO* out) override
    {
        const std::string path = m_folder + "page-" + std::to_string(index % 4) + ".png";
        std::memset(out, 0, sizeof(*out));
        std::copy(path.begin(), path.end(), out->szFullPath);
        return S_OK;
    }
    HRESULT TransferSubFile(uint32_t, int32_t, int32_t, uint8_t) override { return S_OK; }
    HRESULT StopFile(uint32_t) override { return S_OK; }
    HRESULT StopFileByGuid(const GUID*) override { return S_OK; }
    HRESULT GetProgress(uint32_t, uint64_t* total, uint64_t* done) override
    {
        const std::lock_guard hold(m_lock);
        *total = m_answers.total;
        *done = m_answers.done;
        return S_OK;
    }
    HRESULT GetFileUrl(uint32_t, wchar_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetErrorCode(uint32_t) override { return 0; }
    uint8_t EnableSaveFileInServer() override { return 1; }
    HRESULT Refresh() override { return S_OK; }

private:
    uint32_t Start(const WBASE_NOTIFY* notify)
    {
        const std::lock_guard hold(m_lock);
        m_notifies.push_back(notify ? *notify : WBASE_NOTIFY{});
        return static_cast<uint32_t>(m_notifies.size());
    }

    const std::string m_folder;
    std::mutex m_lock;
    Answers m_answers;
    std::vector<WBASE_NOTIFY> m_notifies;
};

// Runs a function on the core's worker after everything queued before it, and waits for it.
class OnWorker final : public ILocalConvertMsgHander
{
public:
    void OnMsg(HandlerMsg* msg) override { (*static_cast<std::function<void()>*>(msg->payload))(); }
    static void Run(MultiWBContainer& core, const std::function<void()>& work)
    {
        static OnWorker runner;
        std::promise<void> done;
        std::function<void()> call = [&] {
            work();
            done.set_value();
        };
        core.GetDispatcher()->LocalConvertChannel()->SetHandler(&runner);
        core.GetDispatcher()->Post(WBMSG_DISPATCH_LOCALCONVERT, 0, 0, &call);
        done.get_future().wait();
    }
};

constexpr uint32_t kSessionEvents[] = {SESSION_EVENT_CREATED,   SESSION_EVENT_CREATE_FAILED, SESSION_EVENT_CLOSED,
                                       SESSION_EVENT_DATA,      SESSION_EVENT_SEND_READY,    SESSION_EVENT_RECONNECTING,
                                       SESSION_EVENT_RECONNECTED, 0x1FFF};
constexpr uint32_t kFileEvents[] = {FILEMP_EVENT_FAILED,   FILEMP_EVENT_FINISHED, FILEMP_EVENT_SUBFILE_FINISHED,
                                    FILEMP_EVENT_PROGRESS, FILEMP_EVENT_CANSEND,  0x1FFF};

void Step(Reader& in, MultiWBContainer& core, Sessions& sessions, Files& files)
{
    switch (in.Byte() % 5)
    {
    case 0:
    {
        const uint32_t event = kSessionEvents[in.Byte() % 8];
        const uint16_t session = (in.Byte() & 1) ? kSession : kSession + 1;
        sessions.Deliver(event, session, in.Block());
        break;
    }
    case 1:
    {
        const uint32_t event = kFileEvents[in.Byte() % 6];
        const uint32_t transfer = in.Byte() % 4 + 1;
        files.Report(transfer, event, in.Number(2));
        break;
    }
    case 2:
    {
        Files::Answers answers;
        answers.subFiles = in.Number(2);
        answers.total = in.Number(4);
        answers.done = in.Number(4);
        answers.checkCode = in.Number(4);
        answers.appId = static_cast<uint16_t>(in.Number(2));
        const std::vector<uint8_t> address = in.Block();
        answers.address.assign(address.begin(), address.end());
        files.SetAnswers(std::move(answers));
        break;
    }
    case 3:
    {
        WFILELISTITEM item{};
        item.wSubFileCount = static_cast<uint16_t>(in.Number(2));
        item.wWidth = static_cast<uint16_t>(in.Number(2));
        item.wHeight = static_cast<uint16_t>(in.Number(2));
        item.dwFileSize = in.Number(4);
        item.guidFile.Data1 = 0xD0C00000u | in.Byte();
        const std::vector<uint8_t> name = in.Block();
        // Every unit of the field may be taken: the list entry's text need not end.
        const size_t units = std::min(name.size() / 2, sizeof(item.szDisplayName) / sizeof(wchar_t));
        for (size_t i = 0; i < units; ++i)
            item.szDisplayName[i] = static_cast<wchar_t>(name[2 * i] | (name[2 * i + 1] << 8));
        std::strcpy(item.szServerAddrLink, "tcp://files.example:8000");
        core.Open(&item);
        break;
    }
    default:
    {
        const uint8_t board = in.Byte();
        if (board == 0xFF)
            core.CloseAll();
        else
            core.Close(board);
        break;
    }
    }
    OnWorker::Run(core, [] {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wbtest::AllocatorFramework framework;
    const std::string& folder = fuzzscratch::Folder("kes-fuzz-wbcore");
    Sessions sessions;
    Files files(folder);
    wbtest::QuietNotify notify;
    MultiWBContainer core;
    FUZZ_CHECK(core.Init(&framework, nullptr, &sessions, &files));
    FUZZ_CHECK(core.Create(WB_OPENMODE_NETSHARE, kRoom, 100, 0, 9, "tcp://wb.example:7000", &notify));
    core.SetWBFolder(folder.c_str());
    core.SetAccessMode(0xFFFF);
    Reader in(data, size);
    while (in.More())
        Step(in, core, sessions, files);
    core.Destroy();
    return 0;
}
