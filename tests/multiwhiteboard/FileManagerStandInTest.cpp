// The file manager the whiteboard uses while room documents cannot be transferred: every
// transfer is refused with a log line, nothing is remembered.
#include "WBLogCapture.h"

#include "multiwhiteboard/MultiWBFileManager.h"

#include <gtest/gtest.h>

#include <functional>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// Each call must return false and leave exactly one log line that names its method, and the
// queries afterwards must find no trace of the file.
TEST(FileManagerStandInTest, EveryTransferIsRefusedWithALogLine)
{
    WBLogCapture log;
    MultiWBFileManager files;
    const GUID file{0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The names are also the text searched for in the log, so each must match the method its
    // lambda calls.
    const std::vector<std::pair<const char*, std::function<bool()>>> refusals{
        {"AddLocalMainFile",
         [&] { return files.AddLocalMainFile(3, file, false, 1, "d", "/tmp/", "a.png", "PNG", 10, 10); }},
        {"AddLocalFile", [&] { return files.AddLocalFile(3, file, true, "/tmp/", "a.png"); }},
        {"AddRemoteFile", [&] { return files.AddRemoteFile(3, file, true, false, "tcp://x:1", 7, 9); }},
        {"TransferDocPages", [&] { return files.TransferDocPages(file, 0); }},
        {"SendFile", [&] { return files.SendFile(file, true); }},
    };
    for (const auto& [name, call] : refusals)
    {
        EXPECT_FALSE(call()) << name;
        EXPECT_EQ(log.Count(std::string("MultiWBFileManager::") + name), 1u) << name;
    }

    // Nothing was kept.
    std::vector<WBFileRecord> records(2);
    // The two records put in beforehand must be gone, as a failing query empties the list.
    EXPECT_FALSE(files.GetWBFiles(3, &records));
    EXPECT_TRUE(records.empty());
    WBFileRecord record;
    EXPECT_FALSE(files.GetFileInfo(file, &record));
    // Filled with text so that the empty string found afterwards must have been written by the
    // call. The byte count of 5 below serves the same purpose.
    char path[8] = "xxxxxxx";
    EXPECT_FALSE(files.GetFilePath(file, "a.png", path, sizeof(path)));
    EXPECT_STREQ(path, "");
    uint32_t read = 5;
    EXPECT_EQ(files.LoadStream(file, "a.png", 0, 10, &read), nullptr);
    EXPECT_EQ(read, 0u);
}

} // namespace
