// The PCM format record, frame sizing and the WAV header check against sox-made files.
#include "AudioTestUtil.h"
#include "Command.h"
#include "TempDir.h"

#include "waudiofilter/conversion/WaveFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the PCM format arithmetic and the yes-or-no verdict on WAV headers. The first test
// compares computed fields and byte counts with values worked out by hand. The other two judge
// headers: one damages a minimal valid header field by field, and the other takes real files from
// sox and derives the expected verdict from what soxi says about them.
TEST(WaveFormatTest, PcmRecordAndFrameSizes)
{
    WaveFormatEx format;
    // Fills the record with a non-zero pattern, so that a field InitPcmWaveFormat left unset would
    // show up; cbSize, for instance, would not read as 0.
    std::memset(&format, 0xAB, sizeof format);
    InitPcmWaveFormat(&format, 48000, 2);
    EXPECT_EQ(format.wFormatTag, 1);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 48000u);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nAvgBytesPerSec, 192000u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.cbSize, 0);

    // Only the two source fields are changed by hand. UpdatePcmWaveFormat must derive the rest
    // from them: one channel of 2 bytes gives a block of 2, and 16000 blocks give 32000 bytes a
    // second.
    format.nChannels = 1;
    format.nSamplesPerSec = 16000;
    UpdatePcmWaveFormat(&format);
    EXPECT_EQ(format.nBlockAlign, 2);
    EXPECT_EQ(format.nAvgBytesPerSec, 32000u);

    // The 44100 Hz row with 3 ms does not divide evenly: 132.3 samples are cut to 132, which is
    // 264 bytes. A duration of 0 gives 0 bytes.
    struct
    {
        uint32_t rate;
        uint16_t channels;
        uint32_t ms;
        uint32_t bytes;
    } const cases[] = {{16000, 1, 20, 640}, {48000, 2, 20, 3840}, {44100, 2, 10, 1764},
                       {8000, 1, 1, 16},    {44100, 1, 3, 264},   {48000, 2, 0, 0}};
    for (const auto& c : cases)
    {
        InitPcmWaveFormat(&format, c.rate, c.channels);
        EXPECT_EQ(WaveFormatBytesForMs(format, c.ms), c.bytes) << c.rate << "/" << c.channels << "/" << c.ms;
    }
}

// A canonical header, then one field at a time made wrong.
TEST(WaveFormatTest, HeaderFieldsEachMatter)
{
    // The size fields and the byte rate stay zero and the header is still accepted, so the check
    // does not depend on them.
    unsigned char good[44] = {};
    std::memcpy(good, "RIFF", 4);
    std::memcpy(good + 8, "WAVEfmt ", 8);
    good[16] = 16;
    good[20] = 1;     // PCM
    good[22] = 2;     // channels
    good[24] = 0x80;  // 48000 = 0xBB80
    good[25] = 0xBB;
    good[32] = 4;
    good[34] = 16;    // bits
    std::memcpy(good + 36, "data", 4);
    // This has to hold first, or the rejections below would prove nothing about the single field
    // that was changed.
    ASSERT_TRUE(CheckWavFileHeader(good, sizeof good));

    // Each entry overwrites one byte of a fresh copy. The last one sets the high byte of the
    // format tag, making it 0x0101, so a check that read only the low byte would wrongly accept
    // it.
    struct
    {
        const char* name;
        size_t offset;
        unsigned char value;
    } const breaks[] = {{"riff", 0, 'X'},    {"wave", 9, 'X'},      {"fmt", 12, 'X'}, {"data", 39, 'X'},
                        {"bits 8", 34, 8},   {"bits 24", 34, 24},   {"channels 0", 22, 0},
                        {"channels 3", 22, 3}, {"rate 22050", 24, 0x22}, {"tag 3", 20, 3}, {"tag high", 21, 1}};
    for (const auto& b : breaks)
    {
        unsigned char bad[44];
        std::memcpy(bad, good, sizeof bad);
        bad[b.offset] = b.value;
        // 22050 is 0x5622 and needs both low bytes of the rate, stored low byte first. Changing
        // just the first would give 0xBB22, which is 47906.
        if (std::string(b.name) == "rate 22050")
        {
            bad[24] = 0x22;
            bad[25] = 0x56;
        }
        EXPECT_FALSE(CheckWavFileHeader(bad, sizeof bad)) << b.name;
    }
    // Fewer than 44 bytes are never read.
    EXPECT_FALSE(CheckWavFileHeader(good, 43));
    // The length is sufficient here, so it is the null pointer itself that must be refused.
    EXPECT_FALSE(CheckWavFileHeader(nullptr, 44));
}

struct SoxCase
{
    int rate;
    int channels;
    int bits;
    // The name sox takes after -e, which differs from the wording soxi prints for the same
    // encoding.
    const char* encoding;
};

// Files made by sox in many formats; the verdict must match what soxi reports of each file.
TEST(WaveFormatTest, SoxFilesJudgedAsSoxiDescribesThem)
{
    ASSERT_TRUE(kes_test::HaveProgram("sox"));
    ASSERT_TRUE(kes_test::HaveProgram("soxi"));
    const SoxCase cases[] = {
        {16000, 1, 16, "signed-integer"}, {48000, 2, 16, "signed-integer"}, {44100, 1, 16, "signed-integer"},
        {44100, 2, 16, "signed-integer"}, {8000, 1, 16, "signed-integer"},  {32000, 2, 16, "signed-integer"},
        {22050, 1, 16, "signed-integer"}, {96000, 2, 16, "signed-integer"}, {16000, 1, 8, "unsigned-integer"},
        {16000, 1, 24, "signed-integer"}, {48000, 2, 32, "signed-integer"}, {16000, 1, 32, "floating-point"},
        {48000, 2, 32, "floating-point"}, {16000, 3, 16, "signed-integer"}, {8000, 1, 8, "a-law"},
    };
    kes_test::TempDir dir("kes-audio");
    for (const SoxCase& c : cases)
    {
        const std::string label = std::to_string(c.rate) + "Hz " + std::to_string(c.channels) + "ch " +
                                  std::to_string(c.bits) + "bit " + c.encoding;
        // Each case overwrites the same file, so it must be made, described and checked before the
        // next one starts.
        const std::string path = dir.File("t.wav");
        const kes_test::CommandResult sox =
            kes_test::Run("sox -n -r " + std::to_string(c.rate) + " -c " +
                          std::to_string(c.channels) + " -b " + std::to_string(c.bits) + " -e " +
                          c.encoding + " " + path + " synth 0.05 sine 440 2>&1");
        ASSERT_EQ(sox.exitCode, 0) << label;

        // The four calls print one value per line, in the order in which sscanf reads them.
        const std::string soxi = kes_test::Run("soxi -r " + path + "; soxi -c " + path +
                                               "; soxi -b " + path + "; soxi -e " + path)
                                     .output;
        int rate = 0, channels = 0, bits = 0;
        char encoding[64] = {};
        // The encoding contains spaces, so the last field reads up to the line end, limited to 63
        // characters to leave room for the terminator.
        ASSERT_EQ(std::sscanf(soxi.c_str(), "%d %d %d %63[^\n]", &rate, &channels, &bits, encoding), 4) << soxi;
        // Computed from the soxi report and not from the case table, so it describes the file that
        // was really written. For example, 22050 Hz mono fails on the rate alone, and the file
        // with 3 channels on the channel count alone.
        const bool playable = std::string(encoding) == "Signed Integer PCM" && bits == 16 &&
                              (channels == 1 || channels == 2) &&
                              (rate == 8000 || rate == 16000 || rate == 32000 || rate == 44100 || rate == 48000);

        const std::vector<uint8_t> file = audiotest::ReadFile(path);
        EXPECT_EQ(CheckWavFileHeader(file.data(), file.size()), playable) << label << " / soxi: " << soxi;
    }
}

} // namespace
