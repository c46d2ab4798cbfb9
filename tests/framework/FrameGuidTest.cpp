// Identifier comparison and creation.
#include "framework/FrameGuid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The length is passed explicitly because an identifier may contain zero bytes; the string form
// gives std::set an ordering.
std::string Bytes(const GUID& id) { return std::string(reinterpret_cast<const char*>(&id), sizeof(id)); }

TEST(FrameGuidTest, EqualityLooksAtAllSixteenBytes)
{
    const GUID a = {0x122CF2D6, 0x086D, 0x4E0A, {0xAB, 0x0A, 0xC5, 0xDD, 0xBA, 0xDB, 0x40, 0xB9}};
    EXPECT_TRUE(IsEqualGUID(a, a));
    for (size_t i = 0; i < sizeof(GUID); ++i)
    {
        // A fresh copy each time, so exactly one bit differs and a skipped byte is named in the
        // failure.
        GUID b = a;
        reinterpret_cast<unsigned char*>(&b)[i] ^= 0x01;
        EXPECT_FALSE(IsEqualGUID(a, b)) << "byte " << i;
    }
}

TEST(FrameGuidTest, NullTargetIsRefused) { EXPECT_EQ(FrameCreateGUID(nullptr), E_POINTER); }

TEST(FrameGuidTest, EveryByteComesFromTheRandomSource)
{
    // A byte the generator does not write would keep the fill pattern in every id.
    constexpr int kIds = 64;
    // Counts, per byte position, how many ids still show 0x5A. A random byte does so once in 256
    // times, about 0.25 hits in 64 ids, while an unwritten one scores 64; the limit of 16
    // separates the two clearly.
    std::vector<int> keptPattern(sizeof(GUID), 0);
    for (int n = 0; n < kIds; ++n)
    {
        GUID id;
        std::memset(&id, 0x5A, sizeof(id));
        ASSERT_EQ(FrameCreateGUID(&id), S_OK);
        for (size_t i = 0; i < sizeof(GUID); ++i)
            keptPattern[i] += reinterpret_cast<const unsigned char*>(&id)[i] == 0x5A ? 1 : 0;
    }
    for (size_t i = 0; i < sizeof(GUID); ++i)
        EXPECT_LT(keptPattern[i], kIds / 4) << "byte " << i << " looks unwritten";
}

TEST(FrameGuidTest, IdsMadeInOneBurstAreDistinct)
{
    std::set<std::string> seen;
    for (int n = 0; n < 20000; ++n)
    {
        // Zeroed first, so an id left unwritten would repeat and fail the insert.
        GUID id{};
        ASSERT_EQ(FrameCreateGUID(&id), S_OK);
        ASSERT_TRUE(seen.insert(Bytes(id)).second) << "duplicate after " << n << " ids";
    }
}

TEST(FrameGuidTest, LeavesTheProcessRandomGeneratorAlone)
{
    // Reseeding rand() from the clock would make every other user's sequence predictable and
    // repeat it within a second.
    std::srand(1234);
    std::vector<int> expected;
    for (int i = 0; i < 8; ++i)
        expected.push_back(std::rand());

    // The same seed restarts the same sequence, so a call to rand() or srand() inside
    // FrameCreateGUID would shift or replace the numbers that follow.
    std::srand(1234);
    std::vector<int> observed;
    for (int i = 0; i < 8; ++i)
    {
        GUID id;
        ASSERT_EQ(FrameCreateGUID(&id), S_OK);
        observed.push_back(std::rand());
    }
    EXPECT_EQ(observed, expected);
}

} // namespace
