// The remote document conversion component against a mocked file manager: the jobs it starts
// and refuses, and how each file event of a job reaches the client, on the component's worker.
#include "ConvertNotify.h"
#include "MockFileManager.h"
#include "WBLogCapture.h"

#include "multiwhiteboard/files/RemoteFileConvert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace multiwhiteboard;
using namespace wbtest;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

namespace {

// The worker finishes an event after telling the client; what follows is waited for.
bool WaitUntil(const std::function<bool()>& done)
{
    // The condition is tested before the clock, so one that already holds returns without
    // sleeping. After the last sleep it is also tested once more before the wait gives up with
    // false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Fixture that stands on both sides of the component. Convert reaches the mocked file manager,
// whose default action stores the notify record and the upload's GUID. Raise then plays file
// events back through that record, and the answers land in notify. Events are handled on the
// component's worker, so tests wait before they compare.
class RemoteFileConvertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts as a failure, so the S_OK checked below must have been written by CreateInstance.
        HRESULT hr = E_FAIL;
        auto* inner = IRemoteFileConvertImp::CreateInstance(nullptr, &context, &hr);
        ASSERT_EQ(hr, S_OK);
        void* out = nullptr;
        // CreateInstance hands back the inner object. The interface the tests use has to be asked
        // for through the non-delegating query, and that reference is the one TearDown releases.
        ASSERT_EQ(inner->NonDelegatingQueryInterface(IID_IRemoteFileConvert, &out), S_OK);
        converter = static_cast<IRemoteFileConvert*>(out);
        impl = dynamic_cast<IRemoteFileConvertImp*>(converter);
        ASSERT_EQ(converter->Initialize(&files), S_OK);
        ASSERT_EQ(converter->Create(&notify), S_OK);
        // ON_CALL sets behaviour without demanding a call. An EXPECT_CALL that names no action
        // still falls back to this one, while a WillOnce or WillRepeatedly replaces it.
        ON_CALL(files, StartSendFile3(_, _, _, _, _, _, _, _))
            .WillByDefault([this](const GUID* guid, const GUID*, const wchar_t*, const wchar_t*, uint8_t,
                                  const char* format, uint16_t dpi, const WBASE_NOTIFY* target) -> uint32_t {
                // As the file manager does.
                if (!format || !*format || dpi > 1000)
                    return 0;
                // Copied by value because the pointer belongs to the caller. While this action
                // serves the uploads, started.at(0) belongs to file 30, started.at(1) to file 31,
                // and so on.
                started.push_back(*guid);
                this->target = *target;
                // A nonzero return is the id of the new file; zero, as above, means the upload was
                // refused.
                return nextFileId++;
            });
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, so the pointer may still be null
        // here.
        if (converter)
        {
            // Destroy comes before Release, because the call needs the object that the last
            // reference keeps alive.
            converter->Destroy();
            converter->Release();
        }
    }
    // One event of a file as the file manager reports it.
    void Raise(uint32_t event, uint32_t fileId, uint16_t state = 0)
    {
        // The event code travels as a pointer value, and one 32-bit parameter carries both
        // numbers: state in the high half, file id in the low. State 2 for file 31 gives
        // 0x0002001F. The id must stay below 65536 or it would run into the state.
        target.pfnNotify(target.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(event)),
                         (static_cast<uint32_t>(state) << 16) | fileId, 0, target.pUserData);
    }

    WBLogCapture log;
    // NiceMock keeps calls without an expectation from printing warnings; they get the default
    // action.
    NiceMock<MockFileManager> files;
    NiceMock<MockFileManager> context; // any object serves as the creation context
    RecordingConvertNotify notify;
    IRemoteFileConvert* converter = nullptr;
    IRemoteFileConvertImp* impl = nullptr;
    // Empty until an upload has been started, so a test must have a successful Convert behind it
    // before it calls Raise.
    WBASE_NOTIFY target{};
    std::vector<GUID> started;
    // Counts up with each accepted upload, so the latest file id is nextFileId - 1.
    uint32_t nextFileId = 30;
    const GUID parent{0xABC, 1, 2, {3}};
};

TEST_F(RemoteFileConvertTest, CreationAndSetUpRefuseWhatTheyCannotUse)
{
    // Starts as a success, so the E_FAIL below must come from the refused call.
    HRESULT hr = S_OK;
    EXPECT_EQ(IRemoteFileConvertImp::CreateInstance(nullptr, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(IRemoteFileConvertImp::CreateInstance(nullptr, &context, nullptr), nullptr);
    EXPECT_EQ(converter->QueryInterface(IID_IRemoteFileConvert, nullptr), E_POINTER);
    EXPECT_EQ(converter->Create(nullptr), 1);
    // A null file manager is accepted, unlike a null client in the line above.
    EXPECT_EQ(converter->Initialize(nullptr), S_OK);
    // An object without the file manager's interface: its query's failure comes back.
    struct NoFileManager : IUnknown
    {
        HRESULT QueryInterface(REFIID, void** out) override
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // The object lives on the stack, so its reference count is a constant and does not govern
        // its lifetime.
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
    } other;
    EXPECT_EQ(converter->Initialize(&other), E_NOINTERFACE);
}

TEST_F(RemoteFileConvertTest, ConvertStartsAnUploadForConversionAndRefusesBadRequests)
{
    std::wstring path;
    std::wstring display;
    std::string format;
    // gmock tries the newest expectation first. The narrower one below takes the call with 1 and
    // 150, and this one lets through the refused requests further down, which then get the
    // fixture's default action.
    EXPECT_CALL(files, StartSendFile3(_, _, _, _, _, _, _, _)).Times(::testing::AnyNumber());
    EXPECT_CALL(files, StartSendFile3(_, _, _, _, 1, _, 150, _))
        .WillOnce([&](const GUID*, const GUID* p, const wchar_t* local, const wchar_t* name, uint8_t,
                      const char* f, uint16_t, const WBASE_NOTIFY* t) {
            EXPECT_EQ(*p, parent);
            path = local;
            display = name;
            format = f;
            // This action replaces the default one, so it must store the notify record itself.
            // Neither started nor nextFileId moves here.
            target = *t;
            return 30u;
        });
    const std::string longFormat = "png-with-a-name-longer-than-eighteen-bytes";
    const uint32_t job = converter->Convert(parent, "/tmp/deck/Quarterly report.pptx", 1, longFormat.c_str(), 150);
    // Job ids and file ids are separate series: this job is 1 while its file is 30.
    EXPECT_EQ(job, 1u);
    EXPECT_EQ(path, L"/tmp/deck/Quarterly report.pptx");
    // The display name is the path without its directory and extension.
    EXPECT_EQ(display, L"Quarterly report");
    EXPECT_EQ(format, longFormat); // kept whole
    EXPECT_EQ(target.nMsgID, WBMSG_DISPATCH_FILEMANAGER);

    const struct
    {
        const char* path;
        const char* format;
        // Wider than the 16 bits the file manager takes. 66536 cut to 16 bits would be 1000, which
        // the mock accepts, so that row passes only if the range is checked before narrowing. 1001
        // still fits and is refused by the mock itself, with a return of 0.
        int32_t dpi;
    } refused[] = {
        {nullptr, "png", 96},       {"/tmp/a.pptx", nullptr, 96}, {"/tmp/no-extension", "png", 96},
        {"/tmp/a.pptx", "", 96},    {"/tmp/a.pptx", "png", 1001}, {"/tmp/a.pptx", "png", 66536},
        {"/tmp/a.pptx", "png", -1},
    };
    for (const auto& r : refused)
        EXPECT_EQ(converter->Convert(parent, r.path, 1, r.format, r.dpi), 0u) << (r.path ? r.path : "null");
    // A refused request leaves no job behind; the one counted is the accepted upload.
    EXPECT_EQ(impl->JobCount(), 1u);
}

TEST_F(RemoteFileConvertTest, AnOverLongPathIsReportedAsKind5WithoutAnUpload)
{
    EXPECT_CALL(files, StartSendFile3(_, _, _, _, _, _, _, _)).Times(0);
    const std::string path = "/tmp/" + std::string(4990, 'x') + ".pptx";
    // 5 characters of directory, 4990 of name and 5 of extension make 5000.
    ASSERT_EQ(path.size(), 5000u);
    const uint32_t job = converter->Convert(parent, path.c_str(), 1, "png", 96);
    // The caller still gets a valid job id. The failure arrives later as an event that carries
    // this id.
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(notify.WaitFor(1));
    EXPECT_EQ(notify.Calls(), std::vector<std::string>{"event " + std::to_string(job) + " 0 0 kind 5"});
    // The job stays until it is cancelled.
    EXPECT_EQ(impl->JobCount(), 1u);
    EXPECT_EQ(converter->Cancel(job), S_OK);
    EXPECT_EQ(impl->JobCount(), 0u);
}

TEST_F(RemoteFileConvertTest, FileEventsReachTheClientAsTheTableSays)
{
    const uint32_t job = converter->Convert(parent, "/tmp/a.pptx", 1, "png", 96);
    ASSERT_EQ(job, 1u);
    const std::string id = std::to_string(job);

    // Expectations are in place before the first Raise, since the worker may call the mock at
    // once. The action writes total 500 and done 125, which come back in that order in the
    // progress event.
    EXPECT_CALL(files, GetProgress(30, _, _))
        .WillOnce(DoAll(SetArgPointee<1>(uint64_t{500}), SetArgPointee<2>(uint64_t{125}), Return(S_OK)));
    // The second report was already taken: nothing to tell.
    EXPECT_CALL(files, GetConvertState(30, _))
        .WillOnce([](uint32_t, FileConvertState* state) {
            std::memset(state, 0, sizeof(*state));
            state->nConvertStatus = 1;
            return S_OK;
        })
        .WillOnce(Return(E_FAIL));
    // The completed conversion stops its file by file id, not by GUID.
    EXPECT_CALL(files, StopFile(30)).WillOnce(Return(S_OK));
    Raise(FILEMP_EVENT_PROGRESS, 30);
    Raise(FILEMP_EVENT_FINISHED, 30); // nothing for the client: the server converts on
    Raise(FILEMP_EVENT_CONVERTSTATE, 30, 1);
    Raise(FILEMP_EVENT_CONVERTSTATE, 30, 1);
    Raise(FILEMP_EVENT_CONVERTSTATE, 30, 2);
    // Five events lead to three client calls: the finished upload and the second state report stay
    // silent.
    ASSERT_TRUE(notify.WaitFor(3));
    EXPECT_EQ(notify.Calls(),
              (std::vector<std::string>{"event " + id + " 500 125 kind 1", "state " + id + " 1", "complete " + id + " 0"}));
    // The client is told the GUID under which the upload was started.
    EXPECT_EQ(notify.Completed(), started.at(0));
    EXPECT_EQ(log.Count("IRemoteFileConvertImp:: FILEMP_EVENT_FINISHED: 1."), 1u);
}

TEST_F(RemoteFileConvertTest, AFailedListAddAndARefusedUploadEndTheirJobs)
{
    // Expectations are set before the worker can call: the stops are recorded and read after.
    std::mutex stoppedLock;
    // Written by the mock's action and read by the test thread, so both sides take stoppedLock.
    std::vector<GUID> stopped;
    EXPECT_CALL(files, StopFileByGuid(_)).WillRepeatedly([&](const GUID* guid) {
        std::lock_guard<std::mutex> guard(stoppedLock);
        stopped.push_back(*guid);
        return S_OK;
    });
    EXPECT_CALL(files, StopFile(30)).WillOnce(Return(S_OK));
    const uint32_t kept = converter->Convert(parent, "/tmp/a.pptx", 1, "png", 96);
    // State 5 is a completion with result 1, where state 2 gives result 0. The job itself stays,
    // as the final count shows.
    Raise(FILEMP_EVENT_CONVERTSTATE, 30, 5);
    ASSERT_TRUE(notify.WaitFor(1));
    EXPECT_EQ(notify.Calls().back(), "complete " + std::to_string(kept) + " 1");

    // The three refusals of the server, then any other failure.
    const std::pair<uint16_t, uint32_t> table[] = {{2, 2}, {3, 3}, {4, 4}, {0, 0}, {9, 0}};
    // One call, the completion above, is already recorded, so the first round waits for the second
    // call.
    size_t calls = 1;
    for (const auto& [state, kind] : table)
    {
        const uint32_t job = converter->Convert(parent, "/tmp/b.docx", 1, "png", 96);
        ASSERT_NE(job, 0u);
        const GUID jobGuid = started.back();
        // The kept job has file 30, so the five rounds raise their failures for files 31 to 35.
        Raise(FILEMP_EVENT_FAILED, nextFileId - 1, state);
        ASSERT_TRUE(notify.WaitFor(++calls));
        EXPECT_EQ(notify.Calls().back(), "event " + std::to_string(job) + " 0 0 kind " + std::to_string(kind));
        // Its file is stopped by the job's GUID.
        EXPECT_TRUE(WaitUntil([&] {
            // The predicate runs on the test thread and takes the lock only while it looks, so the
            // worker can record between two polls. The test for empty must come before back().
            std::lock_guard<std::mutex> guard(stoppedLock);
            return !stopped.empty() && stopped.back() == jobGuid;
        }));
    }
    // Only the first job is left; events for the others are unknown now.
    EXPECT_TRUE(WaitUntil([&] { return impl->JobCount() == 1; }));
    // File 31 belonged to the first failed job, so this event no longer finds one.
    Raise(FILEMP_EVENT_PROGRESS, 31);
    converter->Cancel(999); // no such job: nothing happens
    EXPECT_EQ(impl->JobCount(), 1u);
    // While the recording above still exists: the kept job's file is stopped by its GUID.
    converter->Destroy();
    // Taken after Destroy has returned: the stop action locks the same mutex, so holding it across
    // the call could block forever.
    std::lock_guard<std::mutex> guard(stoppedLock);
    EXPECT_EQ(stopped.back(), started.at(0));
}

TEST_F(RemoteFileConvertTest, UnknownFilesAreLoggedAndCancelAndDestroyStopTheJobsFiles)
{
    const uint32_t first = converter->Convert(parent, "/tmp/a.pptx", 0, "png", 96);
    const uint32_t second = converter->Convert(parent, "/tmp/b.pptx", 0, "png", 96);
    // 0x77 is the 119 of the log lines below. The state 2 raised next sits in the high half of the
    // parameter and must not show up in the logged id.
    Raise(FILEMP_EVENT_PROGRESS, 0x77);
    Raise(FILEMP_EVENT_CONVERTSTATE, 0x77, 2);
    // A report of success for a job not kept on the server ends its upload.
    EXPECT_CALL(files, GetConvertState(30, _)).WillOnce([](uint32_t, FileConvertState* state) {
        std::memset(state, 0, sizeof(*state));
        state->nConvertStatus = FileConvertState::kStatusSuccess;
        return S_OK;
    });
    EXPECT_CALL(files, StopFile(30)).WillOnce(Return(S_OK));
    Raise(FILEMP_EVENT_CONVERTSTATE, 30, 1);
    ASSERT_TRUE(notify.WaitFor(1));
    // The success line is written after the client was told, so WaitFor alone is not enough.
    // Events are handled in the order raised, so the two lines about file 119 are in the log by
    // then.
    EXPECT_TRUE(WaitUntil([&] { return log.Count("CONVERT_STATE_SUCCESS") == 1; }));
    EXPECT_EQ(log.Count("Invalid Event,id = 119,Event = 4101."), 1u);
    EXPECT_EQ(log.Count("Invalid Event,id = 119,Event = 4113."), 1u);
    EXPECT_EQ(notify.Calls().size(), 1u);

    // Pointee compares the GUID itself rather than the address, since the component passes a
    // pointer of its own.
    EXPECT_CALL(files, StopFileByGuid(::testing::Pointee(started.at(0)))).WillOnce(Return(S_OK));
    EXPECT_EQ(converter->Cancel(first), S_OK);
    EXPECT_CALL(files, StopFileByGuid(::testing::Pointee(started.at(1)))).WillOnce(Return(S_OK));
    // TearDown calls Destroy again after this, so a second call must do no harm.
    EXPECT_EQ(converter->Destroy(), S_OK);
    EXPECT_EQ(impl->JobCount(), 0u);
    // The reference taken on the file manager has been given back by Destroy.
    EXPECT_EQ(files.refs.load(), 0);
    (void)second;
}

} // namespace
