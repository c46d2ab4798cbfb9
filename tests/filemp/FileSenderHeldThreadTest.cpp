// No report is lost while the transfer thread is busy: 2,000 packing results and the session
// notices of a login arrive while the thread is held, and the upload still completes.
#include "UploadFixture.h"

#include <dirent.h>

namespace {

// Lets the test hold the transfer thread: it handles nothing while the state lock is taken.
class HoldableSender : public CFileSender
{
public:
    std::mutex& StateLock() { return m_stateLock; }
};

size_t CountFiles(const std::string& folder)
{
    size_t n = 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    while (dirent* e = readdir(dir))
    {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (e->d_type == DT_DIR)
            n += CountFiles(folder + "/" + name);
        else
            ++n;
    }
    closedir(dir);
    return n;
}

class FileSenderHeldThread : public UploadFixture
{
};

TEST_F(FileSenderHeldThread, TwoThousandReportsWhileTheThreadIsHeldAreAllHandled)
{
    constexpr int kFiles = 2000;
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i)
    {
        names.push_back("d" + std::to_string(i % 10) + "/f" + std::to_string(i));
        WriteFile(m_src / names.back(), Pattern(64 + i % 50, static_cast<uint32_t>(i)));
    }
    testbed::file::FileServerBehaviour b = m_server.Behaviour();
    b.holdLogins = true;
    m_server.SetBehaviour(b);

    auto* sender = new HoldableSender;
    m_sender.reset(sender);
    sender->SetTempFolder(m_temp.Path().c_str());
    ASSERT_TRUE(sender->SetContext(m_client, m_allocator));
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = [](uint32_t, void*, uint64_t, uint32_t, void*) { return true; };
    ASSERT_EQ(sender->Start(&m_guid, 1, kUserID, kCheckCode, kAppID, m_server.AddressLink().c_str(), 1,
                            m_src.Path().c_str(), "x", &notify),
              S_OK);
    ASSERT_TRUE(WaitFor([&] { return sender->GetSubFileCount() == kFiles; }));
    {
        std::lock_guard<std::mutex> hold(sender->StateLock());
        // Every packing result, and the login's session events, arrive while the thread waits.
        ASSERT_TRUE(WaitFor([&] { return CountFiles(m_temp.Path()) == kFiles; }, 120));
        b.holdLogins = false;
        m_server.SetBehaviour(b);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(WaitFor([&] {
        const auto upload = m_server.Upload(GuidText());
        size_t complete = 0;
        if (upload)
            for (const auto& [index, sub] : upload->subFiles)
                complete += sub.complete ? 1 : 0;
        return complete == kFiles || sender->GetErrorCode() != 0;
    }, 120));
    EXPECT_EQ(sender->GetErrorCode(), 0u);
    uint32_t total = 0, done = 0;
    ASSERT_EQ(sender->GetProgress(&total, &done), S_OK);
    EXPECT_EQ(done, total);
}

} // namespace
