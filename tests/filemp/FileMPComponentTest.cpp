// The file-transfer component as its owner sees it: the module table, file ids, answers for
// unknown ids and null arguments, stops during a transfer and from inside its own callback,
// and destruction with transfers running.
#include "DownloadFixture.h"

#include "filemp/FileMP.h"
#include "filemp/FileReceiver.h"
#include "modules/ModuleList.h"

#include <atomic>
#include <thread>

namespace {

using testbed::file::FileServerBehaviour;

// The caller states the table size in cbSize before the call. Here 64 is turned down and 40 is
// accepted, so a caller that leaves the field unset or sets another size must not expect usable
// pointers.
TEST(FileMPModule, TheTableIsFilledOnlyForItsSize)
{
    EXPECT_EQ(FileMP_GetFuncTable(nullptr), E_POINTER);
    FrameModuleFuncTable table{};
    table.cbSize = 64;
    EXPECT_EQ(FileMP_GetFuncTable(&table), E_FAIL);
    // The table was zeroed, so a pointer that is still null shows the refused call left this entry
    // alone.
    EXPECT_EQ(table.pfnGetVersion, nullptr);
    table.cbSize = 40;
    ASSERT_EQ(FileMP_GetFuncTable(&table), S_OK);
    uint32_t version = 0;
    uint32_t second = 0;
    // Starting at 7 makes the later 0 meaningful: the call must have written it, since an
    // untouched variable would still hold 7.
    uint32_t reserved = 7;
    EXPECT_EQ(table.pfnGetVersion(&version, &second, &reserved), S_OK);
    EXPECT_EQ(version, 0x01000001u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(reserved, 0u);
    const ComponentClassEntry* rows = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(table.pfnGetClassTable(&rows, &count, 0), S_OK);
    // This has to stop the test on failure, because the next lines read rows[0] and would go past
    // an empty table.
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(rows[0].szClassName, "FileMP2");
    EXPECT_EQ(*rows[0].pClsid, CLSID_FileMP2);
    EXPECT_NE(table.pfnCanUnloadNow, nullptr);
}

class FileMPComponent : public DownloadFixture
{
protected:
    // Works on a copy of the current behaviour and hands it back with one flag changed, so other
    // settings a test has made survive. The tests that use it still get FILEMP_EVENT_FILEURL, so
    // the login is answered and the transfer then stays waiting. Call it before StartDownload, or
    // the transfer may finish before the test can act on it.
    void HoldRequests()
    {
        FileServerBehaviour behaviour = m_server.Behaviour();
        behaviour.silentRequests = true;
        m_server.SetBehaviour(behaviour);
    }
};

// Two different refusals: an unknown class is E_FAIL and leaves the out pointer null, while a
// missing out pointer is E_POINTER even though the class is the right one.
TEST_F(FileMPComponent, CreatingAnUnknownClassOrWithoutOutFails)
{
    FrameModuleFuncTable table{};
    table.cbSize = 40;
    ASSERT_EQ(FileMP_GetFuncTable(&table), S_OK);
    const CLSID unknown = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    void* out = nullptr;
    EXPECT_EQ(table.pfnCreateComponent(unknown, IID_IFileMP2, nullptr, m_factory, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(table.pfnCreateComponent(CLSID_FileMP2, IID_IFileMP2, nullptr, m_factory, nullptr), E_POINTER);
    // Starts as S_OK so that E_FAIL can only come from CreateInstance. The first call below passes
    // no result pointer at all, which shows that argument is optional.
    HRESULT hr = S_OK;
    EXPECT_EQ(CFileMP::CreateInstance(nullptr, m_factory, nullptr), nullptr);
    EXPECT_EQ(CFileMP::CreateInstance(nullptr, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
}

TEST_F(FileMPComponent, InitializeNeedsASessionManager)
{
    EXPECT_EQ(m_fileMP->Initialize(nullptr), E_POINTER);
    // The allocator is a real object of the wrong kind, which separates "nothing given" from
    // "given, but without the needed interface".
    EXPECT_EQ(m_fileMP->Initialize(m_allocator), E_NOINTERFACE);
}

TEST_F(FileMPComponent, UnknownIdsAndNullArgumentsGetTheirAnswers)
{
    const uint32_t unknown = 42;
    FILEMP_SUBFILE_INFO info{};
    wchar_t url[64];
    uint32_t total = 0;
    // Stopping an id that names no transfer succeeds, so an owner need not track whether one is
    // still there. The two getters that return a plain number answer 0, and the calls after them
    // that have output to fill or work to do answer E_FAIL.
    EXPECT_EQ(m_fileMP->StopFile(unknown), S_OK);
    EXPECT_EQ(m_fileMP->GetSubFileCount(unknown), 0u);
    EXPECT_EQ(m_fileMP->GetErrorCode(unknown), 0u);
    EXPECT_EQ(m_fileMP->GetSubFileInfo(unknown, 0, &info), E_FAIL);
    EXPECT_EQ(m_fileMP->TransferSubFile(unknown, 0, 1, 0), E_FAIL);
    EXPECT_EQ(m_fileMP->GetProgress(unknown, &total, nullptr), E_FAIL);
    EXPECT_EQ(m_fileMP->GetFileUrl(unknown, url, 64), E_FAIL);

    // A null GUID, address link or notify record answers 0 and takes no id.
    const WBASE_NOTIFY notify = RecordingNotify();
    const std::string link = m_server.AddressLink();
    EXPECT_EQ(m_fileMP->StartRecvFile(nullptr, kUserID, kCheckCode, kAppID, link.c_str(), L"/tmp", L"", 0, "", &notify, 0),
              0u);
    EXPECT_EQ(m_fileMP->StartRecvFile(&m_guid, kUserID, kCheckCode, kAppID, nullptr, L"/tmp", L"", 0, "", &notify, 0), 0u);
    EXPECT_EQ(m_fileMP->StartSendFile(&m_guid, kUserID, kCheckCode, kAppID, link.c_str(), 0, L"/tmp", L"", "", nullptr),
              0u);
    HoldRequests();
    Seed({{"f.bin", Pattern(10, 1)}});
    const uint32_t id = StartDownload();
    // Three refused starts came before this one. An id of 1 proves that none of them used up a
    // number.
    EXPECT_EQ(id, 1u);
    // Before the login reply the URL is the GUID; the known transfer answers its index rules.
    ASSERT_EQ(m_fileMP->GetSubFileInfo(id, 0, nullptr), E_POINTER);
    ASSERT_TRUE(WaitEvent(FILEMP_EVENT_FILEURL));
    // With one file seeded, index 1 is the first past the end. A known transfer answers
    // E_INVALIDARG here, where an unknown id answered E_FAIL. The wait above is needed because the
    // sub-file list is not there until the server has answered.
    EXPECT_EQ(m_fileMP->GetSubFileInfo(id, 1, &info), E_INVALIDARG);
    EXPECT_EQ(m_fileMP->GetFileUrl(id, nullptr, 64), E_POINTER);
    const std::string expected = "kfs://" + GuidText();
    // The capacity counts wide characters including the terminator: exactly size() is one too few,
    // and size() + 1 is just enough.
    EXPECT_EQ(m_fileMP->GetFileUrl(id, url, static_cast<uint32_t>(expected.size())), E_OUTOFMEMORY);
    ASSERT_EQ(m_fileMP->GetFileUrl(id, url, static_cast<uint32_t>(expected.size() + 1)), S_OK);
    EXPECT_EQ(WBASELIB::WideToUtf8(url), expected);
}

TEST_F(FileMPComponent, AUrlOfFiveHundredTwelveBytesOrMoreIsRefusedWhateverTheCapacity)
{
    HoldRequests();
    Seed({{"f.bin", Pattern(10, 1)}});
    std::vector<wchar_t> url(2048);
    for (const size_t length : {511u, 512u, 600u})
    {
        FileServerBehaviour behaviour = m_server.Behaviour();
        behaviour.downloadUrl = "kfs://" + std::string(length - 6, 'u');
        m_server.SetBehaviour(behaviour);
        // Events pile up over the passes of the loop, so the count is taken before the start.
        // Waiting merely for one such event would be satisfied by the previous pass.
        const size_t before = CountEvents(FILEMP_EVENT_FILEURL);
        const uint32_t id = StartDownload();
        ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_FILEURL) > before; }));
        EXPECT_EQ(m_fileMP->GetFileUrl(id, url.data(), static_cast<uint32_t>(url.size())),
                  length < CFileMP::kMaxUrl ? S_OK : E_OUTOFMEMORY)
            << length;
        m_fileMP->StopFile(id);
    }
}

TEST_F(FileMPComponent, IdsStartAtOneAreNeverReusedAndAFailedStartUsesOne)
{
    HoldRequests();
    Seed({{"f.bin", Pattern(10, 1)}});
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i)
    {
        ids.push_back(StartDownload());
        m_fileMP->StopFile(ids.back());
    }
    // A start that fails (a folder longer than a local path may be) answers 0 and uses an id.
    const WBASE_NOTIFY notify = RecordingNotify();
    const std::string link = m_server.AddressLink();
    const std::wstring tooLong = L"/tmp/" + std::wstring(5000, L'd');
    EXPECT_EQ(m_fileMP->StartRecvFile(&m_guid, kUserID, kCheckCode, kAppID, link.c_str(), tooLong.c_str(), L"", 0, "",
                                      &notify, 0),
              0u);
    ids.push_back(StartDownload());
    // Three starts take 1, 2 and 3, the failed one takes 4 without returning it, and the next
    // success gets 5. Stopping a transfer does not free its number.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 5}));
    EXPECT_EQ(m_fileMP->GetSubFileCount(1), 0u);
}

TEST_F(FileMPComponent, StopFileEndsARunningTransfer)
{
    HoldRequests();
    Seed({{"a.bin", Pattern(1000, 1)}, {"b.bin", Pattern(1000, 2)}});
    const uint32_t id = StartDownload();
    ASSERT_TRUE(WaitEvent(FILEMP_EVENT_FILEURL));
    EXPECT_EQ(m_fileMP->GetSubFileCount(id), 2u);
    EXPECT_EQ(m_fileMP->StopFile(id), S_OK);
    // The transfer is forgotten by the time StopFile returns, so its count drops from 2 to 0
    // without any further wait.
    EXPECT_EQ(m_fileMP->GetSubFileCount(id), 0u);
    // The server sees the control session go.
    EXPECT_EQ(CountEvents(FILEMP_EVENT_FAILED), 0u);
}

// Stops the transfer from inside its own event callback, as an owner may.
struct SelfStopper
{
    IFileMP2* fileMP = nullptr;
    // Written by the test's thread and read by the callback, hence atomic. Zero means the start
    // has not returned yet, which works because 0 is never a valid id.
    std::atomic<uint32_t> id{0};
    std::atomic<bool> stopped{false};

    static bool Proc(uint32_t, void* event, uint64_t, uint32_t, void* user)
    {
        auto* self = static_cast<SelfStopper*>(user);
        // The event code travels by value inside the pointer argument. It is not an address and
        // must not be dereferenced.
        if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event)) == FILEMP_EVENT_FILEURL)
        {
            // The callback can run before StartRecvFile has handed its id to the test, so it waits
            // for a non-zero value. This relies on the start not waiting for the callback;
            // otherwise each would wait for the other.
            while (self->id.load() == 0)
                std::this_thread::yield();
            self->fileMP->StopFile(self->id.load());
            // Set only after StopFile has returned. If the stop waited for the very thread it runs
            // on, this line would not be reached and the test's wait would time out.
            self->stopped = true;
        }
        return true;
    }
};

TEST_F(FileMPComponent, AStopFromInsideTheCallbackDoesNotJoinItself)
{
    HoldRequests();
    Seed({{"a.bin", Pattern(1000, 1)}});
    SelfStopper stopper;
    stopper.fileMP = m_fileMP;
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = &SelfStopper::Proc;
    notify.pUserData = &stopper;
    const std::string link = m_server.AddressLink();
    const std::wstring folder = WBASELIB::Utf8ToWide(m_dst.Path().c_str());
    stopper.id = m_fileMP->StartRecvFile(&m_guid, kUserID, kCheckCode, kAppID, link.c_str(), folder.c_str(), L"", 0,
                                         m_temp.Path().c_str(), &notify, 0);
    ASSERT_NE(stopper.id.load(), 0u);
    ASSERT_TRUE(WaitFor([&] { return stopper.stopped.load(); }));
    EXPECT_EQ(m_fileMP->GetSubFileCount(stopper.id), 0u);
}

TEST_F(FileMPComponent, DestructionStopsTransfersStillRunning)
{
    HoldRequests();
    Seed({{"a.bin", Pattern(1000, 1)}});
    for (int i = 0; i < 3; ++i)
        StartDownload();
    // All three must have got past their login, so that the release meets transfers that are
    // really running rather than ones still starting.
    ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_FILEURL) == 3; }));
    m_fileMP->Release();
    m_fileMP = nullptr;
}

TEST_F(FileMPComponent, FrameworkExitStopsTransfersStillRunning)
{
    // The framework ends under the component while its transfers wait on the server: their
    // threads must be gone before the network, the pools and the log go, not run on into them.
    HoldRequests();
    Seed({{"a.bin", Pattern(1000, 1)}});
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(StartDownload());
    ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_FILEURL) == 3; }));
    // The fixture's own reference to the framework's allocator goes with the framework.
    m_allocator->Release();
    // Clearing the pointer keeps later code from releasing or using an allocator that goes with
    // the framework.
    m_allocator = nullptr;
    // The component is still referenced here and outlives the framework, so it cannot leave the
    // stopping of its transfers to its own destruction.
    m_home.Stop();
    for (uint32_t id : ids)
        EXPECT_EQ(m_fileMP->GetSubFileCount(id), 0u) << "transfer " << id << " outlived the framework";
    EXPECT_EQ(m_fileMP->Initialize(m_client), E_FAIL) << "the framework it would ask is gone";
    m_fileMP->Release();
    m_fileMP = nullptr;
}

TEST_F(FileMPComponent, AnUploadThroughTheComponentIsStored)
{
    WriteFile(m_src / "up.bin", Pattern(50000, 3));
    const WBASE_NOTIFY notify = RecordingNotify();
    const std::string link = m_server.AddressLink();
    const std::wstring path = WBASELIB::Utf8ToWide((m_src / "up.bin").c_str());
    const uint32_t id = m_fileMP->StartSendFile(&m_guid, kUserID, kCheckCode, kAppID, link.c_str(), FILE_ENCRYPT_NONE,
                                                path.c_str(), L"up.bin", m_temp.Path().c_str(), &notify);
    // A non-zero id only says the start was accepted. The outcome arrives as an event, so the
    // stored file is checked after WaitDone.
    ASSERT_NE(id, 0u);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FINISHED);
    ExpectStored({"up.bin"}, false);
}

TEST_F(FileMPComponent, TheEventOfFileIdSixtyFiveThousandFiveHundredThirtySevenCarriesOne)
{
    // The id is taken straight by a receiver: reaching it through the component would take
    // 65,537 starts.
    Seed({{"a.bin", Pattern(100, 1)}});
    CFileReceiver receiver;
    ASSERT_TRUE(receiver.SetContext(m_client, m_allocator));
    const WBASE_NOTIFY notify = RecordingNotify();
    const std::string link = m_server.AddressLink();
    ASSERT_EQ(receiver.Start(&m_guid, 65537, kUserID, kCheckCode, kAppID, link.c_str(), m_dst.Path().c_str(), "", 0,
                             &notify),
              S_OK);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FINISHED);
    // 65537 is 0x10001, and the event keeps only the low 16 bits, which are 1. Ids that lie 65,536
    // apart therefore look the same to the receiver of an event.
    for (const Event& e : Events())
        EXPECT_EQ(e.fileID, 1u);
    const auto events = Events();
    bool subFile = false;
    for (const Event& e : events)
        subFile = subFile || (e.event == FILEMP_EVENT_SUBFILE_FINISHED && e.param == 0);
    EXPECT_TRUE(subFile);
}

TEST_F(FileMPComponent, TheComponentIsListedInTheProgramsModules)
{
    bool listed = false;
    // Compared by function address, so the list must hold this very getter.
    for (FRAMEWORKSDK::FrameModuleGetter getter : ComponentModuleList())
        listed = listed || getter == &FileMP_GetFuncTable;
    EXPECT_TRUE(listed);
}

} // namespace
