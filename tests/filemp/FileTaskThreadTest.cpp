// The packing worker: the order it runs tasks in, its reports, and gzip files that the system's
// own gzip accepts and that unpack to their input.
#include "TempFolder.h"

#include "filemp/FileTaskThread.h"
#include "filemp/FileUnpackLimit.h"

#include "framework/ConfigCenter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// Existing cases unpack well-formed files whose size is not the point.
constexpr uint64_t kNoBound = UINT64_MAX;

bool EntryExists(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// A task thread whose tasks only note their index, and wait at the first one until released,
// so that tasks can be queued behind it.
class OrderThread : public CFileTaskThread
{
public:
    ~OrderThread() override
    {
        Release();
        StopTasks();
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }
    bool WaitStarted()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return !m_ran.empty(); });
    }
    std::vector<int32_t> Ran()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_ran;
    }

protected:
    bool ExcuteTask(const FILEMP_TASK& task) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ran.push_back(task.nIndex);
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_released; });
        return task.nIndex % 2 == 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<int32_t> m_ran;
    bool m_released = false;
};

class RecordingSink : public IFileTaskReportSink
{
public:
    void OnTaskReport(uint32_t id, bool failed, int32_t index) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        reports.push_back({id, failed, index});
        cv.notify_all();
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return reports.size() >= count; });
    }
    struct Report
    {
        uint32_t id;
        bool failed;
        int32_t index;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Report> reports;
};

TEST(FileTaskThread, RunsHigherPrioritiesFirstAndEqualOnesInArrivalOrder)
{
    RecordingSink sink;
    OrderThread thread;
    thread.AddTask(0, "in0", "out0", 0);
    ASSERT_TRUE(thread.StartTasks(&sink));
    ASSERT_TRUE(thread.WaitStarted()); // task 0 holds the thread while the others queue up
    thread.AddTask(1, "a", "b", -1);
    thread.AddTask(2, "a", "b", 100);
    thread.AddTask(3, "a", "b", 99);
    thread.AddTask(4, "a", "b", -1);
    EXPECT_FALSE(thread.SetTaskPriority(42, 7));
    EXPECT_EQ(thread.GetTaskCount(), 5u);
    thread.Release();
    ASSERT_TRUE(sink.WaitFor(5));
    EXPECT_EQ(thread.Ran(), (std::vector<int32_t>{0, 2, 3, 1, 4}));
    std::lock_guard<std::mutex> guard(sink.mutex);
    for (const auto& r : sink.reports)
    {
        EXPECT_EQ(r.id, CFileTaskThread::kReportID);
        EXPECT_EQ(r.failed, r.index % 2 != 0) << r.index;
    }
    EXPECT_EQ(thread.GetTaskCount(), 0u);
}

TEST(FileTaskThread, ReprioritisingMovesATaskAndAddingTheSameIndexReplacesIt)
{
    RecordingSink sink;
    OrderThread thread;
    thread.AddTask(0, "a", "b", 0);
    ASSERT_TRUE(thread.StartTasks(&sink));
    ASSERT_TRUE(thread.WaitStarted());
    thread.AddTask(1, "a", "b", -1);
    thread.AddTask(2, "a", "b", -1);
    thread.AddTask(3, "a", "b", -1);
    EXPECT_TRUE(thread.SetTaskPriority(3, 100));
    thread.AddTask(1, "c", "d", -1); // replaces task 1, now behind task 2
    EXPECT_EQ(thread.GetTaskCount(), 4u);
    thread.Release();
    ASSERT_TRUE(sink.WaitFor(4));
    EXPECT_EQ(thread.Ran(), (std::vector<int32_t>{0, 3, 2, 1}));
}

TEST(FilePacking, PackedFilesPassGzipAndUnpackToTheirInput)
{
    TempFolder dir;
    const std::atomic<bool> running{false};
    for (const size_t size : {size_t{1}, size_t{32767}, size_t{32768}, size_t{100000}})
    {
        const auto input = Pattern(size, static_cast<uint32_t>(size));
        WriteFile(dir / "in", input);
        ASSERT_TRUE(CFileEncryptThread::EncryptFile((dir / "in").c_str(), (dir / "in.gz").c_str(), running)) << size;
        EXPECT_EQ(Shell("gzip -t " + (dir / "in.gz")), 0) << size;
        EXPECT_EQ(Shell("gzip -dc " + (dir / "in.gz") + " | cmp -s - " + (dir / "in")), 0) << size;

        // Our own unpacking, as a receiver does it: the packed bytes lie at the target path.
        WriteFile(dir / "target", ReadFile(dir / "in.gz"));
        ASSERT_TRUE(CFileDecryptThread::DecryptFileEx((dir / "staging").c_str(), (dir / "target").c_str(), kNoBound)) << size;
        EXPECT_EQ(ReadFile(dir / "target"), input) << size;
    }
}

TEST(FilePacking, FilesPackedByGzipLevelOneUnpackToTheirInput)
{
    TempFolder dir;
    const auto input = Pattern(300000, 9);
    WriteFile(dir / "plain", input);
    ASSERT_EQ(Shell("gzip -1 -c " + (dir / "plain") + " > " + (dir / "target")), 0);
    ASSERT_TRUE(CFileDecryptThread::DecryptFileEx((dir / "staging").c_str(), (dir / "target").c_str(), kNoBound));
    EXPECT_EQ(ReadFile(dir / "target"), input);
}

TEST(FilePacking, EmptyMissingAndBrokenInputsFail)
{
    TempFolder dir;
    const std::atomic<bool> running{false};
    WriteFile(dir / "empty", {});
    EXPECT_FALSE(CFileEncryptThread::EncryptFile((dir / "empty").c_str(), (dir / "e.gz").c_str(), running));
    EXPECT_FALSE(CFileEncryptThread::EncryptFile((dir / "missing").c_str(), (dir / "m.gz").c_str(), running));
    EXPECT_FALSE(CFileEncryptThread::EncryptFile(nullptr, (dir / "m.gz").c_str(), running));
    EXPECT_FALSE(CFileEncryptThread::EncryptFile((dir / "empty").c_str(), (dir / "no/such/dir/x.gz").c_str(), running));

    ASSERT_EQ(Shell("gzip -1 -c " + (dir / "empty") + " > " + (dir / "empty.gz")), 0);
    EXPECT_FALSE(CFileDecryptThread::DecryptFileEx((dir / "s1").c_str(), (dir / "empty.gz").c_str(), kNoBound));
    // A gzip stream cut short is an error, not a shorter file reported as unpacked.
    WriteFile(dir / "big", Pattern(200000, 3));
    ASSERT_EQ(Shell("gzip -1 -c " + (dir / "big") + " | head -c 5000 > " + (dir / "cut.gz")), 0);
    EXPECT_FALSE(CFileDecryptThread::DecryptFileEx((dir / "s2").c_str(), (dir / "cut.gz").c_str(), kNoBound));
    EXPECT_FALSE(CFileDecryptThread::DecryptFileEx(nullptr, (dir / "cut.gz").c_str(), kNoBound));
    EXPECT_FALSE(CFileDecryptThread::CopyFileEx((dir / "missing").c_str(), (dir / "s3").c_str()));
}

TEST(FilePacking, UnpackingStopsAtItsBoundAndLeavesNoPartialOutput)
{
    TempFolder dir;
    const auto plain = Pattern(100000, 12);
    WriteFile(dir / "plain", plain);
    ASSERT_EQ(Shell("gzip -1 -c " + (dir / "plain") + " > " + (dir / "plain.gz")), 0);
    // 64 MiB of zeros packed as tightly as gzip can: about a thousand to one.
    ASSERT_EQ(Shell("head -c 67108864 /dev/zero | gzip -9 -c > " + (dir / "bomb.gz")), 0);
    const uint32_t bombSize = static_cast<uint32_t>(ReadFile(dir / "bomb.gz").size());
    struct Case
    {
        const char* name;
        const char* packed;
        uint64_t bound;
        bool unpacks;
    };
    const Case cases[] = {
        {"exactly the bound", "plain.gz", plain.size(), true},
        {"one byte past the bound", "plain.gz", plain.size() - 1, false},
        {"a bomb under the default bound", "bomb.gz", FileUnpackLimit{}.BoundFor(bombSize), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "target", ReadFile(dir / c.packed));
        const bool unpacked =
            CFileDecryptThread::DecryptFileEx((dir / "staging").c_str(), (dir / "target").c_str(), c.bound);
        EXPECT_EQ(unpacked, c.unpacks);
        if (c.unpacks)
            EXPECT_EQ(ReadFile(dir / "target"), plain);
        else
            EXPECT_FALSE(EntryExists(dir / "target")) << "a partial output was left";
    }
}

TEST(FilePacking, UnpackingNeverGoesThroughALinkOrIntoAFifo)
{
    TempFolder dir;
    WriteFile(dir / "plain", Pattern(5000, 13));
    ASSERT_EQ(Shell("gzip -1 -c " + (dir / "plain") + " > " + (dir / "packed.gz")), 0);
    const auto packed = ReadFile(dir / "packed.gz");
    struct Case
    {
        const char* name;
        bool linkedTarget; // else the staging path is a link
    };
    for (const Case& c : {Case{"target", true}, Case{"staging copy", false}})
    {
        SCOPED_TRACE(c.name);
        // Someone else's file, which the link points at.
        WriteFile(dir / "victim", packed);
        unlink((dir / "target").c_str());
        unlink((dir / "staging").c_str());
        if (c.linkedTarget)
            ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "target").c_str()), 0);
        else
        {
            WriteFile(dir / "target", packed);
            ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "staging").c_str()), 0);
        }
        EXPECT_FALSE(CFileDecryptThread::DecryptFileEx((dir / "staging").c_str(), (dir / "target").c_str(), kNoBound));
        EXPECT_EQ(ReadFile(dir / "victim"), packed);
    }
    // A FIFO in the target's place would hold the task thread until someone wrote to it. If it
    // does, a writer is let in after a while, so that a failing test still ends.
    unlink((dir / "staging").c_str());
    unlink((dir / "target").c_str());
    ASSERT_EQ(mkfifo((dir / "target").c_str(), 0600), 0);
    auto unpacking = std::async(std::launch::async, [&] {
        return CFileDecryptThread::DecryptFileEx((dir / "staging").c_str(), (dir / "target").c_str(), kNoBound);
    });
    if (unpacking.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        ADD_FAILURE() << "unpacking waited on a FIFO";
        const int writer = open((dir / "target").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    }
    EXPECT_FALSE(unpacking.get());
}

TEST(FileUnpackLimit, SettingsReplaceTheDefaultsOnlyWithPositiveIntegers)
{
    struct Case
    {
        const char* ratio;     // null: not set
        const char* maxBytes;  // null: not set
        uint32_t packed;
        uint64_t bound;
    };
    const Case cases[] = {
        {nullptr, nullptr, 1000, 256000},
        {nullptr, nullptr, 0, 256},                       // an empty announcement still gets a ratio's worth
        {nullptr, nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu},    // the ceiling: the largest announceable sub-file
        {"4", nullptr, 1000, 4000},
        {"4", "3000", 1000, 3000},
        {"0", "-5", 1000, 256000},                       // not positive: the defaults hold
        {"many", "1e6", 1000, 256000},                   // not integers
        {"99999999999", nullptr, 2, uint64_t{2} << 20}, // a ratio held at its largest
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.ratio ? c.ratio : "-") << " " << (c.maxBytes ? c.maxBytes : "-"));
        CConfigCenter* config = new CConfigCenter(nullptr);
        config->AddRef();
        if (c.ratio)
            config->Set(FileUnpackLimit::kRatioKey, c.ratio);
        if (c.maxBytes)
            config->Set(FileUnpackLimit::kMaxBytesKey, c.maxBytes);
        EXPECT_EQ(FileUnpackLimit::FromConfig(config).BoundFor(c.packed), c.bound);
        config->Release();
    }
    EXPECT_EQ(FileUnpackLimit::FromConfig(nullptr).BoundFor(10), 2560u);
}

// Downloads the user did not start have a ceiling of their own, far below the user's, a total,
// and a total for all of them in a meeting; the user's settings do not raise them.
TEST(FileUnpackLimit, DownloadsNobodyAskedForHaveTheirOwnCeilingAndTotal)
{
    struct Case
    {
        const char* maxBytes;           // the user's ceiling; null: not set
        const char* unattendedMaxBytes; // null: not set
        const char* unattendedTotal;    // null: not set
        uint64_t bound;                 // for a packed size of 1 MiB
        uint64_t total;
        const char* meeting = nullptr; // all of them in one meeting; null: not set
        uint64_t meetingTotal = uint64_t{2} << 30;
    };
    const uint64_t mib = uint64_t{1} << 20;
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 64 * mib, 512 * mib},
        {"99999999999", nullptr, nullptr, 64 * mib, 512 * mib},
        {nullptr, "1000000", "5000000", 1000000, 5000000, "9000000", 9000000},
        {nullptr, "0", "-1", 64 * mib, 512 * mib, "0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.maxBytes ? c.maxBytes : "-") << " "
                                        << (c.unattendedMaxBytes ? c.unattendedMaxBytes : "-"));
        CConfigCenter* config = new CConfigCenter(nullptr);
        config->AddRef();
        if (c.maxBytes)
            config->Set(FileUnpackLimit::kMaxBytesKey, c.maxBytes);
        if (c.unattendedMaxBytes)
            config->Set(FileUnpackLimit::kUnattendedMaxBytesKey, c.unattendedMaxBytes);
        if (c.unattendedTotal)
            config->Set(FileUnpackLimit::kUnattendedTotalBytesKey, c.unattendedTotal);
        if (c.meeting)
            config->Set(FileUnpackLimit::kUnattendedMeetingBytesKey, c.meeting);
        const FileUnpackLimit unattended = FileUnpackLimit::FromConfig(config, true);
        EXPECT_EQ(unattended.BoundFor(1 << 20), c.bound);
        EXPECT_EQ(unattended.totalBytes, c.total);
        EXPECT_EQ(unattended.meetingBytes, c.meetingTotal);
        // The user's own downloads keep theirs, without a total.
        const FileUnpackLimit user = FileUnpackLimit::FromConfig(config);
        EXPECT_EQ(user.totalBytes, UINT64_MAX);
        EXPECT_EQ(user.meetingBytes, UINT64_MAX);
        EXPECT_EQ(user.BoundFor(1 << 20), c.maxBytes ? 256 * mib : 256 * mib);
        config->Release();
    }
}

} // namespace
