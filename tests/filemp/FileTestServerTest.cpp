// The testbed's file server against a hand-driven client: it refuses forged channel tags and
// names that would leave the upload's folder, and its reader drops malformed messages.
#include "UploadFixture.h"

#include "testbed/file/FileServerWire.h"

#include "filemp/FileMsgProcessor.h"

#include <map>

#include <unistd.h>

namespace {

using namespace testbed::file;

// A client that speaks the protocol by hand on the fixture's session manager.
class RawClient
{
public:
    explicit RawClient(ISessionManager* manager) : m_manager(manager)
    {
        m_notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        // The callback does no work: events stay queued in the session manager until WaitFor
        // fetches them on the test's own thread, so the maps below need no lock.
        m_notify.pfnNotify = [](uint32_t, void*, uint64_t, uint32_t, void*) { return true; };
        m_writer.Init(manager, nullptr, nullptr);
    }
    // 0 stands for both a failed CreateSession and a CREATED event that did not come in time, so
    // callers test one value.
    uint16_t Connect(const std::string& link, uint16_t app)
    {
        const uint16_t s = m_manager->CreateSession(link.c_str(), 0, app, &m_notify);
        return s != 0 && WaitFor(s, [&] { return Has(s, SESSION_EVENT_CREATED); }) ? s : 0;
    }
    // Drains this one session's events into m_events and m_data until done() holds. The check
    // comes before the first drain, so a condition met by earlier events returns at once.
    bool WaitFor(uint16_t session, const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            while (SESSION_EVENT2* e = m_manager->GetSessionEvent(session))
            {
                m_events[session].push_back(e->dwEvent);
                // The bytes are copied out because the event is given back just below.
                if (e->dwEvent == SESSION_EVENT_DATA)
                    m_data[session].emplace_back(e->pData, e->pData + e->dwDataLen);
                m_manager->FreeSessionEvent(session, e);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Codes are never removed from m_events, so an event drained by an earlier wait still counts.
    bool Has(uint16_t session, uint32_t code)
    {
        for (uint32_t c : m_events[session])
            if (c == code)
                return true;
        return false;
    }
    // Waits for the next reply on the session; empty at the time-out.
    std::vector<uint8_t> NextReply(uint16_t session)
    {
        // m_taken counts the replies already handed out. If two replies arrive in one drain, the
        // first call returns entry 0; the next finds 2 > 1 and returns entry 1 without polling.
        const size_t seen = m_taken[session];
        if (!WaitFor(session, [&] { return m_data[session].size() > seen; }))
            return {};
        return m_data[session][m_taken[session]++];
    }
    CFileMsgProcessor& Writer() { return m_writer; }
    void Close(uint16_t session) { m_manager->CloseSession(session); }

private:
    ISessionManager* m_manager;
    WBASE_NOTIFY m_notify{};
    CFileMsgProcessor m_writer;
    std::map<uint16_t, std::vector<uint32_t>> m_events;
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> m_data;
    std::map<uint16_t, size_t> m_taken;
};

// Low byte first: {0x04, 0x14} at 0 gives 0x1404. There is no bounds check here, so callers test
// the message's size first.
uint16_t Get16(const std::vector<uint8_t>& m, size_t at) { return static_cast<uint16_t>(m[at] | (m[at + 1] << 8)); }
uint32_t WireGet32(const std::vector<uint8_t>& m, size_t at)
{
    return Get16(m, at) | (static_cast<uint32_t>(Get16(m, at + 2)) << 16);
}

class FileTestServerTest : public UploadFixture
{
protected:
    // Logs in for one sub-file on a new control session; 0 when that failed.
    uint16_t LogIn(RawClient& client)
    {
        const uint16_t control = client.Connect(m_server.AddressLink(), kAppID);
        if (control == 0 ||
            client.Writer().WriteSendLoginReq(kUserID, kCheckCode, &m_guid, 10, 1, "x", control) != S_OK)
            return 0;
        const auto reply = client.NextReply(control);
        // More than 4 bytes covers both 16-bit reads, and the empty vector from a time-out ends
        // here too.
        return reply.size() > 4 && Get16(reply, 0) == kSendLoginRep && Get16(reply, 2) == 0 ? control : 0;
    }
    FILEMP_SUBFILE Sub(const char* name)
    {
        FILEMP_SUBFILE sub{};
        sub.dwSize = 10;
        std::strcpy(sub.szName, name);
        return sub;
    }
};

TEST_F(FileTestServerTest, AChannelStartWithAForgedTagIsRefused)
{
    RawClient client(m_client);
    const uint16_t control = LogIn(client);
    ASSERT_NE(control, 0);
    ASSERT_EQ(client.Writer().WriteSendReq(Sub("ok.txt"), control), S_OK);
    const auto reply = client.NextReply(control);
    // The result is read at 2, the channel at 6 and the tag at 10, so the last 4-byte read ends
    // exactly at 14.
    ASSERT_EQ(reply.size(), 14u);
    ASSERT_EQ(Get16(reply, 2), 0);
    const uint32_t channel = WireGet32(reply, 6);
    const uint32_t tag = WireGet32(reply, 10);

    const uint16_t forged = client.Connect(m_server.AddressLink(), kAppID);
    ASSERT_NE(forged, 0);
    // Only the tag is wrong, so the channel number cannot be the cause of a refusal. The write
    // itself succeeds; the refusal shows as a CLOSED event.
    ASSERT_EQ(client.Writer().WriteSendStart(channel, 1, tag + 1, forged), S_OK);
    ASSERT_TRUE(client.WaitFor(forged, [&] { return client.Has(forged, SESSION_EVENT_CLOSED); }));
    EXPECT_EQ(m_server.Counters().refusedStarts, 1u);

    // The right tag still opens the channel: the server asks for data from 0.
    const uint16_t good = client.Connect(m_server.AddressLink(), kAppID);
    ASSERT_NE(good, 0);
    ASSERT_EQ(client.Writer().WriteSendStart(channel, 1, tag, good), S_OK);
    const auto seek = client.NextReply(good);
    ASSERT_EQ(seek.size(), 10u);
    EXPECT_EQ(Get16(seek, 0), kFileSeek);
    EXPECT_EQ(WireGet32(seek, 6), 0u);
}

TEST_F(FileTestServerTest, NamesThatWouldLeaveTheUploadFolderAreRefused)
{
    RawClient client(m_client);
    const uint16_t control = LogIn(client);
    ASSERT_NE(control, 0);
    // Two names climb with "..", one is absolute, and the others have an empty part, a "." part,
    // no file name at the end, or a backslash. They share one login, so the good name sent after
    // the loop also shows that refusals leave the session usable.
    for (const char* name : {"../evil", "/abs", "a//b", "a/../../b", "./x", "dir/", "back\\slash"})
    {
        ASSERT_EQ(client.Writer().WriteSendReq(Sub(name), control), S_OK) << name;
        const auto reply = client.NextReply(control);
        ASSERT_EQ(reply.size(), 14u) << name;
        EXPECT_EQ(Get16(reply, 2), kResultBadRequest) << name;
    }
    ASSERT_EQ(client.Writer().WriteSendReq(Sub("fine/name.txt"), control), S_OK);
    const auto reply = client.NextReply(control);
    ASSERT_EQ(reply.size(), 14u);
    EXPECT_EQ(Get16(reply, 2), 0);
}

TEST_F(FileTestServerTest, ALinkPlantedInTheStoreIsNotFollowed)
{
    // Someone else's file, and a link to it where the upload's bytes would be stored.
    const std::vector<uint8_t> theirs = Pattern(4000, 3);
    WriteFile(m_temp / "theirs.bin", theirs);
    // symlink does not create parent folders, so the upload's folder has to exist first.
    FrameCreateDirectory((m_store / GuidText()).c_str());
    ASSERT_EQ(symlink((m_temp / "theirs.bin").c_str(), m_server.StoredPath(GuidText(), "a.bin").c_str()), 0);
    // Same length as the other file but another seed, so bytes written through the link would show
    // in the comparison below.
    WriteFile(m_src / "a.bin", Pattern(4000, 4));
    ASSERT_NE(StartUpload(m_src / "a.bin"), nullptr);
    // WaitDone returns 0 at the time-out, so a stalled upload does not pass for a failed one.
    EXPECT_EQ(WaitDone(), FILEMP_EVENT_FAILED);
    EXPECT_EQ(ReadFile(m_temp / "theirs.bin"), theirs);
    EXPECT_GE(m_server.Counters().refusedStarts, 1u);
}

TEST(FileTestServerStore, AStoreFolderThatIsALinkIsRefused)
{
    FrameworkHome home;
    ASSERT_TRUE(home.Start("filemp-store"));
    TempFolder dir;
    FrameCreateDirectory((dir / "real").c_str());
    ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    FileTestServer server;
    // The link leads to the very folder accepted next, so being a link is the only difference. A
    // refused Start must also leave the same object able to start.
    EXPECT_FALSE(server.Start(home.Factory(), 4, dir / "link"));
    EXPECT_TRUE(server.Start(home.Factory(), 4, dir / "real"));
    server.Stop();
}

struct WireCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    bool accepted;
};

class FileServerWireRead : public ::testing::TestWithParam<WireCase>
{
};

TEST_P(FileServerWireRead, ChecksEveryLengthFirst)
{
    const auto& b = GetParam().bytes;
    // Copying drops spare capacity that building the message may have left, so with the usual
    // libraries a read past the message also leaves the allocation.
    std::vector<uint8_t> exact(b);
    const uint8_t* p = exact.empty() ? nullptr : exact.data();
    const bool read = ReadLoginRequest(p, exact.size()).has_value() || ReadSubFileRequest(p, exact.size()).has_value() ||
                      ReadChannelStart(p, exact.size()).has_value() || ReadSendOK(p, exact.size()).has_value() ||
                      ReadFileChunk(p, exact.size()).has_value();
    EXPECT_EQ(read, GetParam().accepted);
}

// The stated length and the bytes that really follow are separate so that they can disagree. The
// length sits at 34: Login(3, 2) is 38 bytes long, claims 3 name bytes and carries 2.
std::vector<uint8_t> Login(uint16_t l, size_t extra)
{
    std::vector<uint8_t> m = {0x00, 0x14};
    m.resize(34, 0);
    m.push_back(static_cast<uint8_t>(l));
    m.push_back(static_cast<uint8_t>(l >> 8));
    m.resize(m.size() + extra, 'n');
    return m;
}

// An empty name is accepted in a login but not in a sub-file request. DataCountWraps states
// 0xFFFFFFFF bytes after a 14-byte header: added in 32 bits that gives 13, which would seem to fit
// in the 15 bytes present, so the count must be compared without such a sum.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileServerWireRead,
    ::testing::Values(WireCase{"Empty", {}, false}, WireCase{"Login", Login(2, 2), true},
                      WireCase{"LoginNoName", Login(0, 0), true}, WireCase{"LoginLengthPastEnd", Login(3, 2), false},
                      WireCase{"LoginShort", {0x00, 0x14, 0, 0}, false},
                      WireCase{"Request", {0x04, 0x14, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 'a', 0}, true},
                      WireCase{"RequestNoName", {0x04, 0x14, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, false},
                      WireCase{"RequestLengthMismatch", {0x04, 0x14, 0, 0, 1, 0, 0, 0, 0, 0, 9, 0, 'a', 0}, false},
                      WireCase{"Start", {0x20, 0x14, 1, 0, 1, 0, 0, 0, 2, 0, 0, 0}, true},
                      WireCase{"StartLong", {0x20, 0x14, 1, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0}, false},
                      WireCase{"SendOK", {0x23, 0x14, 1, 0, 0, 0}, true},
                      WireCase{"SendOKShort", {0x23, 0x14, 1, 0, 0}, false},
                      WireCase{"Data", {0x25, 0x14, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'd'}, true},
                      WireCase{"DataCountWraps", {0x25, 0x14, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'd'}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
