// The file writer's folders, names, day change, roll-over, scrambling and retries.
#include "LogTestUtil.h"

#include "log/FileLogWriter.h"
#include "log/LogPlatform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Kestrune;
using namespace logtest;

namespace {

// Each test gets its own temporary folder and a clock frozen at 2024-03-10 14:30:05 local time, so
// the folder and file names that a writer derives from the time can be worked out beforehand. The
// tests push lines through LinuxFileLogWriter, move the clock where a new name matters, and
// compare names, modes and bytes on disk.
class FileLogWriterTest : public ::testing::Test
{
protected:
    // No slash is added before "log/", so the temporary folder's name must already end in one.
    // 2024, 3, 10 gives "log/2024-03-10" below it.
    std::string DayFolder(int y, int m, int d) const
    {
        char name[32];
        std::snprintf(name, sizeof(name), "%04d-%02d-%02d", y, m, d);
        return dir.Folder() + "log/" + name;
    }
    // Answers the bare name without its folder, to be compared with path::filename(). "TQNet", 14,
    // 30, 5 gives "TQNet-", the host name and "-14-30-05.log".
    std::string FileName(const char* logger, int h, int mi, int s) const
    {
        char time[32];
        std::snprintf(time, sizeof(time), "-%02d-%02d-%02d.log", h, mi, s);
        return std::string(logger) + "-" + HostName() + time;
    }
    void WriteLine(ILogWriter& writer, const std::string& line)
    {
        writer.Write(line.data(), static_cast<unsigned>(line.size()), LOGLEVEL_TRACE);
    }

    TempDir dir;
    FrozenTime clock{LocalSeconds(2024, 3, 10, 14, 30, 5)};
};

TEST_F(FileLogWriterTest, FirstLineCreatesTheDayFolderAndTheFile)
{
    LinuxFileLogWriter conf(MakeConfig("TQNet", dir.Folder(), LOG_WRITER_FILE));
    LinuxFileLogWriter frame(MakeConfig("FrameCore", dir.Folder(), LOG_WRITER_FILE));
    EXPECT_FALSE(conf.IsOpen()); // nothing is opened before the first line
    WriteLine(conf, "first\r\n");
    WriteLine(conf, "second\r\n");
    // A second logger in the same folder and the same second shares the day folder but gets a file
    // of its own.
    WriteLine(frame, "other\r\n");

    const std::string day = DayFolder(2024, 3, 10);
    const auto files = FilesIn(day);
    ASSERT_EQ(files.size(), 2u);
    // The indexes count on name order: FrameCore sorts before TQNet although its line was written
    // last.
    EXPECT_EQ(files[0].filename(), FileName("FrameCore", 14, 30, 5));
    EXPECT_EQ(files[1].filename(), FileName("TQNet", 14, 30, 5));
    EXPECT_EQ(ReadFile(files[1]), "first\r\nsecond\r\n");
    EXPECT_EQ(ReadFile(files[0]), "other\r\n");
    EXPECT_EQ(conf.GetPath(), files[1].string());
}

// Log lines may tell much of the user's calls: the files are the user's alone, whatever the
// process's umask lets through.
TEST_F(FileLogWriterTest, FilesAndFoldersAreTheUsersAlone)
{
    // A zero umask takes no bits away, so the modes seen below are those the writer itself sets. A
    // strict umask would hide a mode that is too open.
    const mode_t previous = umask(0);
    LinuxFileLogWriter writer(MakeConfig("TQNet", dir.Folder(), LOG_WRITER_FILE));
    WriteLine(writer, "line\r\n");
    // The umask belongs to the whole process and a failed ASSERT leaves the test at once, so it is
    // restored before the first check.
    umask(previous);
    struct stat info{};
    ASSERT_EQ(stat(writer.GetPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(DayFolder(2024, 3, 10).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((dir.Folder() + "log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(FileLogWriterTest, NewDayStartsANewFileInTheNewDayFolder)
{
    LinuxFileLogWriter writer(MakeConfig("TQNet", dir.Folder(), LOG_WRITER_FILE));
    // Half a second before midnight; the file name keeps whole seconds only, hence 23-59-59.
    clock.Set(LocalSeconds(2024, 3, 10, 23, 59, 59, 500000));
    WriteLine(writer, "late\r\n");
    clock.Set(LocalSeconds(2024, 3, 11, 0, 0, 1));
    WriteLine(writer, "early\r\n");

    const auto first = FilesIn(DayFolder(2024, 3, 10));
    const auto second = FilesIn(DayFolder(2024, 3, 11));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].filename(), FileName("TQNet", 23, 59, 59));
    EXPECT_EQ(second[0].filename(), FileName("TQNet", 0, 0, 1));
    EXPECT_EQ(ReadFile(first[0]), "late\r\n");
    EXPECT_EQ(ReadFile(second[0]), "early\r\n");
}

TEST_F(FileLogWriterTest, TenMebibytesStartANewFile)
{
    LinuxFileLogWriter writer(MakeConfig("Big", dir.Folder(), LOG_WRITER_FILE));
    // 2560 lines of 4096 bytes are exactly 10485760 bytes: the limit is reached, not passed.
    const std::string exact = std::string(4094, 'x') + "\r\n";
    for (int i = 0; i < 2560; ++i)
        WriteLine(writer, exact);
    // The new file is named after the second in which it starts. Without this step both names
    // would be equal and the line would join the full file.
    clock.Set(LocalSeconds(2024, 3, 10, 14, 30, 6));
    WriteLine(writer, "next\r\n");

    const auto files = FilesIn(DayFolder(2024, 3, 10));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), FileName("Big", 14, 30, 5));
    EXPECT_EQ(files[1].filename(), FileName("Big", 14, 30, 6));
    // The line that reaches the limit stays in the old file; the change comes with the next write.
    EXPECT_EQ(fs::file_size(files[0]), 10485760u);
    EXPECT_EQ(ReadFile(files[1]), "next\r\n");
}

TEST_F(FileLogWriterTest, OneByteUnderTheLimitKeepsTheFile)
{
    LinuxFileLogWriter writer(MakeConfig("Big", dir.Folder(), LOG_WRITER_FILE));
    const std::string line = std::string(4094, 'y') + "\r\n";
    for (int i = 0; i < 2559; ++i)
        WriteLine(writer, line);
    // 2559 * 4096 = 10481664 bytes, and 4095 more make 10485759, one short of the limit.
    WriteLine(writer, std::string(4095, 'z')); // 10485759 bytes so far
    clock.Set(LocalSeconds(2024, 3, 10, 14, 30, 6));
    // What counts is the size before the write: these 7 bytes take the file to 10485766, past the
    // limit, and still go into it.
    WriteLine(writer, "still\r\n");
    ASSERT_EQ(FilesIn(DayFolder(2024, 3, 10)).size(), 1u);
}

TEST_F(FileLogWriterTest, RollOverInTheSameSecondContinuesTheFile)
{
    LinuxFileLogWriter writer(MakeConfig("Big", dir.Folder(), LOG_WRITER_FILE));
    const std::string line = std::string(4094, 'x') + "\r\n";
    for (int i = 0; i < 2561; ++i)
        WriteLine(writer, line);
    const auto files = FilesIn(DayFolder(2024, 3, 10));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::file_size(files[0]), 2561u * 4096u);
}

TEST_F(FileLogWriterTest, ScrambledFilesReadBackWithTheMask)
{
    const std::string lines[] = {" 9:05:03.000001 T    42 a.cpp 1] hello\r\n",
                                 std::string("bytes \x01\xff\xa7 end\r\n", 15)};
    for (const uint8_t mask : {kDefaultLogScrambleMask, uint8_t{0x3C}})
    {
        // A folder for each mask, so that each round finds exactly one file.
        TempDir folder;
        LoggerConfig config = MakeConfig("Client", folder.Folder(), LOG_WRITER_FILE);
        config.bScramble = true;
        config.byScrambleMask = mask;
        {
            // The inner scope destroys the writer before its file is read back.
            LinuxFileLogWriter writer(config);
            for (const std::string& line : lines)
                WriteLine(writer, line);
        }
        const auto files = FilesIn(folder.Folder() + "log/2024-03-10");
        ASSERT_EQ(files.size(), 1u);
        std::string bytes = ReadFile(files[0]);
        ASSERT_EQ(bytes.size(), lines[0].size() + lines[1].size());
        // The first line starts with a space, 0x20; under mask 0x3C the file holds 0x1C.
        EXPECT_EQ(static_cast<uint8_t>(bytes[0]), ' ' ^ mask); // really scrambled
        // XOR with the same mask undoes itself, so the scrambling function also restores the text,
        // here in place.
        ScrambleLogBytes(bytes.data(), bytes.data(), bytes.size(), mask);
        EXPECT_EQ(bytes, lines[0] + lines[1]);
    }
}

TEST_F(FileLogWriterTest, FailedOpenLosesTheLineAndRetriesAtTheNextOne)
{
    const std::string base = dir.Folder() + "later/";
    LinuxFileLogWriter writer(MakeConfig("Retry", base, LOG_WRITER_FILE));
    WriteLine(writer, "lost\r\n"); // "later/" does not exist, so neither can "later/log/"
    EXPECT_FALSE(writer.IsOpen());
    // Only the base folder is made here; "log/" and the day folder are left to the writer.
    fs::create_directory(base);
    WriteLine(writer, "kept\r\n"); // same second: the failed second was not remembered
    const auto files = FilesIn(base + "log/2024-03-10");
    ASSERT_EQ(files.size(), 1u);
    // The lost line is not kept for later: the file holds the second line alone.
    EXPECT_EQ(ReadFile(files[0]), "kept\r\n");
}

} // namespace
