// Background colour table, rotation step, file classification and folder removal.
#include "TempDir.h"

#include "multiwhiteboard/graphics/WBColorTable.h"
#include "multiwhiteboard/files/WBFileUtil.h"

#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace multiwhiteboard;

namespace {

// Checks that index and colour lead to each other for the whole table and that a failed lookup
// leaves the output as it was.
TEST(WBColorTable, LookupsBothWays)
{
    // The colours in index order. Boards send the index, so moving an entry would change the
    // colour of existing boards.
    const uint32_t table[] = {0xFFFFFF, 0xEBFAE6, 0xEBFAFA, 0xFAF3E1, 0xFAEBFA, 0x000000};
    for (int32_t i = 0; i < 6; ++i)
    {
        // Starts with a value that is not in the table, so a lookup that returns true without
        // writing is noticed.
        uint32_t color = 1;
        EXPECT_TRUE(GetBkColorByIndex(i, &color));
        EXPECT_EQ(color, table[i]);
        int32_t index = -5;
        EXPECT_TRUE(GetBkColorIndex(table[i], &index));
        EXPECT_EQ(index, i);
    }
    // 6 is the first index past the end; -1 checks that a negative index is refused as well.
    for (int32_t bad : {6, -1, 1000})
    {
        uint32_t color = 7;
        EXPECT_FALSE(GetBkColorByIndex(bad, &color));
        EXPECT_EQ(color, 7u);
    }
    int32_t index = 9;
    EXPECT_FALSE(GetBkColorIndex(0x123456, &index));
    EXPECT_EQ(index, 9);
    EXPECT_EQ(GetRotateStep(), 90);
}

TEST(WBFileUtil, PathInfo)
{
    // For a path that is not ok the three parts are left unchecked, so nothing is promised about
    // them.
    struct Case
    {
        std::string path;
        bool ok;
        std::string folder, name, ext;
    };
    // The path is cut at the last slash, which stays with the folder, and the name at its last
    // dot. A name without a dot fails, while a leading or trailing dot is accepted and gives an
    // empty name or an empty extension.
    const Case cases[] = {
        {"/a/b/report.pdf", true, "/a/b/", "report", "pdf"},
        {"/a/b/report", false, "", "", ""},
        {"report.pdf", true, "", "report", "pdf"},
        {"/a/archive.tar.gz", true, "/a/", "archive.tar", "gz"},
        {"/a/.hidden", true, "/a/", "", "hidden"},
        {"/a/name.", true, "/a/", "name", ""},
    };
    for (const Case& c : cases)
    {
        // The placeholder shows that empty parts are really written and not just left alone.
        std::string folder = "?", name = "?", ext = "?";
        EXPECT_EQ(GetFilePathInfo(c.path, &folder, &name, &ext), c.ok) << c.path;
        if (!c.ok)
            continue;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
}

TEST(WBFileUtil, ExtensionsAndKinds)
{
    EXPECT_EQ(GetFileExtLower("/x/PHOTO.JPG"), "jpg");
    // Without a dot the whole name comes back in lower case and the call has no way to report a
    // failure.
    EXPECT_EQ(GetFileExtLower("NoDot"), "nodot");
    EXPECT_EQ(GetFileExtLower("a.b.PnG"), "png");

    struct Case
    {
        const char* path;
        bool picture;
    };
    // The extension decides, whatever its case. A dot in a folder name does not count, and tif is
    // not among the pictures.
    const Case cases[] = {{"PHOTO.JPG", true}, {"photo", false},     {"scan.tif", false}, {"x.jpeg", true},
                          {"a.Bmp", true},     {"icon.ico", true},   {"c.cur", true},     {"m.emf", true},
                          {"w.wmf", true},     {"g.gif", true},      {"p.png", true},
                          {"dir.png/file", false}, {"x.", false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsPictureFile(c.path), c.picture) << c.path;
        EXPECT_FALSE(IsDocFile(c.path)) << c.path;
        EXPECT_FALSE(IsConvertFile(c.path)) << c.path;
    }
}

TEST(WBFileUtil, SupportFilter)
{
    const std::string pictures = "bmp;cur;emf;gif;ico;jpeg;jpg;png;wmf;";
    // Only the bit with value 2 adds anything: 7 contains it and gives the pictures, while
    // 0xFFFFFFF8 has the three lowest bits clear and gives nothing.
    const std::pair<uint32_t, std::string> cases[] = {
        {0, ""}, {1, ""}, {2, pictures}, {4, ""}, {7, pictures}, {0xFFFFFFF8u, ""}};
    for (const auto& [flags, expected] : cases)
    {
        // Must be replaced even by an empty result, not added to.
        std::string filter = "stale";
        GetSupportFilter(flags, &filter);
        EXPECT_EQ(filter, expected) << flags;
    }
    // A null output has to be accepted without effect.
    GetSupportFilter(2, nullptr);
}

class RemoveDirectoryTest : public ::testing::Test
{
protected:
    static void WriteFile(const std::string& path) { std::ofstream(path) << "data"; }
    // Uses lstat so that a link counts as itself. With stat, a link would be judged by its target.
    static bool Exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    kes_test::TempDir m_dir{"wbfiles"};
    std::string m_root = m_dir.Path().string();
};

// A working folder may hold a link planted by a hostile document; removing the folder must
// never reach through it.
TEST_F(RemoveDirectoryTest, RemovesTheTreeButNotWhatLinksPointTo)
{
    // Lies beside the tree and not inside it, so it can be harmed only by following one of the
    // links.
    const std::string outside = m_root + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    WriteFile(outside + "/keep.txt");

    const std::string tree = m_root + "/tree";
    ASSERT_EQ(mkdir(tree.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((tree + "/sub/deeper").c_str(), 0700), 0);
    WriteFile(tree + "/a.png");
    WriteFile(tree + "/sub/b.jpg");
    WriteFile(tree + "/sub/deeper/c");
    // One link to a folder and one to a file, since the two are told apart only if the link is
    // followed.
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/sub/link-to-outside").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (tree + "/file-link").c_str()), 0);

    RemoveDirectory(tree + "/");
    // The tree can only be gone if the links in it were removed as well, not skipped.
    EXPECT_FALSE(Exists(tree));
    EXPECT_TRUE(Exists(outside + "/keep.txt"));
}

TEST_F(RemoveDirectoryTest, ALinkGivenAsTheFolderGoesAsALink)
{
    const std::string outside = m_root + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    WriteFile(outside + "/keep.txt");
    const std::string link = m_root + "/link";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);

    // With a trailing slash the system resolves the link and looks at its target, so the slash has
    // to be dropped before the path is examined.
    RemoveDirectory(link + "/");
    EXPECT_FALSE(Exists(link));
    EXPECT_TRUE(Exists(outside + "/keep.txt"));

    // Missing folders and plain files are left alone without a report.
    RemoveDirectory(m_root + "/missing");
    RemoveDirectory("");
    // A plain file is not a folder to remove, so it must still be there afterwards.
    RemoveDirectory(outside + "/keep.txt");
    EXPECT_TRUE(Exists(outside + "/keep.txt"));
}

} // namespace
