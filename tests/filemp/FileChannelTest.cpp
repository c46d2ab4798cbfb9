// The channels on their own, driven event by event on a session manager that only records:
// what each step sends, how a refused chunk is kept, and what ends a channel.
#include "FakeBuffers.h"
#include "FileSizeLimit.h"
#include "RecordingSessionManager.h"
#include "TempFolder.h"

#include "filemp/FileRecvChannel.h"
#include "filemp/FileSendChannel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <string>
#include <vector>

namespace {

// Other sessions are written as kSession + 1 or kSession + 3, so an event for them is certain not
// to match the session the channel was opened on.
constexpr uint16_t kSession = 40;
constexpr uint32_t kChannel = 9;

// Reads four bytes at the given index, lowest byte first: A0 86 01 00 gives 100000. Only the top
// byte is cast, because a uint8_t promotes to int and a value of 0x80 or more shifted left by 24
// would run into the sign bit. Nothing checks the length, so at + 3 must lie inside the message.
uint32_t Get32(const std::vector<uint8_t>& m, size_t at)
{
    return m[at] | (m[at + 1] << 8) | (m[at + 2] << 16) | (static_cast<uint32_t>(m[at + 3]) << 24);
}

// GoogleTest builds a fresh fixture for each test, so recorded messages, reports, allocator counts
// and the folder never carry over from one test to the next. Channels are locals of the test
// bodies and are therefore destroyed before the members they point to.
class ChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_processor.Init(&m_manager, nullptr, nullptr));
        m_notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        // The lambda captures nothing, so the fixture reaches it through pUserData. The report
        // code travels as the pointer's own value, not as something it points to: it is cast back
        // through uintptr_t and must never be dereferenced.
        m_notify.pfnNotify = [](uint32_t, void* report, uint64_t channel, uint32_t, void* user) {
            static_cast<ChannelTest*>(user)->m_reports.emplace_back(
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(report)), static_cast<uint32_t>(channel));
            return true;
        };
        m_notify.pUserData = this;
    }
    std::vector<std::vector<uint8_t>>& Sent() { return m_manager.sent[kSession]; }
    // The data of every FileData sent, by offset.
    std::vector<uint8_t> SentData(size_t size)
    {
        // Chunks are placed by the offset each one carries (bytes 6 to 9) rather than in sending
        // order, and a later chunk overwrites an earlier one. The payload starts at byte 14. The
        // size must cover the end of every chunk sent, since the copy does not check it.
        std::vector<uint8_t> out(size, 0);
        for (const auto& m : Sent())
            if (MessageType(m) == FILEMSG_FILE_DATA)
                std::copy(m.begin() + 14, m.end(), out.begin() + Get32(m, 6));
        return out;
    }

    RecordingSessionManager m_manager;
    FakeAllocator m_allocator;
    // Declared after the manager it is initialised with, so it is destroyed before it.
    CFileMsgProcessor m_processor;
    WBASE_NOTIFY m_notify{};
    // Pairs of report code and channel id in order of arrival, so the tests can check how many
    // reports came as well as which.
    std::vector<std::pair<uint32_t, uint32_t>> m_reports;
    TempFolder m_dir{"filemp-channel"};
};

TEST_F(ChannelTest, SendChannelStartsSendsFromTheSeekAndFinishesOnRecvOK)
{
    const auto bytes = Pattern(100000, 1);
    WriteFile(m_dir / "f", bytes);
    CFileSendChannel channel;
    ASSERT_TRUE(channel.SetContext(&m_allocator, &m_manager, &m_processor));
    // The fifth argument must be 1 for a sending channel and 0 for a receiving one. The refused
    // call leaves the channel usable: the next line opens the same object.
    EXPECT_FALSE(channel.Open(kChannel, 0x77, 100000, (m_dir / "f").c_str(), 0, 0, 1, kSession, &m_notify));
    ASSERT_TRUE(channel.Open(kChannel, 0x77, 100000, (m_dir / "f").c_str(), 1, 0, 1, kSession, &m_notify));
    // A foreign session is ignored here with a true result, while a seek from a foreign session
    // below returns false.
    EXPECT_TRUE(channel.OnSessionCreated(kSession + 1)); // another session: nothing happens
    EXPECT_TRUE(Sent().empty());
    ASSERT_TRUE(channel.OnSessionCreated(kSession));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(MessageType(Sent()[0]), FILEMSG_SEND_START);
    // The second argument of Open comes back at byte 8 of SendStart.
    EXPECT_EQ(Get32(Sent()[0], 8), 0x77u);
    EXPECT_FALSE(channel.OnFileSeek(0, kSession + 1));
    // The manager accepts every message here, so this one call pumps the whole file and SendOK
    // before it returns.
    ASSERT_TRUE(channel.OnFileSeek(0, kSession));
    EXPECT_EQ(MessageType(Sent().back()), FILEMSG_SEND_OK);
    EXPECT_EQ(SentData(100000), bytes);
    EXPECT_EQ(channel.GetOffset(), 100000u);
    // Having sent everything is not the end: the finished report waits for the receiver's RecvOK.
    EXPECT_TRUE(m_reports.empty());
    ASSERT_TRUE(channel.OnRecvOK(kSession));
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0], std::make_pair(uint32_t{FILECHANNEL_REPORT_FINISHED}, kChannel));
    EXPECT_EQ(channel.GetState(), FILECHANNEL_STATE_DONE);
    // Keep-alive: the session is left open for the next channel.
    EXPECT_TRUE(m_manager.closed.empty());
}

TEST_F(ChannelTest, ARefusedChunkIsKeptAndASeekDropsIt)
{
    WriteFile(m_dir / "f", Pattern(200000, 2));
    CFileSendChannel channel;
    ASSERT_TRUE(channel.SetContext(&m_allocator, &m_manager, &m_processor));
    ASSERT_TRUE(channel.Open(kChannel, 1, 200000, (m_dir / "f").c_str(), 1, 0, 1, kSession, &m_notify));
    ASSERT_TRUE(channel.OnSessionCreated(kSession));
    // From here the manager refuses each message as pending. The seek still returns true, because
    // a refused chunk is a wait and not a failure.
    m_manager.result = SESSION_E_PENDING;
    ASSERT_TRUE(channel.OnFileSeek(0, kSession));
    EXPECT_EQ(Sent().size(), 1u); // only SendStart went out
    // The server asks from elsewhere before the window opened: the kept chunk goes.
    m_manager.result = S_OK;
    ASSERT_TRUE(channel.OnFileSeek(150000, kSession));
    ASSERT_GE(Sent().size(), 2u);
    // Index 1 is the first message after SendStart. Had the kept chunk gone out first, offset 0
    // would stand here instead of 150000.
    EXPECT_EQ(Get32(Sent()[1], 6), 150000u);
    EXPECT_EQ(MessageType(Sent().back()), FILEMSG_SEND_OK);
}

TEST_F(ChannelTest, AReconnectingSessionPausesThePumpUntilReconnected)
{
    WriteFile(m_dir / "f", Pattern(60000, 3));
    CFileSendChannel channel;
    ASSERT_TRUE(channel.SetContext(&m_allocator, &m_manager, &m_processor));
    ASSERT_TRUE(channel.Open(kChannel, 1, 60000, (m_dir / "f").c_str(), 1, 0, 1, kSession, &m_notify));
    ASSERT_TRUE(channel.OnSessionCreated(kSession));
    channel.OnSessionReconnecting(kSession);
    // The seek is accepted and its position remembered, but nothing is sent while the session is
    // reconnecting.
    ASSERT_TRUE(channel.OnFileSeek(0, kSession));
    EXPECT_EQ(Sent().size(), 1u);
    // No second seek arrives, so the pump must start by itself from the remembered position.
    channel.OnSessionReconnected(kSession);
    EXPECT_EQ(MessageType(Sent().back()), FILEMSG_SEND_OK);
    EXPECT_EQ(SentData(60000), Pattern(60000, 3));
}

struct SendFailureCase
{
    const char* name;
    uint32_t listedSize;   // what the channel is told; the file holds 1000 bytes
    uint32_t seekOffset;
    uint32_t expectedError;
};

class SendChannelFailure : public ChannelTest, public ::testing::WithParamInterface<SendFailureCase>
{
};

TEST_P(SendChannelFailure, EndsWithItsErrorAndOneFailedReport)
{
    WriteFile(m_dir / "f", Pattern(1000, 4));
    CFileSendChannel channel;
    ASSERT_TRUE(channel.SetContext(&m_allocator, &m_manager, &m_processor));
    ASSERT_TRUE(channel.Open(kChannel, 1, GetParam().listedSize, (m_dir / "f").c_str(), 1, 0, 1, kSession, &m_notify));
    ASSERT_TRUE(channel.OnSessionCreated(kSession));
    // The result is left unchecked; the cases are judged by the report, the error code and the
    // state.
    channel.OnFileSeek(GetParam().seekOffset, kSession);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].first, uint32_t{FILECHANNEL_REPORT_FAILED});
    EXPECT_EQ(channel.GetErrorCode(), GetParam().expectedError);
    EXPECT_EQ(channel.GetState(), FILECHANNEL_STATE_FAILED);
}

// In the first case the offset 1001 lies one past the listed 1000, so the request itself is
// refused as a session error. In the second the seek to 0 is valid, but the file runs out after
// 1000 of the 5000 listed bytes and the read fails. The names become part of the test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, SendChannelFailure,
                         ::testing::Values(SendFailureCase{"SeekPastTheSize", 1000, 1001, FILECHANNEL_ERROR_SESSION},
                                           SendFailureCase{"FileShorterThanListed", 5000, 0, FILECHANNEL_ERROR_READ}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three channels fail in turn on one fixture, so the reports and closed sessions checked at the
// end are totals over all of them.
TEST_F(ChannelTest, SendChannelFailures)
{
    // A file that cannot be opened when the session comes up.
    CFileSendChannel missing;
    ASSERT_TRUE(missing.SetContext(&m_allocator, &m_manager, &m_processor));
    // Open accepts a path that does not exist; the file is first opened when the session comes up.
    ASSERT_TRUE(missing.Open(kChannel, 1, 10, (m_dir / "missing").c_str(), 1, 0, 1, kSession, &m_notify));
    EXPECT_FALSE(missing.OnSessionCreated(kSession));
    EXPECT_EQ(missing.GetErrorCode(), FILECHANNEL_ERROR_OPEN);

    // No chunk buffer.
    WriteFile(m_dir / "f", Pattern(10, 4));
    // Makes the very next allocation fail; -1 below switches the failure off again.
    m_allocator.failAfter = 0;
    CFileSendChannel noBuffer;
    ASSERT_TRUE(noBuffer.SetContext(&m_allocator, &m_manager, &m_processor));
    ASSERT_TRUE(noBuffer.Open(kChannel, 1, 10, (m_dir / "f").c_str(), 1, 0, 1, kSession, &m_notify));
    // Succeeds despite the failing allocator, so the missing buffer shows only once a seek asks
    // for data.
    ASSERT_TRUE(noBuffer.OnSessionCreated(kSession));
    noBuffer.OnFileSeek(0, kSession);
    EXPECT_EQ(noBuffer.GetErrorCode(), FILECHANNEL_ERROR_NO_BUFFER);

    // The session closes: the event's session is closed whatever it is.
    m_allocator.failAfter = -1;
    CFileSendChannel closed;
    ASSERT_TRUE(closed.SetContext(&m_allocator, &m_manager, &m_processor));
    ASSERT_TRUE(closed.Open(kChannel, 1, 10, (m_dir / "f").c_str(), 1, 0, 1, kSession, &m_notify));
    closed.OnSessionClosed(kSession + 3);
    // The foreign session was closed at the manager, yet the channel itself did not fail.
    EXPECT_EQ(closed.GetErrorCode(), 0u);
    closed.OnSessionClosed(kSession);
    EXPECT_EQ(closed.GetErrorCode(), FILECHANNEL_ERROR_SESSION);
    // The exact list also proves that the two earlier failures closed no session.
    EXPECT_EQ(m_manager.closed, (std::vector<uint16_t>{kSession + 3, kSession}));
    // One report for each channel; the foreign close added none.
    EXPECT_EQ(m_reports.size(), 3u);
    EXPECT_EQ(m_allocator.live.load(), 0);
}

TEST_F(ChannelTest, ReceiveChannelOfAnEmptySubFileStartsSeeksAndFinishesAtOnce)
{
    CFileRecvChannel channel;
    ASSERT_TRUE(channel.SetContext(&m_allocator, &m_manager, &m_processor));
    ASSERT_TRUE(channel.Open(kChannel, 5, 0, (m_dir / "empty").c_str(), 0, 0, 1, kSession, &m_notify));
    ASSERT_TRUE(channel.OnSessionCreated(kSession));
    // All three messages come from OnSessionCreated alone: with a size of 0 there is no data to
    // wait for, so RecvOK follows the seek directly.
    ASSERT_EQ(Sent().size(), 3u);
    EXPECT_EQ(MessageType(Sent()[0]), FILEMSG_RECV_START);
    EXPECT_EQ(MessageType(Sent()[1]), FILEMSG_FILE_SEEK);
    EXPECT_EQ(Get32(Sent()[1], 6), 0u);
    EXPECT_EQ(MessageType(Sent()[2]), FILEMSG_RECV_OK);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].first, uint32_t{FILECHANNEL_REPORT_FINISHED});
}

TEST_F(ChannelTest, ReceiveChannelAsksAgainForMisplacedDataAndRefusesDataPastTheSize)
{
    const auto bytes = Pattern(300, 6);
    CFileRecvChannel channel;
    ASSERT_TRUE(channel.SetContext(&m_allocator, &m_manager, &m_processor));
    ASSERT_TRUE(channel.Open(kChannel, 5, 300, (m_dir / "r").c_str(), 0, 0, 1, kSession, &m_notify));
    ASSERT_TRUE(channel.OnSessionCreated(kSession));
    ASSERT_TRUE(channel.OnFileData(0, bytes.data(), 100, kSession));
    // Taken after the first 100 bytes, so the checks below count only what the misplaced chunks
    // cause.
    const size_t before = Sent().size();
    // The channel expects offset 100. The chunk at 200 is dropped with a true result, and the seek
    // names the first missing byte, not the end of the gap.
    EXPECT_TRUE(channel.OnFileData(200, bytes.data() + 200, 100, kSession)); // a gap: ask again
    ASSERT_EQ(Sent().size(), before + 1);
    EXPECT_EQ(MessageType(Sent().back()), FILEMSG_FILE_SEEK);
    EXPECT_EQ(Get32(Sent().back(), 6), 100u);
    // 250 + 51 is 301, one byte more than the 300 the channel was opened with.
    EXPECT_FALSE(channel.OnFileData(250, bytes.data(), 51, kSession)); // past the size
    // In 32 bits 0xFFFFFFF0 + 100 wraps to 84, which would pass a plain comparison with 300.
    EXPECT_FALSE(channel.OnFileData(0xFFFFFFF0u, bytes.data(), 100, kSession)); // wraps in 32 bits
    EXPECT_EQ(Sent().size(), before + 1);
    // The refused chunks did not end the channel or move its position: the right data still
    // completes the file.
    ASSERT_TRUE(channel.OnFileData(100, bytes.data() + 100, 200, kSession));
    EXPECT_EQ(MessageType(Sent().back()), FILEMSG_RECV_OK);
    ASSERT_EQ(m_reports.size(), 1u);
    channel.Close();
    EXPECT_EQ(ReadFile(m_dir / "r"), bytes);
}

// A disk that fills under the download (a file-size limit below the sub-file's size): the bytes
// held in the stream's buffer are refused when the last data flushes them. The download is no
// download: no RecvOK goes out, the channel reports the write failure, and the file is gone.
TEST_F(ChannelTest, ReceiveChannelWhoseLastWriteFailsFailsAndRemovesTheFile)
{
    const auto bytes = Pattern(300, 7);
    const std::filesystem::path target = m_dir / "cut";
    CFileRecvChannel channel;
    ASSERT_TRUE(channel.SetContext(&m_allocator, &m_manager, &m_processor));
    ASSERT_TRUE(channel.Open(kChannel, 5, 300, target.c_str(), 0, 0, 1, kSession, &m_notify));
    ASSERT_TRUE(channel.OnSessionCreated(kSession));
    {
        // The limit of 200 lies above the first chunk's end at 100 and below the full 300, so the
        // first call succeeds and the last one fails. The braces end the guard's life before the
        // results are checked.
        kes_test::FileSizeLimit full(200);
        ASSERT_TRUE(full.Ok());
        ASSERT_TRUE(channel.OnFileData(0, bytes.data(), 100, kSession));
        EXPECT_FALSE(channel.OnFileData(100, bytes.data() + 100, 200, kSession));
    }
    for (const auto& sent : Sent())
        EXPECT_NE(MessageType(sent), FILEMSG_RECV_OK);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0], std::make_pair(uint32_t{FILECHANNEL_REPORT_FAILED}, kChannel));
    EXPECT_EQ(channel.GetErrorCode(), uint32_t{FILECHANNEL_ERROR_WRITE});
    channel.Close();
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ChannelTest, ReceiveChannelRefusesPathsItCannotUse)
{
    CFileRecvChannel channel;
    ASSERT_TRUE(channel.SetContext(&m_allocator, &m_manager, &m_processor));
    // A path without any slash is refused.
    EXPECT_FALSE(channel.Open(kChannel, 5, 1, "no-folder", 0, 0, 1, kSession, &m_notify));
    // The path is fine here; the refusal comes from the 1 that marks a sending channel.
    EXPECT_FALSE(channel.Open(kChannel, 5, 1, (m_dir / "x").c_str(), 1, 0, 1, kSession, &m_notify));
    EXPECT_FALSE(channel.Open(kChannel, 5, 1, nullptr, 0, 0, 1, kSession, &m_notify));
    // One slash and 4095 letters make 4096 characters, one more than fits with its terminator into
    // Linux's PATH_MAX of 4096.
    const std::string longPath = "/" + std::string(4095, 'p');
    EXPECT_FALSE(channel.Open(kChannel, 5, 1, longPath.c_str(), 0, 0, 1, kSession, &m_notify));
    EXPECT_FALSE(channel.SetContext(nullptr, &m_manager, &m_processor));
}

// What a receiving channel finds at its target path before it opens it; none of it may be
// truncated, followed or waited on.
struct HostileTarget
{
    const char* name;
    void (*prepare)(const TempFolder& dir); // makes dir/"t"; dir/"victim" is someone else's file
    // Passed as the sixth argument of Open: 0 starts a new file, 1 continues an existing part.
    uint8_t resume;
};

class ReceiveTarget : public ChannelTest, public ::testing::WithParamInterface<HostileTarget>
{
};

TEST_P(ReceiveTarget, IsRefusedAndLeftAsItWas)
{
    const auto mine = Pattern(500, 7);
    WriteFile(m_dir / "victim", mine);
    GetParam().prepare(m_dir);
    CFileRecvChannel channel;
    ASSERT_TRUE(channel.SetContext(&m_allocator, &m_manager, &m_processor));
    // Open succeeds because the target is not examined until the session comes up.
    ASSERT_TRUE(channel.Open(kChannel, 5, 300, (m_dir / "t").c_str(), 0, GetParam().resume, 1, kSession, &m_notify));
    EXPECT_FALSE(channel.OnSessionCreated(kSession));
    EXPECT_EQ(channel.GetErrorCode(), uint32_t{FILECHANNEL_ERROR_OPEN});
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].first, uint32_t{FILECHANNEL_REPORT_FAILED});
    // Not even RecvStart goes out, so the peer never begins a transfer that has nowhere to go.
    EXPECT_TRUE(Sent().empty());
    // Closing comes before the victim is read, so a cleanup that removed or cut the file would be
    // noticed too.
    channel.Close();
    EXPECT_EQ(ReadFile(m_dir / "victim"), mine);
    // lstat looks at the entry itself without following links. Only the dangling link could bring
    // this file into being, but the check holds for every case.
    struct stat st{};
    EXPECT_NE(lstat((m_dir / "nowhere").c_str(), &st), 0) << "a link's target was made";
}

// The plain existing file is tried only with resume 0, since with 1 it would count as a part to
// continue. A fifo can block whoever opens it until the other end appears, so a careless open
// would hang the test. If a prepare step fails, the target is simply free, the channel opens it
// and the test fails visibly.
INSTANTIATE_TEST_SUITE_P(
    Targets, ReceiveTarget,
    ::testing::Values(
        // The same file under a second name: whatever happens to the one happens to the other.
        HostileTarget{"AnExistingFile", [](const TempFolder& d) { link((d / "victim").c_str(), (d / "t").c_str()); },
                      0},
        HostileTarget{"ALinkToAFile", [](const TempFolder& d) { symlink((d / "victim").c_str(), (d / "t").c_str()); },
                      0},
        HostileTarget{"ALinkWhenResuming",
                      [](const TempFolder& d) { symlink((d / "victim").c_str(), (d / "t").c_str()); }, 1},
        HostileTarget{"ADanglingLink",
                      [](const TempFolder& d) { symlink((d / "nowhere").c_str(), (d / "t").c_str()); }, 1},
        HostileTarget{"AFifo", [](const TempFolder& d) { mkfifo((d / "t").c_str(), 0600); }, 1},
        HostileTarget{"AFolder", [](const TempFolder& d) { mkdir((d / "t").c_str(), 0700); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelTest, ReceiveChannelThatResumesContinuesTheExistingPart)
{
    const auto bytes = Pattern(300, 8);
    WriteFile(m_dir / "r", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 120));
    CFileRecvChannel channel;
    ASSERT_TRUE(channel.SetContext(&m_allocator, &m_manager, &m_processor));
    ASSERT_TRUE(channel.Open(kChannel, 5, 300, (m_dir / "r").c_str(), 0, 1, 1, kSession, &m_notify));
    ASSERT_TRUE(channel.OnSessionCreated(kSession));
    // RecvStart and the seek only: 180 bytes are still missing, so RecvOK must wait.
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(MessageType(Sent()[1]), FILEMSG_FILE_SEEK);
    // The offset comes from the 120 bytes already on disk, and data is then accepted from exactly
    // there.
    EXPECT_EQ(Get32(Sent()[1], 6), 120u);
    ASSERT_TRUE(channel.OnFileData(120, bytes.data() + 120, 180, kSession));
    EXPECT_EQ(MessageType(Sent().back()), FILEMSG_RECV_OK);
    channel.Close();
    EXPECT_EQ(ReadFile(m_dir / "r"), bytes);
    // Still true after Close, so it tells that the channel opened the file at some point, not that
    // it is open now.
    EXPECT_TRUE(channel.OpenedFile());
}

} // namespace
