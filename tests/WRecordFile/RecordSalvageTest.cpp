// The end of the whole fragments of a recording's file, from box sequences written by hand:
// cut-off boxes, sizes past the end and sizes that would wrap are never read past.
#include "WRecordFile/RecordSalvage.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A box of the given total size (header included) and type; size 1 writes a 64-bit size.
void AddBox(std::vector<uint8_t>& file, const char* type, uint64_t size, bool large = false, size_t body = SIZE_MAX)
{
    // Box fields are big-endian: the highest byte goes first.
    const auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(static_cast<uint8_t>(v >> shift));
    };
    // A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes the
    // header 16 bytes instead of 8.
    put32(large ? 1 : static_cast<uint32_t>(size));
    file.insert(file.end(), type, type + 4);
    size_t header = 8;
    if (large)
    {
        put32(static_cast<uint32_t>(size >> 32));
        put32(static_cast<uint32_t>(size));
        header = 16;
    }
    // A given body length overrides the filler, so the size field can claim more or less than the
    // file holds. Without it the box is exactly as long as it says, and a size below the header
    // adds no filler.
    const size_t fill = body != SIZE_MAX ? body : (size > header ? static_cast<size_t>(size - header) : 0);
    file.insert(file.end(), fill, 0);
}

// Each row pairs a file with the offset just past its last complete moof and mdat pair, or 0 when
// there is none. Most rows start with the same 48 bytes and a first pair of 20 + 100, so an
// expected 168 means that the first pair counts and what follows it does not.
TEST(RecordSalvage, WholeFragmentsEndAtTheLastMdatAfterAMoofAfterTheMoov)
{
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t expected;
    };
    std::vector<Row> rows;
    // Runs the box calls on an empty vector and returns it, so that a row can be written as one
    // expression.
    const auto make = [](auto&& build) {
        std::vector<uint8_t> f;
        build(f);
        return f;
    };
    // ftyp 16, moov 32: fragments start at 48.
    const auto head = [](std::vector<uint8_t>& f) {
        AddBox(f, "ftyp", 16);
        AddBox(f, "moov", 32);
    };
    rows.push_back({"empty", {}, 0});
    rows.push_back({"index only", make(head), 0});
    // 48 + 20 + 100 = 168 ends the first pair, and 20 + 60 more gives 248.
    rows.push_back({"two fragments", make([&](auto& f) {
                        head(f);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", 100);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", 60);
                    }),
                    248});
    // The last mdat claims 60 bytes from offset 188, up to 248, but only its header and 10 bytes
    // exist and the file ends at 206.
    rows.push_back({"the second mdat cut off", make([&](auto& f) {
                        head(f);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", 100);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", 60, false, 10);
                    }),
                    168});
    rows.push_back({"a moof without its mdat", make([&](auto& f) {
                        head(f);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", 100);
                        AddBox(f, "moof", 20);
                    }),
                    168});
    // Three bytes are too few for even the smallest header of 8.
    rows.push_back({"a header cut off", make([&](auto& f) {
                        head(f);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", 100);
                        f.insert(f.end(), {0, 0, 0});
                    }),
                    168});
    // The trailer is cut short as well, and neither its presence nor its damage moves the end of
    // the pair before it.
    rows.push_back({"the trailer after the last fragment", make([&](auto& f) {
                        head(f);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", 100);
                        AddBox(f, "mfra", 30, false, 5);
                    }),
                    168});
    // The pair is complete, but without the moov ahead of it the answer is 0.
    rows.push_back({"no moov before the fragments", make([](auto& f) {
                        AddBox(f, "ftyp", 16);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", 100);
                    }),
                    0});
    rows.push_back({"an mdat with no moof", make([&](auto& f) {
                        head(f);
                        AddBox(f, "mdat", 100);
                    }),
                    0});
    // The 40 bytes include the 16-byte header: 48 + 20 + 40 = 108.
    rows.push_back({"a 64-bit size", make([&](auto& f) {
                        head(f);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", 40, true);
                    }),
                    108});
    // The last mdat starts at 188. Adding its size in 64 bits would wrap to 179, which lies inside
    // the 212-byte file, so a plain sum compared with the file's length would accept it.
    rows.push_back({"a 64-bit size that would wrap", make([&](auto& f) {
                        head(f);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", 100);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", UINT64_MAX - 8, true, 8);
                    }),
                    168});
    // A size of 4 cannot cover the 8-byte header, so the walk ends there and the mdat behind it is
    // not counted.
    rows.push_back({"a size smaller than its header", make([&](auto& f) {
                        head(f);
                        AddBox(f, "moof", 4, false, 16);
                        AddBox(f, "mdat", 100);
                    }),
                    0});
    // In the MP4 format a size of zero means the box runs to the end of the file; here such an
    // mdat is expected not to count as whole.
    rows.push_back({"a size of zero", make([&](auto& f) {
                        head(f);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", 100);
                        AddBox(f, "moof", 20);
                        AddBox(f, "mdat", 0, false, 50);
                    }),
                    168});

    kes_test::TempDir dir{"salvage"};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string path = dir.File("boxes.mp4");
        // Every row reuses the same path, so O_TRUNC is needed to remove the bytes of a longer row
        // before it.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, row.bytes.data(), row.bytes.size()), static_cast<ssize_t>(row.bytes.size()));
        // The write left the descriptor's offset at the end of the file, so the function has to
        // find the start by itself.
        EXPECT_EQ(wrecordfile::WholeFragmentsEnd(fd), row.expected);
        ::close(fd);
    }
}

// A file of boxes that holds no media is cut back but never called playable.
TEST(RecordSalvage, AFileWithNoMediaIsNotPlayable)
{
    kes_test::TempDir dir{"salvage"};
    std::vector<uint8_t> bytes;
    // The box layout is sound, with a whole pair ending at 168 and a lone moof after it, but the
    // bodies are all zeros and describe no track.
    AddBox(bytes, "ftyp", 16);
    AddBox(bytes, "moov", 32);
    AddBox(bytes, "moof", 20);
    AddBox(bytes, "mdat", 100);
    AddBox(bytes, "moof", 20);
    const std::string path = dir.File("nothing.mp4");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    // Zero is the answer both for a file without media and for one that does not exist. The
    // descriptor is closed first because this call works from the path.
    EXPECT_EQ(wrecordfile::SalvageFragments(path), 0u);
    EXPECT_EQ(wrecordfile::SalvageFragments(dir.File("missing.mp4")), 0u);
}

} // namespace
