// Folder helpers: creating folder paths, and the limits of a listed tree.
#include "TempFolder.h"

#include "filemp/FileTree.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

bool IsFolder(const std::string& path)
{
    // stat follows links, so a link to a folder counts as one; a missing path gives false.
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FileTree, CreateDirMakesEveryMissingFolder)
{
    TempFolder dir;
    EXPECT_EQ(CreateDir((dir.Path() + "//a///b/c").c_str()), 0);
    EXPECT_TRUE(IsFolder(dir / "a/b/c"));
    EXPECT_EQ(CreateDir((dir / "a/b/c/").c_str()), 0); // already there
    // A plain file in the middle of the path: nothing can be created below it.
    WriteFile(dir / "file", {1});
    EXPECT_EQ(CreateDir((dir / "file/sub").c_str()), -1);
    // With its slash this path has 4,097 characters, more than Linux takes for a path or for a
    // single name.
    EXPECT_EQ(CreateDir(("/" + std::string(4096, 'x')).c_str()), -1);
    EXPECT_EQ(CreateDir(nullptr), -1);
}

TEST(FileTree, AFolderListsItsOwnFilesBeforeThoseOfItsSubFolders)
{
    TempFolder dir;
    // Written first and deepest, yet expected last. Plain name order would also put "b/deep/z"
    // before "b/y", so the listing has to follow the folder rule.
    WriteFile(dir / "b/deep/z", {1});
    WriteFile(dir / "a", {1, 2});
    WriteFile(dir / "b/y", {});
    std::vector<FILEMP_TREE_ENTRY> entries;
    ASSERT_EQ(ListFileTree(dir.Path() + "/", &entries), FileTreeResult::Ok);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].strDiskName, "a");
    EXPECT_EQ(entries[0].qwSize, 2u);
    EXPECT_EQ(entries[1].strDiskName, "b/y");
    EXPECT_EQ(entries[2].strDiskName, "b/deep/z");
}

struct LimitCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the cases cannot capture anything.
    void (*make)(const TempFolder&);
};

class FileTreeLimit : public ::testing::TestWithParam<LimitCase>
{
};

// ftruncate sets the length without writing data, so a 4 GiB file takes almost no disk space where
// the file system supports holes.
void Sparse(const std::string& path, off_t size)
{
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

TEST_P(FileTreeLimit, IsRefusedNotCut)
{
    TempFolder dir;
    GetParam().make(dir);
    std::vector<FILEMP_TREE_ENTRY> entries;
    EXPECT_EQ(ListFileTree(dir.Path() + "/", &entries), FileTreeResult::TooLarge);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileTreeLimit,
    ::testing::Values(
        LimitCase{"SubFileOf4GiB", [](const TempFolder& d) { Sparse(d / "big", off_t{1} << 32); }},
        LimitCase{"TotalOf4GiB",
                  [](const TempFolder& d) {
                      // Each half is 2^31 bytes and fits 32 bits alone; only their sum reaches
                      // 2^32.
                      Sparse(d / "half1", off_t{1} << 31);
                      Sparse(d / "half2", off_t{1} << 31);
                  }},
        LimitCase{"NameOver1040Bytes",
                  [](const TempFolder& d) {
                      // Six parts of 200, six slashes and "f" make 1,207 bytes. Each part stays
                      // under the usual 255-byte name limit, so the file can really be created.
                      const std::string part(200, 'n');
                      WriteFile(d / (part + "/" + part + "/" + part + "/" + part + "/" + part + "/" + part + "/f"), {1});
                  }},
        LimitCase{"MoreThan65535SubFiles",
                  [](const TempFolder& d) {
                      // One file more than 65,535, all empty, so the size limits play no part.
                      for (int i = 0; i < 65536; ++i)
                          close(open((d / std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644));
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
