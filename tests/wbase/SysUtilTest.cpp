/*
 * Exercises the address, identifier, text conversion and folder helpers through their return
 * values and what they leave in the caller's buffers. Success results differ by family: a flag, a
 * length, zero, or a returned string that is empty on failure. Folder tests share a fixture that
 * makes a scratch directory before each test and deletes it with the library's own recursive
 * delete. The last test runs in a child process because it checks behaviour during program exit.
 */
#include "wbase/WSysUtil.h"
#include "wbase/WUniqueFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace WBASELIB;

TEST(Address, IPToStringUsesMemoryOrder)
{
    const unsigned char bytes[4] = {0xC0, 0xA8, 0x01, 0x02};
    uint32_t addr;
    // Copying the bytes keeps them in memory order whatever the host's endianness, so on a
    // little-endian machine addr holds 0x0201A8C0 and the text must still start with 192.
    std::memcpy(&addr, bytes, 4);
    // The longest dotted address has 15 characters, which with the terminator fills these 16.
    char text[16];
    IPToString(addr, text);
    EXPECT_STREQ(text, "192.168.1.2");
}

TEST(Address, GetHostIPCopiesDottedTextAndResolvesNames)
{
    char buffer[64] = "untouched";
    EXPECT_EQ(GetHostIP("10.0.0.1", buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "10.0.0.1");
    EXPECT_EQ(GetHostIP("localhost", buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "127.0.0.1");
    // Resets the text so that the failed lookup below can be seen to leave the buffer alone. The
    // .invalid domain is reserved and never resolves.
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(GetHostIP("no-such-host.invalid", buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(GetHostIP(nullptr, buffer, sizeof(buffer)), 0);
}

// The address parser takes texts longer than any address (blanks behind it): what is written
// is the address, within the buffer; a buffer too small for an address gets nothing.
TEST(Address, GetHostIPWritesWithinTheBuffer)
{
    // The heap block has exactly the stated size, so a memory checker would notice a write even
    // one byte past it.
    auto buffer = std::make_unique<char[]>(kIPTextSize);
    const std::string padded = "10.0.0.1" + std::string(100, ' ');
    EXPECT_EQ(GetHostIP(padded.c_str(), buffer.get(), kIPTextSize), 1);
    EXPECT_STREQ(buffer.get(), "10.0.0.1");
    // The eight characters of this address would fit, yet the call fails: room is judged against
    // the longest address, not the one at hand.
    EXPECT_EQ(GetHostIP("10.0.0.1", buffer.get(), kIPTextSize - 1), 0);
}

TEST(Address, LocalListHonoursCapacityAndLoopback)
{
    std::string list[16];
    // The count goes in as the capacity of the list and comes out as the number of entries filled,
    // so it has to be set again before each call.
    unsigned count = 16;
    ASSERT_TRUE(GetLocalIPList(list, &count, true));
    bool sawLoopback = false;
    for (unsigned i = 0; i < count; ++i)
        sawLoopback |= list[i] == "127.0.0.1";
    EXPECT_TRUE(sawLoopback);

    count = 16;
    ASSERT_TRUE(GetLocalIPList(list, &count, false));
    for (unsigned i = 0; i < count; ++i)
        EXPECT_NE(list[i], "127.0.0.1");

    // A list too short for every address is still a success, cut to the capacity; only a capacity
    // of zero fails.
    count = 1;
    ASSERT_TRUE(GetLocalIPList(list, &count, true));
    EXPECT_EQ(count, 1u);
    count = 0;
    EXPECT_FALSE(GetLocalIPList(list, &count, true));
}

TEST(Guid, TextRoundTripWithTheDocumentedBytes)
{
    // A writable array is needed because parsing lowers the text in place.
    wchar_t text[] = L"{19B9932D-1068-4ADD-A642-0B95EBF338A9}";
    GUID guid{};
    ASSERT_EQ(WStringToGUID(text, &guid), 0);
    // The first three fields are stored little-endian, so 19B9932D becomes 2D 93 B9 19 and 1068
    // becomes 68 10, while the last eight bytes keep the order of the text.
    const unsigned char expected[16] = {0x2D, 0x93, 0xB9, 0x19, 0x68, 0x10, 0xDD, 0x4A,
                                        0xA6, 0x42, 0x0B, 0x95, 0xEB, 0xF3, 0x38, 0xA9};
    EXPECT_EQ(std::memcmp(&guid, expected, 16), 0);
    EXPECT_STREQ(text, L"{19b9932d-1068-4add-a642-0b95ebf338a9}") << "caller's text is lowered";

    // The braced form has 38 characters, so 39 are needed with the terminator; the returned length
    // leaves the terminator out.
    char narrow[39];
    EXPECT_EQ(GUIDToString(&guid, narrow, 38), 0) << "no room for the terminator";
    ASSERT_EQ(GUIDToString(&guid, narrow, 39), 38);
    EXPECT_STREQ(narrow, "{19b9932d-1068-4add-a642-0b95ebf338a9}");

    wchar_t wide[39];
    ASSERT_EQ(GUIDToWString(&guid, wide, 39), 38);
    EXPECT_STREQ(wide, text);
}

TEST(Guid, OnlyTheBracedFormReadsAndAnythingElseLeavesTheIdentifier)
{
    struct Case
    {
        const char* what;
        const wchar_t* text;
        HRESULT result;
    };
    // Many of the bad texts are exactly 38 characters long, so a length check alone would let them
    // through. The one with a short field, for instance, loses a digit and gains an x after the
    // brace.
    const Case cases[] = {
        {"valid, lower case", L"{19b9932d-1068-4add-a642-0b95ebf338a9}", 0},
        {"valid, upper case", L"{19B9932D-1068-4ADD-A642-0B95EBF338A9}", 0},
        {"unbraced", L"19b9932d-1068-4add-a642-0b95ebf338a9", 1},
        {"unbraced, padded to 38", L"19b9932d-1068-4add-a642-0b95ebf338a9  ", 1},
        {"37 characters", L"{19B9932D-1068-4ADD-A642-0B95EBF338A}", 1},
        {"39 characters", L"{19b9932d-1068-4add-a642-0b95ebf338a90}", 1},
        {"empty", L"", 1},
        {"non-hex digit", L"{19b9932d-1068-4add-a642-0b95ebf338g9}", 1},
        {"38 characters of garbage", L"not a guid, but thirty-eight long!!!!!", 1},
        {"dash out of place", L"{19b9932d1-068-4add-a642-0b95ebf338a9}", 1},
        {"short field, text after the brace", L"{9b9932d-1068-4add-a642-0b95ebf338a9}x", 1},
        {"sign in a field", L"{+9b9932d-1068-4add-a642-0b95ebf338a9}", 1},
        {"0x in a field", L"{0x b932d-1068-4add-a642-0b95ebf338a9}", 1},
        {"blank in a field", L"{ 9b9932d-1068-4add-a642-0b95ebf338a9}", 1},
        {"non-ASCII", L"{19b9932d-1068-4add-a642-0b95ebf338\u00e49}", 1},
    };
    const unsigned char parsed[16] = {0x2D, 0x93, 0xB9, 0x19, 0x68, 0x10, 0xDD, 0x4A,
                                      0xA6, 0x42, 0x0B, 0x95, 0xEB, 0xF3, 0x38, 0xA9};
    GUID before{};
    // Marks in the first field and the last byte make a partial write visible from either end.
    before.Data1 = 0xDEADBEEF;
    before.Data4[7] = 0x77;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case is parsed from its own copy, since the literals are constant and the parser
        // writes to its input.
        std::wstring text = c.text;
        GUID guid = before;
        EXPECT_EQ(WStringToGUID(text.data(), &guid), c.result);
        if (c.result == 0)
            EXPECT_EQ(std::memcmp(&guid, parsed, 16), 0);
        else
            EXPECT_EQ(std::memcmp(&guid, &before, 16), 0) << "a text that is not a GUID writes nothing";
    }
    wchar_t text[] = L"{19b9932d-1068-4add-a642-0b95ebf338a9}";
    GUID guid{};
    // Null arguments have their own error code, apart from the 1 given for malformed text.
    EXPECT_EQ(WStringToGUID(nullptr, &guid), E_INVALIDARG);
    EXPECT_EQ(WStringToGUID(text, nullptr), E_INVALIDARG);
}

TEST(Charset, ConversionFamilyResults)
{
    wchar_t wide[8];
    // Empty text reports 1 although other results leave the terminator out, which keeps 0 free to
    // mean failure.
    EXPECT_EQ(UTF8ToWChar("", wide, 8), 1u);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(UTF8ToWChar("ab", wide, 8), 2u);
    EXPECT_STREQ(wide, L"ab");
    EXPECT_EQ(UTF8ToWChar("\xC3\xA9t\xC3\xA9", wide, 8), 3u); // "été"
    EXPECT_EQ(wide[0], 0xE9);

    char utf8[16];
    EXPECT_EQ(WCharToUTF8(L"\u00e9t\u00e9", utf8, sizeof(utf8)), 5u);
    EXPECT_STREQ(utf8, "\xC3\xA9t\xC3\xA9");

    uint16_t units[8];
    EXPECT_EQ(AsciiToUnicode16("Hi", units, 8), 2u);
    EXPECT_EQ(units[0], u'H') << "UTF-16LE, no byte-order mark";
    EXPECT_EQ(Unicode16Length(units), 2u);
}

TEST(Charset, InvalidOrUnmappableInputFails)
{
    char ascii[16];
    // Characters before the failure stay; the result says failure.
    EXPECT_EQ(WCharToAscii(L"ab\u00e9c", ascii, sizeof(ascii)), 0u);
    EXPECT_STREQ(ascii, "ab");

    wchar_t wide[8];
    EXPECT_EQ(UTF8ToWChar("a\xFF\xFE", wide, 8), 0u) << "invalid UTF-8";
    EXPECT_EQ(UTF8ToWChar("abcdefghij", wide, 4), 0u) << "too little room is a failure";
    char gb[8];
    EXPECT_EQ(UTF8ToGB2312("\xF0\x9F\x98\x80", gb, sizeof(gb)), 0u) << "emoji has no GB2312 form";
}

TEST(Charset, CaseFolding)
{
    char text[] = "MiXeD 123";
    EXPECT_STREQ(StrLower(text), "mixed 123");
    EXPECT_STREQ(StrUpper(text), "MIXED 123");
    EXPECT_EQ(StrLower(nullptr), nullptr);
    wchar_t wide[] = L"ABC";
    EXPECT_STREQ(WStrLower(wide), L"abc");
    wchar_t nonAscii[] = L"\u00c9A";
    // A single non-ASCII character leaves the whole string unchanged, including the plain A after
    // it.
    EXPECT_STREQ(WStrLower(nonAscii), L"\u00c9A") << "non-ASCII text stays as it is";
}

class TempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/wbase-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    // If SetUp fails, this still runs with an empty root, which the delete function accepts
    // without error.
    void TearDown() override { FrameDeleteDirectory(root.c_str()); }
    static bool IsDir(const std::string& p)
    {
        struct stat st;
        return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    std::string root;
};

TEST_F(TempFolder, CreateWithBackslashesAndMissingParents)
{
    std::string path = root + "\\a\\b\\c";
    ASSERT_TRUE(FrameCreateDirectory(path.c_str()));
    EXPECT_TRUE(IsDir(root + "/a/b/c"));
    EXPECT_TRUE(FrameCreateDirectory((root + "/a").c_str())) << "existing folder counts";
}

TEST_F(TempFolder, UniqueFoldersAreNewPrivateAndUnguessable)
{
    // The parent folder does not exist yet, so this call has to create it as well.
    const std::string first = FrameMakeUniqueFolder(root + "/parent", "board-");
    const std::string second = FrameMakeUniqueFolder(root + "/parent", "board-");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(first.rfind(root + "/parent/board-", 0), 0u);
    EXPECT_EQ(first.size(), (root + "/parent/board-XXXXXX/").size());
    struct stat st;
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A prefix containing a slash and an empty parent are both refused with an empty result.
    EXPECT_EQ(FrameMakeUniqueFolder(root, "a/b"), "");
    EXPECT_EQ(FrameMakeUniqueFolder("", "x"), "");
}

TEST_F(TempFolder, DeleteRemovesTheTreeButNotLinkTargets)
{
    ASSERT_TRUE(FrameCreateDirectory((root + "/tree/sub").c_str()));
    std::ofstream(root + "/tree/file.txt") << "x";
    std::ofstream(root + "/tree/sub/inner.txt") << "y";
    ASSERT_TRUE(FrameCreateDirectory((root + "/outside").c_str()));
    std::ofstream(root + "/outside/keep.txt") << "z";
    // The link inside the tree points to a folder beside it; deletion must remove the link without
    // following it, or keep.txt would be lost.
    ASSERT_EQ(symlink((root + "/outside").c_str(), (root + "/tree/link").c_str()), 0);

    EXPECT_TRUE(FrameDeleteDirectory((root + "/tree").c_str()));
    EXPECT_FALSE(IsDir(root + "/tree"));
    EXPECT_TRUE(std::ifstream(root + "/outside/keep.txt").good());
    EXPECT_TRUE(FrameDeleteDirectory(""));
    EXPECT_FALSE(FrameDeleteDirectory((root + "/missing").c_str()));
}

TEST_F(TempFolder, DocumentsPathFollowsHomeAndIsCreated)
{
    const char* oldHome = std::getenv("HOME");
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    std::string saved = oldHome ? oldHome : "";
    std::string home = root + "/h\u00f6me"; // non-ASCII survives
    setenv("HOME", home.c_str(), 1);
    std::string docs = GetDocumentsPath();
    if (oldHome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_EQ(docs, home + "/Documents/");
    EXPECT_TRUE(IsDir(home + "/Documents"));
}

TEST(Charset, WholeStringFormsRoundTripAndFailEmpty)
{
    EXPECT_EQ(WideToUtf8(L"h\u00f6me/\u65e5\u672c"), "h\xC3\xB6me/\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(Utf8ToWide("h\xC3\xB6me/\xE6\x97\xA5\xE6\x9C\xAC"), L"h\u00f6me/\u65e5\u672c");
    EXPECT_EQ(WideToUtf8(nullptr), "");
    EXPECT_EQ(Utf8ToWide(""), L"");
    // Callers cannot tell this failure from an empty input by the result alone, as both give an
    // empty string.
    EXPECT_EQ(Utf8ToWide("bad \xFF byte"), L"") << "invalid UTF-8 gives nothing, not a part";
}

// Parameter files are saved while the program exits, from destructors of static objects, after
// the thread's own objects are gone: the documents folder must still read right then.
TEST(SysUtilDeathTest, DocumentsPathHoldsWhileTheProgramExits)
{
    // This style runs the test in a freshly started process instead of a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 7 would survive only if the static object's destructor never decided the outcome,
    // so code 0 proves that it ran and found a good path.
    EXPECT_EXIT(
        {
            struct AtExit
            {
                ~AtExit()
                {
                    const std::string path = GetDocumentsPath();
                    // The suffix has 11 characters, so a longer path must have something before
                    // it. _exit ends the process at once with the verdict, as calling exit again
                    // during exit is undefined.
                    _exit(path.size() > 11 && path.ends_with("/Documents/") ? 0 : 1);
                }
            };
            GetDocumentsPath(); // the thread's buffer is in use before the exit
            static AtExit atExit;
            std::exit(7);
        },
        ::testing::ExitedWithCode(0), "");
}
