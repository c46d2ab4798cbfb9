// Uploads through real sessions to the testbed's file server, compared byte for byte with what
// the server stored: single files, trees, compressed trees, the request order around a wanted
// sub-file, a server that misbehaves, refusals and lost sources.
#include "FreePort.h"
#include "UploadFixture.h"

#include "wbase/WClock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

using testbed::file::FileServerBehaviour;

// Adds a gate on the login answer to the upload fixture. Tests that must act before the transfer
// begins call HoldLogins(true), start the upload, wait with WaitLoginArrived, act, then call
// HoldLogins(false). RequestOrder afterwards shows which sub-files the server was asked for, and
// in what order.
class FileSenderUpload : public UploadFixture
{
protected:
    // Holds the server's login answer until the test has done what must precede it.
    void HoldLogins(bool hold)
    {
        // The whole behaviour is read, changed in one field and written back, so settings made
        // earlier stay. The progress test relies on this: its silentRequests is still in force
        // after HoldLogins(false).
        FileServerBehaviour b = m_server.Behaviour();
        b.holdLogins = hold;
        m_server.SetBehaviour(b);
    }
    bool WaitLoginArrived()
    {
        // A control session counted by the server stands for the login. The check is only for a
        // count above zero, so a session counted earlier on the same server would satisfy it too.
        return WaitFor([&] { return m_server.Counters().controlSessions > 0; });
    }
    std::vector<uint16_t> RequestOrder()
    {
        // Before the server knows the upload there is nothing to read, so the result is an empty
        // order, and callers can compare or count it without a check of their own.
        const auto upload = m_server.Upload(GuidText());
        return upload ? upload->requestOrder : std::vector<uint16_t>{};
    }
};

TEST_F(FileSenderUpload, AFileIsStoredByteForByte)
{
    // 3 MiB and 17 bytes make 3,145,745: large enough to need many pieces, and not a multiple of
    // any power-of-two block, so the last piece is a short one.
    WriteFile(m_src / "Data.BIN", Pattern(3 * 1024 * 1024 + 17, 1));
    CFileSender* sender = StartUpload(m_src / "Data.BIN", FILE_ENCRYPT_NONE, "data.bin");
    ASSERT_NE(sender, nullptr);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FINISHED) << "error " << sender->GetErrorCode();
    ExpectStored({"Data.BIN"}, false);

    const auto upload = m_server.Upload(GuidText());
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->count, 1);
    EXPECT_EQ(upload->totalSize, 3u * 1024 * 1024 + 17);
    // The upload was started with the name "data.bin", yet the server is told the spelling the
    // file has on disk. The tree test below expects the given name "sub/file.txt" unchanged.
    EXPECT_EQ(upload->displayName, "Data.BIN");
    EXPECT_EQ(upload->userID, kUserID);
    EXPECT_TRUE(upload->subFiles.at(0).complete);
    char url[128] = {};
    ASSERT_TRUE(sender->GetFileUrl(url, sizeof(url)));
    EXPECT_EQ(std::string(url), "kfs://" + GuidText());
    uint32_t total = 0, done = 0;
    ASSERT_EQ(sender->GetProgress(&total, &done), S_OK);
    EXPECT_EQ(done, total);
    FILEMP_SUBFILE_INFO info{};
    ASSERT_EQ(sender->GetSubFileInfo(0, &info), S_OK);
    EXPECT_EQ(info.dwTransferred, info.dwSize);
    EXPECT_EQ(info.bMainName, 1);
    // Index 1 is one past the only sub-file and must be refused, not answered with stale data.
    EXPECT_EQ(sender->GetSubFileInfo(1, &info), E_INVALIDARG);

    // Events carry the file id's low word: 0x10001 shows as 1.
    const auto events = Events();
    ASSERT_FALSE(events.empty());
    // The address is the first thing reported, ahead of any sub-file or finish event.
    EXPECT_EQ(events.front().event, FILEMP_EVENT_FILEURL);
    for (const auto& e : events)
        EXPECT_EQ(e.fileID, 1);
    EXPECT_EQ(CountEvents(FILEMP_EVENT_SUBFILE_FINISHED), 1u);
}

// One run of the tree test. The name becomes part of the test's name, so it must be unique and
// made of letters and digits; any encrypt value other than 0 is expected to give compressed
// sub-files.
struct TreeCase
{
    const char* name;
    uint8_t encrypt;
};

class FileSenderTree : public FileSenderUpload, public ::testing::WithParamInterface<TreeCase>
{
};

TEST_P(FileSenderTree, ATreeIsStoredUnderLowerCaseNamesAndEmptyFilesAreNeverRequested)
{
    const std::vector<std::string> files = {"Top.TXT", "Sub/File.TXT", "Sub/Deeper/Mixed.Bin", "Other/x"};
    WriteFile(m_src / "Top.TXT", Pattern(10000, 2));
    WriteFile(m_src / "Sub/File.TXT", Pattern(200000, 3));
    WriteFile(m_src / "Sub/Deeper/Mixed.Bin", Pattern(70000, 4));
    WriteFile(m_src / "Other/x", Pattern(1, 5));
    WriteFile(m_src / "Empty0", {});
    WriteFile(m_src / "Sub/Deeper/EMPTY", {});
    CFileSender* sender = StartUpload(m_src.Path(), GetParam().encrypt, "sub/file.txt");
    ASSERT_NE(sender, nullptr);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FINISHED) << "error " << sender->GetErrorCode();

    const auto upload = m_server.Upload(GuidText());
    ASSERT_TRUE(upload);
    // Empty files are still part of the list: four files with content and two without give a count
    // of 6, while only the four with content are requested.
    EXPECT_EQ(upload->count, 6);
    EXPECT_EQ(sender->GetSubFileCount(), 6u);
    EXPECT_EQ(upload->displayName, "sub/file.txt");
    EXPECT_EQ(upload->requestOrder.size(), 4u);
    // A folder's own files come before those of its sub-folders.
    size_t top = 6, deeper = 0;
    for (uint32_t i = 0; i < 6; ++i)
    {
        FILEMP_SUBFILE_INFO info{};
        ASSERT_EQ(sender->GetSubFileInfo(i, &info), S_OK);
        const std::wstring path = info.szFullPath;
        if (path.find(L"/Top.TXT") != std::wstring::npos)
            top = i;
        if (path.find(L"/Deeper/") != std::wstring::npos)
            deeper = std::max<size_t>(deeper, i);
    }
    // top starts at 6, one past the last index, so the check also fails if Top.TXT is never found:
    // deeper can be 5 at most. deeper holds the highest index seen below the Deeper folder.
    EXPECT_LT(top, deeper);
    for (const auto& [index, sub] : upload->subFiles)
    {
        EXPECT_TRUE(sub.complete) << sub.name;
        EXPECT_EQ(sub.compressed, GetParam().encrypt != 0) << sub.name;
        // The name is compared with a lower-case copy of itself, which holds only if it has no
        // upper-case letter left.
        EXPECT_EQ(sub.name, [&] {
            std::string lower = sub.name;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            return lower;
        }());
    }
    if (GetParam().encrypt == FILE_ENCRYPT_NONE)
    {
        ExpectStored(files, true);
        return;
    }
    // Compressed files cannot be compared with their sources directly, so the system's gzip
    // unpacks them. They are looked up by lower-case name, but compared with the source under its
    // original spelling.
    for (const std::string& name : files)
    {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        const std::string stored = m_server.StoredPath(GuidText(), lower);
        // The integrity test runs by itself because a pipeline returns the status of its last
        // command: in the next line an error from gzip would be hidden behind the result of cmp.
        EXPECT_EQ(Shell("gzip -t '" + stored + "'"), 0) << name;
        EXPECT_EQ(Shell("gzip -dc '" + stored + "' | cmp -s - '" + (m_src / name) + "'"), 0) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, FileSenderTree,
                         ::testing::Values(TreeCase{"Plain", FILE_ENCRYPT_NONE}, TreeCase{"Compressed", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileSenderUpload, RequestsGoAroundTheWantedSubFileAndPauseAtTheEndOfALimitedRange)
{
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i)
    {
        names.push_back("f" + std::to_string(i));
        // Each file has its own size and pattern, 5000 to 5009 bytes, so content stored under the
        // wrong name would show up in the comparison.
        WriteFile(m_src / names.back(), Pattern(5000 + i, 10 + i));
    }
    HoldLogins(true);
    CFileSender* sender = StartUpload(m_src.Path());
    ASSERT_NE(sender, nullptr);
    ASSERT_TRUE(WaitLoginArrived());
    // Before the login answer: the request is handled before anything that answer leads to.
    ASSERT_EQ(sender->TransferSubFile(5, 2, 1), S_OK);
    // Until this point the server has answered no login, so no sub-file can have been requested
    // ahead of the wanted one.
    HoldLogins(false);
    ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_SUBFILE_FINISHED) == 5; }));
    // The order spreads outwards from the wanted index, upper neighbour first: 5, then 5+1, 5-1,
    // 5+2 and 5-2. With a reach of 2 and the last argument 1, sub-files 0 to 2 and 8 to 9 stay
    // untouched.
    EXPECT_EQ(RequestOrder(), (std::vector<uint16_t>{5, 6, 4, 7, 3}));
    // Nothing more is asked for until the next request, and nothing is reported finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(RequestOrder().size(), 5u);
    EXPECT_EQ(CountEvents(FILEMP_EVENT_FINISHED), 0u);

    // With 0 as the last argument the reach no longer limits the transfer: around index 0 it would
    // cover only 0 to 2, yet 8 and 9 must arrive as well for the upload to finish.
    ASSERT_EQ(sender->TransferSubFile(0, 2, 0), S_OK);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FINISHED);
    // Five requests from the first range and five for the rest make 10, so no sub-file was asked
    // for twice.
    EXPECT_EQ(RequestOrder().size(), 10u);
    ExpectStored(names, true);
}

struct MisbehaviourCase
{
    const char* name;
    void (*apply)(FileServerBehaviour&);
    // Reads the counter that proves the misbehaviour took place. It is null for the cases that
    // check no counter.
    uint32_t (*counted)(const testbed::file::FileServerCounters&);
};

class FileSenderMisbehavingServer : public FileSenderUpload, public ::testing::WithParamInterface<MisbehaviourCase>
{
};

TEST_P(FileSenderMisbehavingServer, TheUploadStillCompletes)
{
    const std::vector<std::string> names = {"big1", "big2", "small"};
    WriteFile(m_src / "big1", Pattern(4 * 1024 * 1024, 21));
    WriteFile(m_src / "big2", Pattern(3 * 1024 * 1024 + 5, 22));
    WriteFile(m_src / "small", Pattern(999, 23));
    FileServerBehaviour b = m_server.Behaviour();
    GetParam().apply(b);
    // The behaviour is set before the upload starts, so that it already applies to the first login
    // and the first channel.
    m_server.SetBehaviour(b);
    CFileSender* sender = StartUpload(m_src.Path());
    ASSERT_NE(sender, nullptr);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FINISHED) << "error " << sender->GetErrorCode();
    ExpectStored(names, true);
    // Without this check a case could pass because the server never misbehaved. A count of exactly
    // 1 also shows that a "once" setting did not strike again on the retry.
    if (GetParam().counted)
    {
        EXPECT_EQ(GetParam().counted(m_server.Counters()), 1u);
    }
}

// The offsets are chosen to fall inside the large files: 300000 and 1000003 lie within big1
// (4,194,304 bytes) and big2 (3,145,733 bytes), but beyond small (999 bytes).
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSenderMisbehavingServer,
    ::testing::Values(
        MisbehaviourCase{"PausedReader", [](FileServerBehaviour& b) { b.pauseReadingMsOnce = 400; },
                         [](const testbed::file::FileServerCounters& c) { return c.pauses; }},
        MisbehaviourCase{"CutChannel", [](FileServerBehaviour& b) { b.cutAfterBytesOnce = 300000; },
                         [](const testbed::file::FileServerCounters& c) { return c.cuts; }},
        MisbehaviourCase{"SeekFromTheMiddle", [](FileServerBehaviour& b) { b.seekFromOnce = 1000003; }, nullptr},
        MisbehaviourCase{"SeekPastTheSize", [](FileServerBehaviour& b) { b.seekPastSizeTimes = 1; }, nullptr},
        MisbehaviourCase{"MalformedReplies", [](FileServerBehaviour& b) { b.malformedReplies = true; }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileSenderUpload, AChannelCutAfterEverythingWasSentIsAskedForAgain)
{
    // The whole file fits the session's send window: the client has sent every byte when the
    // server drops the channel a third of the way in, so the rest never arrived.
    WriteFile(m_src / "w.bin", Pattern(300000, 8));
    FileServerBehaviour b = m_server.Behaviour();
    b.cutAfterBytesOnce = 100000;
    m_server.SetBehaviour(b);
    CFileSender* sender = StartUpload(m_src / "w.bin");
    ASSERT_NE(sender, nullptr);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FINISHED) << "error " << sender->GetErrorCode();
    EXPECT_EQ(m_server.Counters().cuts, 1u);
    // One request opened the channel that was cut and a second fetched the file again. A single
    // request would mean that the sender took its own sent bytes as proof of delivery.
    EXPECT_EQ(RequestOrder().size(), 2u);
    ExpectStored({"w.bin"}, false);
    EXPECT_TRUE(m_server.Upload(GuidText())->subFiles.at(0).complete);
}

TEST_F(FileSenderUpload, ParkedChannelSessionsAreReused)
{
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i)
    {
        names.push_back("p" + std::to_string(i));
        WriteFile(m_src / names.back(), Pattern(20000, 40 + i));
    }
    ASSERT_NE(StartUpload(m_src.Path()), nullptr);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FINISHED);
    ExpectStored(names, true);
    const auto counters = m_server.Counters();
    EXPECT_GE(counters.reusedSessionStarts, 1u);
    EXPECT_LT(counters.channelSessions, 8u);
    // Each of the eight sub-files starts either on a new channel session or on a parked one, so
    // the two counts add up to 8, for example 3 new and 5 reused. A start counted twice or missed
    // would break the sum.
    EXPECT_EQ(counters.reusedSessionStarts + counters.channelSessions, 8u);
}

TEST_F(FileSenderUpload, ALinkPointingUpTheTreeIsNotWalkedTwice)
{
    WriteFile(m_src / "a.txt", Pattern(100, 1));
    WriteFile(m_src / "sub/b.txt", Pattern(200, 2));
    // This link leads back to the root of the tree, so following it would list the same files
    // again under sub/up, then sub/up/sub/up, and so on.
    ASSERT_EQ(symlink(m_src.Path().c_str(), (m_src / "sub/up").c_str()), 0);
    ASSERT_EQ(symlink((m_src / "a.txt").c_str(), (m_src / "sub/alias.txt").c_str()), 0);
    CFileSender* sender = StartUpload(m_src.Path());
    ASSERT_NE(sender, nullptr);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FINISHED);
    // Links to files are followed; the link to a folder already walked is not.
    EXPECT_EQ(sender->GetSubFileCount(), 3u);
    // The alias is a sub-file of its own, stored under the link's name, even though a.txt supplies
    // its content.
    ExpectStored({"a.txt", "sub/b.txt", "sub/alias.txt"}, true);
}

TEST_F(FileSenderUpload, AFileRemovedAfterListingFailsTheTransferOnce)
{
    WriteFile(m_src / "gone.bin", Pattern(50000, 7));
    HoldLogins(true);
    CFileSender* sender = StartUpload(m_src / "gone.bin");
    ASSERT_NE(sender, nullptr);
    // The login goes out only after the source has been listed, as the test of a failing list
    // shows by expecting no control session. Removing the file now therefore hits the moment
    // between listing and reading.
    ASSERT_TRUE(WaitLoginArrived());
    ASSERT_EQ(unlink((m_src / "gone.bin").c_str()), 0);
    HoldLogins(false);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FAILED);
    EXPECT_EQ(sender->GetErrorCode(), FILEMP_ERROR_NO_SOURCE);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A lost source is not retried: one request is made and then the transfer fails, unlike a
    // fruitless channel, which is tried again up to the limit. The pause above gives a second
    // request or report time to appear.
    EXPECT_EQ(RequestOrder().size(), 1u);
    EXPECT_EQ(CountEvents(FILEMP_EVENT_FAILED), 1u);
}

struct RefusalCase
{
    uint16_t result;
    uint32_t error;
};

class FileSenderRefusal : public FileSenderUpload, public ::testing::WithParamInterface<RefusalCase>
{
};

// The same result is given once in answer to the login and once in answer to the sub-file request,
// with 0 at the other step, and must lead to the same error code both times.
TEST_P(FileSenderRefusal, ALoginOrRequestRefusedGivesItsErrorCode)
{
    WriteFile(m_src / "r.bin", Pattern(1000, 3));
    for (const bool atLogin : {true, false})
    {
        FileServerBehaviour b = m_server.Behaviour();
        b.loginResult = atLogin ? GetParam().result : 0;
        b.requestResult = atLogin ? 0 : GetParam().result;
        m_server.SetBehaviour(b);
        // The sender from the first round has to go before the next one starts, so that the error
        // code polled below belongs to the new upload alone.
        m_sender.reset();
        CFileSender* sender = StartUpload(m_src / "r.bin");
        ASSERT_NE(sender, nullptr);
        ASSERT_TRUE(WaitFor([&] { return sender->GetErrorCode() != 0; })) << atLogin;
        EXPECT_EQ(sender->GetErrorCode(), GetParam().error) << "result " << GetParam().result << " login " << atLogin;
    }
}

// Several results share one error: 4100, 4104, 8194 and 8197 all become 12, while 1 and 8199 both
// end as 1.
INSTANTIATE_TEST_SUITE_P(ServerResults, FileSenderRefusal,
                         ::testing::Values(RefusalCase{8198, 7}, RefusalCase{4103, 8}, RefusalCase{4099, 9},
                                           RefusalCase{4102, 10}, RefusalCase{4101, 11}, RefusalCase{4100, 12},
                                           RefusalCase{4104, 12}, RefusalCase{8194, 12}, RefusalCase{8197, 12},
                                           RefusalCase{8193, 13}, RefusalCase{1, 1}, RefusalCase{8199, 1}));

TEST_F(FileSenderUpload, AWrongCheckCodeIsRefusedByTheServer)
{
    WriteFile(m_src / "c.bin", Pattern(10, 3));
    CFileSender* sender = StartUpload(m_src / "c.bin", FILE_ENCRYPT_NONE, "c.bin", kCheckCode + 1);
    ASSERT_NE(sender, nullptr);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FAILED);
    EXPECT_EQ(sender->GetErrorCode(), FILEMP_ERROR_RESULT_4101);
    // The refusal comes at the login, so the server must not have recorded any upload under this
    // id.
    EXPECT_FALSE(m_server.Upload(GuidText()));
}

TEST_F(FileSenderUpload, ByeBeforeTheEndFailsWithSessionClosed)
{
    WriteFile(m_src / "b.bin", Pattern(100000, 3));
    FileServerBehaviour b = m_server.Behaviour();
    // The source is a single file, so the bye follows the only request, while that file is still
    // outstanding.
    b.byeAfterRequests = 1;
    m_server.SetBehaviour(b);
    CFileSender* sender = StartUpload(m_src / "b.bin");
    ASSERT_NE(sender, nullptr);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FAILED);
    EXPECT_EQ(sender->GetErrorCode(), FILEMP_ERROR_SESSION_CLOSED);
}

// seekPastSizeTimes is set to fruitlessChannels, so that many channels bring nothing before one
// behaves normally.
struct RetryCase
{
    uint32_t fruitlessChannels;
    uint32_t expectedEvent;
};

class FileSenderRetry : public FileSenderUpload, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(FileSenderRetry, FruitlessChannelsAreRetriedUpToTheLimit)
{
    WriteFile(m_src / "t.bin", Pattern(70000, 3));
    FileServerBehaviour b = m_server.Behaviour();
    b.seekPastSizeTimes = GetParam().fruitlessChannels;
    m_server.SetBehaviour(b);
    CFileSender* sender = StartUpload(m_src / "t.bin");
    ASSERT_NE(sender, nullptr);
    ASSERT_EQ(WaitDone(), GetParam().expectedEvent);
    if (GetParam().expectedEvent == FILEMP_EVENT_FAILED)
    {
        // A seek past the size is the channel's session error.
        EXPECT_EQ(sender->GetErrorCode(), FILEMP_ERROR_SESSION_CLOSED);
        // The first request counts towards the limit as well, so the number of requests equals the
        // limit and does not exceed it by one.
        EXPECT_EQ(RequestOrder().size(), CFileSender::kDefaultRetryLimit);
    }
    else
    {
        ExpectStored({"t.bin"}, false);
    }
}

// The two values sit on either side of the limit: after 4 fruitless channels the fifth still
// delivers the file, while 5 use up every attempt.
INSTANTIATE_TEST_SUITE_P(Limit, FileSenderRetry,
                         ::testing::Values(RetryCase{4, FILEMP_EVENT_FINISHED}, RetryCase{5, FILEMP_EVENT_FAILED}));

TEST_F(FileSenderUpload, ProgressTicksOncePerSecondOnTheClockOnlyOnceTheFileHasItsAddress)
{
    WriteFile(m_src / "p.bin", Pattern(1000, 3));
    // Unanswered sub-file requests keep the transfer under way for as long as the clock is stepped.
    FileServerBehaviour b = m_server.Behaviour();
    b.silentRequests = true;
    b.holdLogins = true;
    m_server.SetBehaviour(b);
    ASSERT_NE(StartUpload(m_src / "p.bin"), nullptr);
    ASSERT_TRUE(WaitLoginArrived());
    // A late login reply: a tick comes due while the file has no address yet, and stays silent.
    WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + 1500);
    // The clock has passed a tick's due time, so a progress event here would mean that ticks do
    // not wait for the address.
    EXPECT_FALSE(WaitFor([&] { return CountEvents(FILEMP_EVENT_PROGRESS) > 0; }, 1));
    HoldLogins(false);
    ASSERT_TRUE(WaitEvent(FILEMP_EVENT_FILEURL));
    // The count is taken just before each step of the clock, and the test waits for it to grow.
    // The exact number is left open, because real time passing can bring a tick of its own.
    const size_t before = CountEvents(FILEMP_EVENT_PROGRESS);
    WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + 1500);
    ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_PROGRESS) > before; }, 10));
    const size_t ticked = CountEvents(FILEMP_EVENT_PROGRESS);
    // A second step shows that the tick is set up again after it fires, rather than coming only
    // once.
    WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + 1500);
    ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_PROGRESS) > ticked; }, 10));
    const auto events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().event, FILEMP_EVENT_FILEURL);
}

TEST_F(FileSenderUpload, SourcesOutsideTheFormatOrMissingFailTheList)
{
    // 4 GiB in one sub-file (a sparse file: nothing is written).
    const int fd = open((m_src / "huge").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 1 << 32 is 4,294,967,296, one more than a 32-bit size can hold. The cast comes first because
    // shifting a 32-bit int by 32 is undefined.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(1) << 32), 0);
    close(fd);
    CFileSender* sender = StartUpload(m_src / "huge");
    ASSERT_NE(sender, nullptr);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FAILED);
    EXPECT_EQ(sender->GetErrorCode(), FILEMP_ERROR_INTERNAL);
    // The size is rejected while the list is being made, before any session to the server is
    // opened.
    EXPECT_EQ(m_server.Counters().controlSessions, 0u);
}

TEST_F(FileSenderUpload, AnEmptyOrMissingSourceFailsWithNoSource)
{
    // Two ways of having nothing to send: a path that does not exist, and the source folder
    // itself, which exists but has no files in it.
    for (const std::string& path : {m_src / "nothing-here", m_src.Path()})
    {
        m_sender.reset();
        CFileSender* sender = StartUpload(path);
        ASSERT_NE(sender, nullptr);
        ASSERT_TRUE(WaitFor([&] { return sender->GetErrorCode() != 0; })) << path;
        EXPECT_EQ(sender->GetErrorCode(), FILEMP_ERROR_NO_SOURCE) << path;
    }
}

TEST_F(FileSenderUpload, ARelativeFileNameWithoutAFolderIsRefused)
{
    // The file is written to the working directory, so the process id keeps test runs side by side
    // from sharing a name. It really exists, which leaves the missing folder part as the reason
    // for the refusal.
    const std::string name = "filemp-relative-" + std::to_string(getpid()) + ".txt";
    WriteFile(name, Pattern(5, 1));
    CFileSender sender;
    ASSERT_TRUE(sender.SetContext(m_client, m_allocator));
    WBASE_NOTIFY notify{};
    EXPECT_EQ(sender.Start(&m_guid, 1, 1, 1, kAppID, m_server.AddressLink().c_str(), 0, name.c_str(), "x", &notify),
              E_INVALIDARG);
    unlink(name.c_str());
    EXPECT_EQ(sender.TransferSubFile(0, 2, 0), S_OK); // before any thread: nothing happens
}

} // namespace

namespace {

struct SessionFailureCase
{
    const char* name;
    bool closedPort; // else a session manager that cannot make sessions (never started)
    uint32_t error;
};

// Built on UploadFixture directly, because these uploads never reach the test server and need none
// of the login helpers.
class FileSenderSessionFailure : public UploadFixture, public ::testing::WithParamInterface<SessionFailureCase>
{
};

TEST_P(FileSenderSessionFailure, FailsWithItsErrorCode)
{
    WriteFile(m_src / "s.bin", Pattern(10, 1));
    const std::string link = "TCP:127.0.0.1:" + std::to_string(FreeLoopbackPort(SOCK_STREAM)) + ";";
    ISessionManager* stopped = nullptr;
    // This manager is created but never started, so it cannot make sessions. It is created in both
    // cases, though only one hands it to the sender, and so it is released in both.
    ASSERT_EQ(m_factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager, nullptr,
                                         reinterpret_cast<void**>(&stopped)),
              S_OK);
    CFileSender sender;
    ASSERT_TRUE(sender.SetContext(GetParam().closedPort ? m_client : stopped, m_allocator));
    // No callback is set, so the test learns of the failure by polling the error code.
    WBASE_NOTIFY notify{};
    ASSERT_EQ(sender.Start(&m_guid, 1, kUserID, kCheckCode, kAppID, link.c_str(), 0, (m_src / "s.bin").c_str(), "s",
                           &notify),
              S_OK);
    ASSERT_TRUE(WaitFor([&] { return sender.GetErrorCode() != 0; }, 120));
    EXPECT_EQ(sender.GetErrorCode(), GetParam().error);
    // Stop comes before Release because in one of the cases the sender is working with this very
    // manager.
    sender.Stop();
    stopped->Release();
}

// The two failures must stay distinct: a manager that yields no session is an internal error,
// while a session that finds nobody listening is a failed session creation.
INSTANTIATE_TEST_SUITE_P(Cases, FileSenderSessionFailure,
                         ::testing::Values(SessionFailureCase{"NoSessionFromTheManager", false, FILEMP_ERROR_INTERNAL},
                                           SessionFailureCase{"NothingListening", true, FILEMP_ERROR_SESSION_CREATE}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
