// A library forwarded to through LazyLibrary is loaded by the first call, not before; its calls
// reach it with their arguments; and a missing library or call fails each call as the library's
// own would, logged once. libbz2 stands in for the library: this test program does not link it.
#include "wbase/LazyLibrary.h"

#include "LibraryLoaded.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
// The test's own definitions of two libbz2 calls (bzlib.h's declarations), forwarded below.
const char* BZ2_bzlibVersion(void);
int BZ2_bzBuffToBuffCompress(char* dest, unsigned int* destLen, char* source, unsigned int sourceLen, int blockSize100k,
                             int verbosity, int workFactor);
int BZ2_bzBuffToBuffDecompress(char* dest, unsigned int* destLen, char* source, unsigned int sourceLen, int small,
                               int verbosity);
// Calls of a library that does not exist, one of each kind of answer.
int kes_missing_status(int value);
const char* kes_missing_name(void);
void kes_missing_touch(int* value);
}

namespace {

using WBASELIB::Forward;
using WBASELIB::LazyLibrary;

constexpr const char* kBzip2 = "libbz2.so.1.0";
constexpr long kMissingCode = -38;

std::vector<std::string>& Logged()
{
    static std::vector<std::string> lines;
    return lines;
}

void Log(const std::string& text)
{
    Logged().push_back(text);
}

LazyLibrary& Bzip2()
{
    static LazyLibrary library(kBzip2, kMissingCode, &Log);
    return library;
}

LazyLibrary& Missing()
{
    static LazyLibrary library("libkes-no-such-library.so.0", kMissingCode, &Log);
    return library;
}

bool Loaded(const char* file)
{
    return kes_test::LibraryLoaded(file);
}

size_t CountContaining(const std::string& part)
{
    size_t count = 0;
    for (const std::string& line : Logged())
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

} // namespace

extern "C" {

const char* BZ2_bzlibVersion(void)
{
    return Forward<&BZ2_bzlibVersion>(Bzip2(), "BZ2_bzlibVersion");
}

int BZ2_bzBuffToBuffCompress(char* dest, unsigned int* destLen, char* source, unsigned int sourceLen, int blockSize100k,
                             int verbosity, int workFactor)
{
    return Forward<&BZ2_bzBuffToBuffCompress>(Bzip2(), "BZ2_bzBuffToBuffCompress", dest, destLen, source, sourceLen,
                                              blockSize100k, verbosity, workFactor);
}

int BZ2_bzBuffToBuffDecompress(char* dest, unsigned int* destLen, char* source, unsigned int sourceLen, int small,
                               int verbosity)
{
    return Forward<&BZ2_bzBuffToBuffDecompress>(Bzip2(), "BZ2_bzBuffToBuffDecompress", dest, destLen, source, sourceLen,
                                                small, verbosity);
}

int kes_missing_status(int value)
{
    return Forward<&kes_missing_status>(Missing(), "kes_missing_status", value);
}

const char* kes_missing_name(void)
{
    return Forward<&kes_missing_name>(Missing(), "kes_missing_name");
}

void kes_missing_touch(int* value)
{
    Forward<&kes_missing_touch>(Missing(), "kes_missing_touch", value);
}

} // extern "C"

TEST(LazyLibrary, TheFirstCallOpensTheLibraryAndItsCallsReachItWithTheirArguments)
{
    ASSERT_FALSE(Loaded(kBzip2)) << "loaded at start: " << kBzip2;
    EXPECT_EQ(Bzip2().FileName(), kBzip2);
    EXPECT_FALSE(Loaded(kBzip2)) << "made, not yet called: nothing is opened";

    const char* version = BZ2_bzlibVersion();
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(Loaded(kBzip2));
    EXPECT_GE(version[0], '1');

    // Seven arguments of three kinds there, six back: what came back is what went in.
    std::string text(4000, 'k');
    text += "the end of a text that compresses well";
    std::vector<char> packed(text.size() + 600);
    unsigned int packedSize = static_cast<unsigned int>(packed.size());
    ASSERT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &packedSize, text.data(), static_cast<unsigned int>(text.size()), 9,
                                       0, 0),
              0);
    EXPECT_LT(packedSize, text.size());
    std::string unpacked(text.size(), '\0');
    unsigned int unpackedSize = static_cast<unsigned int>(unpacked.size());
    ASSERT_EQ(BZ2_bzBuffToBuffDecompress(unpacked.data(), &unpackedSize, packed.data(), packedSize, 0, 0), 0);
    EXPECT_EQ(unpackedSize, text.size());
    EXPECT_EQ(unpacked, text);
    EXPECT_EQ(CountContaining(kBzip2), 0u) << "nothing went wrong, nothing is logged";
}

TEST(LazyLibrary, AMissingLibraryFailsEveryCallAsTheLibraryWouldAndIsLoggedOnce)
{
    int untouched = 7;
    EXPECT_EQ(kes_missing_status(1), kMissingCode);
    EXPECT_EQ(kes_missing_name(), nullptr);
    kes_missing_touch(&untouched);
    EXPECT_EQ(untouched, 7);
    EXPECT_EQ(kes_missing_status(2), kMissingCode);
    EXPECT_FALSE(Missing().Open());
    EXPECT_EQ(CountContaining("libkes-no-such-library.so.0 could not be opened: "), 1u);
    EXPECT_EQ(CountContaining("has no"), 0u) << "no call is looked up in a library that is not there";
}

TEST(LazyLibrary, ANameTheLibraryLacksIsNullAndLoggedWithItsName)
{
    EXPECT_TRUE(Bzip2().Open());
    EXPECT_EQ(Bzip2().Symbol("kes_no_such_call"), nullptr);
    EXPECT_EQ(CountContaining(std::string(kBzip2) + " has no kes_no_such_call"), 1u);
    EXPECT_NE(Bzip2().Symbol("BZ2_bzlibVersion"), nullptr);
}
