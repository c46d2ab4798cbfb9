/*
 * Brings up the framework, a client session manager and the file server for each test, runs an
 * upload through them and lets the test wait for what it raises. StartUpload registers NotifyProc
 * with the fixture as user data; NotifyProc appends each event to m_events under m_mutex and
 * signals m_cv. The waiting methods go through WaitFor, which re-checks a condition on the test's
 * thread. The sender uses the client, the allocator and the fixture itself, so TearDown destroys
 * it before the others.
 */
#include "UploadFixture.h"

#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_nextGuid{1};
} // namespace

void UploadFixture::SetUp()
{
    // A failed ASSERT leaves SetUp at once, but gtest still calls TearDown, which therefore checks
    // the client and allocator for null.
    ASSERT_TRUE(m_home.Start("filemp"));
    m_factory = m_home.Factory();
    ASSERT_EQ(m_factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager, nullptr,
                                         reinterpret_cast<void**>(&m_client)),
              S_OK);
    ASSERT_EQ(m_client->Start(true), S_OK);
    ASSERT_EQ(m_factory->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_allocator)), S_OK);
    ASSERT_TRUE(m_server.Start(m_factory, kAppID, m_store.Path())) << "the file server did not start";
    testbed::file::FileServerBehaviour behaviour;
    behaviour.userID = kUserID;
    behaviour.checkCode = kCheckCode;
    m_server.SetBehaviour(behaviour);
    // The counter separates uploads within one process; the last byte is the low 8 bits of the
    // process ID, so 4660 (0x1234) gives 0x34.
    m_guid = GUID{g_nextGuid++, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(getpid())}};
}

void UploadFixture::TearDown()
{
    m_sender.reset();
    m_server.Stop();
    if (m_client)
    {
        m_client->Stop();
        m_client->Release();
        m_client = nullptr;
    }
    if (m_allocator)
    {
        m_allocator->Release();
        m_allocator = nullptr;
    }
    // The offset outlives the fixture, so a test that moved the clock must not pass it on to the
    // next.
    WBASELIB::SetClockOffsetForTesting(0);
    m_home.Stop();
}

bool UploadFixture::NotifyProc(uint32_t, void* event, uint64_t lParam, uint32_t, void* user)
{
    auto* self = static_cast<UploadFixture*>(user);
    std::lock_guard<std::mutex> guard(self->m_mutex);
    // The event code travels in the pointer's value, not behind it. lParam packs two halves:
    // 0x00030007 gives param 3 and fileID 7.
    self->m_events.push_back(Event{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event)),
                                   static_cast<uint16_t>(lParam >> 16), static_cast<uint16_t>(lParam & 0xFFFF)});
    self->m_cv.notify_all();
    return true;
}

CFileSender* UploadFixture::StartUpload(const std::string& path, uint8_t encrypt, const char* display,
                                        uint32_t checkCode)
{
    // Replaces any earlier sender but keeps its recorded events, so after a second start in one
    // test WaitDone can return the first upload's result.
    m_sender = std::make_unique<CFileSender>();
    m_sender->SetTempFolder(m_temp.Path().c_str());
    if (!m_sender->SetContext(m_client, m_allocator))
    {
        ADD_FAILURE() << "no context";
        return nullptr;
    }
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = &UploadFixture::NotifyProc;
    notify.nMsgID = 77;
    notify.pUserData = this;
    const std::string link = m_server.AddressLink();
    const HRESULT hr = m_sender->Start(&m_guid, 0x10001, kUserID, checkCode, kAppID, link.c_str(), encrypt,
                                       path.c_str(), display, &notify);
    if (hr != S_OK)
    {
        ADD_FAILURE() << "the upload did not start: " << hr;
        return nullptr;
    }
    return m_sender.get();
}

bool UploadFixture::WaitFor(const std::function<bool()>& done, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // done() runs without m_mutex held because the conditions here lock it themselves, and a
    // std::mutex must not be locked twice by one thread.
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        // A signal sent between the check and this wait is missed; the 10 ms limit bounds that
        // delay and also re-checks conditions that no event announces.
        m_cv.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

bool UploadFixture::WaitEvent(uint32_t event, int seconds)
{
    return WaitFor([&] { return CountEvents(event) > 0; }, seconds);
}

uint32_t UploadFixture::WaitDone(int seconds)
{
    uint32_t done = 0;
    WaitFor(
        [&] {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (const Event& e : m_events)
                if (e.event == FILEMP_EVENT_FINISHED || e.event == FILEMP_EVENT_FAILED)
                {
                    done = e.event;
                    return true;
                }
            return false;
        },
        seconds);
    return done;
}

std::vector<UploadFixture::Event> UploadFixture::Events()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_events;
}

size_t UploadFixture::CountEvents(uint32_t event)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    size_t n = 0;
    for (const Event& e : m_events)
        n += e.event == event ? 1 : 0;
    return n;
}

std::string UploadFixture::GuidText() const
{
    char text[64] = {};
    WBASELIB::GUIDToString(&m_guid, text, sizeof(text));
    return text;
}

void UploadFixture::ExpectStored(const std::vector<std::string>& names, bool lowerCase)
{
    for (const std::string& name : names)
    {
        std::string stored = name;
        // Only the stored name is lowered: "Dir/A.TXT" is compared with "dir/a.txt". std::tolower
        // needs an unsigned char value, as a negative char is undefined.
        if (lowerCase)
            for (char& c : stored)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(ReadFile(m_server.StoredPath(GuidText(), stored)), ReadFile(m_src / name)) << name;
    }
}
