// The packing worker: the order it runs tasks in, its reports, and gzip files that the system's
// own gzip accepts and that unpack to their input.
#include "TempFolder.h"

#include "filemp/FileTaskThread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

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
        ASSERT_TRUE(CFileDecryptThread::DecryptFileEx((dir / "staging").c_str(), (dir / "target").c_str())) << size;
        EXPECT_EQ(ReadFile(dir / "target"), input) << size;
    }
}

TEST(FilePacking, FilesPackedByGzipLevelOneUnpackToTheirInput)
{
    TempFolder dir;
    const auto input = Pattern(300000, 9);
    WriteFile(dir / "plain", input);
    ASSERT_EQ(Shell("gzip -1 -c " + (dir / "plain") + " > " + (dir / "target")), 0);
    ASSERT_TRUE(CFileDecryptThread::DecryptFileEx((dir / "staging").c_str(), (dir / "target").c_str()));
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
    EXPECT_FALSE(CFileDecryptThread::DecryptFileEx((dir / "s1").c_str(), (dir / "empty.gz").c_str()));
    // A gzip stream cut short is an error, not a shorter file reported as unpacked.
    WriteFile(dir / "big", Pattern(200000, 3));
    ASSERT_EQ(Shell("gzip -1 -c " + (dir / "big") + " | head -c 5000 > " + (dir / "cut.gz")), 0);
    EXPECT_FALSE(CFileDecryptThread::DecryptFileEx((dir / "s2").c_str(), (dir / "cut.gz").c_str()));
    EXPECT_FALSE(CFileDecryptThread::DecryptFileEx(nullptr, (dir / "cut.gz").c_str()));
    EXPECT_FALSE(CFileDecryptThread::CopyFileEx((dir / "missing").c_str(), (dir / "s3").c_str()));
}

} // namespace
