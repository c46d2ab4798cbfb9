// Uploads through real sessions: the framework, a client session manager and memory allocator
// for the sender, and the testbed's file server with its own session manager on loopback.
// Every event a sender raises is recorded, so tests wait for events instead of sleeping.
#pragma once

#include "FrameworkHome.h"
#include "TempFolder.h"

#include "filemp/FileSender.h"
#include "testbed/file/FileTestServer.h"

#include "confproto/FileMPDefs.h"
#include "framework/IMemoryAllocator.h"
#include "sessionmanager/isessionmanager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class UploadFixture : public ::testing::Test
{
public:
    struct Event
    {
        uint32_t event;
        uint16_t param;
        uint16_t fileID;
    };

protected:
    static constexpr uint16_t kAppID = 4;
    static constexpr uint32_t kUserID = 501;
    static constexpr uint32_t kCheckCode = 0xC0DE;

    void SetUp() override;
    void TearDown() override;

    // Starts an upload of the path; null (with a test failure) when it did not start.
    CFileSender* StartUpload(const std::string& path, uint8_t encrypt = FILE_ENCRYPT_NONE,
                             const char* display = "display", uint32_t checkCode = kCheckCode);
    // Waits until the sender raised FINISHED or FAILED; that event, 0 at the time-out.
    uint32_t WaitDone(int seconds = 60);
    bool WaitEvent(uint32_t event, int seconds = 60);
    bool WaitFor(const std::function<bool()>& done, int seconds = 60);
    std::vector<Event> Events();
    size_t CountEvents(uint32_t event);
    std::string GuidText() const;
    // Every listed file of src (relative names) is stored under its lower-cased name, with the
    // same bytes.
    void ExpectStored(const std::vector<std::string>& names, bool lowerCase);

    FrameworkHome m_home;
    IComponentFactory* m_factory = nullptr;
    ISessionManager* m_client = nullptr;
    IMemoryAllocator* m_allocator = nullptr;
    TempFolder m_src{"filemp-src"};
    TempFolder m_store{"filemp-store"};
    TempFolder m_temp{"filemp-temp"};
    testbed::file::FileTestServer m_server;
    std::unique_ptr<CFileSender> m_sender;
    GUID m_guid{};

    // A mode-5 record whose events are recorded here.
    WBASE_NOTIFY RecordingNotify();
    static bool NotifyProc(uint32_t, void* event, uint64_t lParam, uint32_t, void* user);

private:

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};
