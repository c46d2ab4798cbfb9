// The file manager as a hostile file server meets it, past the reader: the replies reach the
// manager's own handlers, which keep the upload and download items in step and tell the
// application's file list. Byte 0 says which items the user started before (bit 0 an upload of
// the file, bit 1 a download of it, bit 2 an upload into a folder); then events follow, each a
// u16 little-endian length and its bytes, whose first byte picks the event:
//   0  a reply: the rest as a conference payload (its byte 0 even: plain, odd: compressed)
//   1  the session opened (the manager sends its login)   2  the session closed
//   3  the session may send again                        4  a transfer event: event, state
//   5  a user operation on the file: byte 1 picks rename, move, delete, add or delete a folder
// Every notice is handed to the manager as its worker would hand it on the main thread, so the
// same input always takes the same path. What the file list and the items are told must keep
// the limits of their fields.
#include "ConfPayload.h"
#include "FileManagerFakes.h"
#include "FuzzCheck.h"
#include "FuzzFrames.h"
#include "ScratchFolder.h"

#include "filemanager/FileManager.h"
#include "frameclient/MainThreadDispatcher.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using filemgrtest::kFile;
using filemgrtest::kFolder;
using filemgrtest::kSessionId;

template <size_t N>
bool Terminated(const wchar_t (&field)[N])
{
    return wmemchr(field, L'\0', N) != nullptr;
}

template <size_t N>
bool Terminated(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

void CheckItem(const WFILELISTITEM* item)
{
    FUZZ_CHECK(item);
    FUZZ_CHECK(Terminated(item->szDisplayName) && Terminated(item->szFileName) && Terminated(item->szExtName));
    FUZZ_CHECK(Terminated(item->szFileUrl) && Terminated(item->szServerAddrLink));
}

class CheckingList final : public IFileListNotify
{
public:
    HRESULT OnAddFile(const WFILELISTITEM* item) override
    {
        CheckItem(item);
        return S_OK;
    }
    HRESULT OnDelFile(const GUID* guid) override
    {
        FUZZ_CHECK(guid);
        return S_OK;
    }
    HRESULT OnAddDir(const WFILELISTITEM* item) override
    {
        CheckItem(item);
        return S_OK;
    }
    HRESULT OnDelDir(const GUID* guid) override
    {
        FUZZ_CHECK(guid);
        return S_OK;
    }
    HRESULT OnRenameRep(const GUID* guid, const wchar_t* name, uint16_t) override
    {
        FUZZ_CHECK(guid && (!name || std::wcslen(name) < 1040));
        return S_OK;
    }
    HRESULT OnMoveFileRep(const GUID* guid, const GUID* parent, uint16_t) override
    {
        FUZZ_CHECK(guid && parent);
        return S_OK;
    }
    HRESULT OnLoginResult(uint32_t, uint8_t, int8_t, uint32_t) override { return S_OK; }
};

WBASE_NOTIFY ItemTarget()
{
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.nMsgID = 77;
    notify.pfnNotify = [](uint32_t, void*, uint64_t, uint32_t, void*) { return true; };
    return notify;
}

// The manager, its neighbours and a file to upload, made once: a new manager per input would
// only repeat the set-up. Each input logs in afresh and out again, which drops every item.
struct Harness
{
    Harness()
    {
        DefaultMainLoop().BindToCurrentThread();
        const std::string& folder = fuzzscratch::Folder("kes-fuzz-file-list");
        upload = folder + "notes.txt";
        const char text[] = "shared notes";
        fuzzscratch::WriteFile(upload, reinterpret_cast<const uint8_t*>(text), sizeof(text) - 1);
        HRESULT hr = E_FAIL;
        FRAMEWORKSDK::INonDelegatingUnknown* inner = CFileManager::CreateInstance(nullptr, &factory, &hr);
        void* out = nullptr;
        FUZZ_CHECK(hr == S_OK && inner && inner->NonDelegatingQueryInterface(IID_IFileManager, &out) == S_OK);
        manager = static_cast<CFileManager*>(static_cast<IFileManager*>(out));
        FUZZ_CHECK(manager->Init(&sessions, folder.c_str(), folder.c_str()) == S_OK);
    }

    void Take(const uint8_t* data, size_t size)
    {
        FUZZ_CHECK(manager->Login(5, "TCP:127.0.0.1:1;", "room-node", 1, 1001, 0, "user-node", L"Ann", "secret-pw",
                                  "room-pw", &list) == S_OK);
        const WBASE_NOTIFY target = ItemTarget();
        const std::wstring path(upload.begin(), upload.end());
        std::vector<uint32_t> items;
        if (data[0] & 1)
            items.push_back(manager->StartSendFile(&kFile, path.c_str(), L"notes.txt", &target));
        if (data[0] & 2)
            items.push_back(manager->StartRecvFile(&kFile, 77, 9, "TCP:127.0.0.1:2;", L"/nonexistent/down",
                                                   L"notes.txt", 0, &target));
        if (data[0] & 4)
            items.push_back(manager->StartSendFile3(&kFile, &kFolder, path.c_str(), L"notes.txt", 1, "png", 96,
                                                    &target));
        ForEachFrame<2>(data + 1, size - 1, [&](const uint8_t* frame, uint32_t length) {
            if (length == 0)
                return;
            switch (frame[0] % 6)
            {
            case 0:
                if (const auto payload = ConfPayload(frame + 1, length - 1))
                    Raise(SESSION_EVENT_DATA, *payload);
                break;
            case 1: Raise(SESSION_EVENT_CREATED); break;
            case 2: Raise(SESSION_EVENT_CLOSED); break;
            case 3: Raise(SESSION_EVENT_SEND_READY); break;
            case 4:
            {
                // The transfer of the last item started, as the component numbers them.
                const uint32_t transfer = fileMP.nextId > 41 ? fileMP.nextId - 1 : 41;
                const uint32_t event = length > 1 ? frame[1] : 0;
                const uint32_t state = length > 2 ? frame[2] : 0;
                manager->HandleMsg({FILEMGR_MSG_FILEMP, event, state << 16 | transfer});
                break;
            }
            default: Operate(length > 1 ? frame[1] : 0); break;
            }
            DefaultMainLoop().Pump();
        });
        for (const uint32_t item : items)
            CheckItemQueries(item);
        manager->Logout();
        DefaultMainLoop().Pump();
        sessions.ClearSent();
    }

    // A session event as the session layer queues it, handed over as the worker would.
    void Raise(uint32_t code, const std::vector<uint8_t>& bytes = {})
    {
        sessions.Queue(code, bytes);
        manager->HandleMsg({FILEMGR_MSG_SESSION, code, kSessionId});
    }

    void Operate(uint8_t which)
    {
        switch (which % 5)
        {
        case 0: manager->Rename(&kFile, L"renamed.txt"); break;
        case 1: manager->MoveFile(&kFile, &kFolder); break;
        case 2: manager->DeleteFile(&kFile); break;
        case 3: manager->AddDir(&kFolder, &kFile, L"folder"); break;
        default: manager->DeleteDir(&kFolder); break;
        }
    }

    // What the application may ask of an item comes back terminated within the room it gave.
    void CheckItemQueries(uint32_t item)
    {
        char addr[8];
        uint32_t checkCode = 0;
        uint16_t appId = 0;
        if (manager->GetFileSrvInfo(item, &checkCode, &appId, addr, sizeof(addr)) == S_OK)
            FUZZ_CHECK(Terminated(addr));
        wchar_t url[8];
        if (manager->GetFileUrl(item, url, 8) == S_OK)
            FUZZ_CHECK(Terminated(url));
        FileConvertState state{};
        if (manager->GetConvertState(item, &state) == S_OK)
            FUZZ_CHECK(Terminated(state.szExtName));
        uint64_t total = 0;
        uint64_t transferred = 0;
        manager->GetProgress(item, &total, &transferred);
    }

    filemgrtest::ScriptedSessions sessions;
    filemgrtest::FakeFileMP fileMP;
    filemgrtest::FakeFactory factory{&fileMP};
    CheckingList list;
    CFileManager* manager = nullptr;
    std::string upload;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Kept for the process's life, with the main loop it binds.
    static Harness* harness = new Harness;
    harness->Take(data, size);
    return 0;
}
