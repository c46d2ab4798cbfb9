// The adaptation thresholds: defaults of both media types, "qos.data" overriding what it names
// (and nothing when it is missing or damaged), InitParam running once, the logged sets and the
// configuration bytes.
#include "wmultiavmp/adjust/AVAutoAdjustParam.h"

#include "CaptureLogMgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace wmultiavmp {
namespace {

// Flattens all twelve fields into one line, so a single comparison checks the whole set and a
// failure shows every value.
std::string Describe(const AVAdjustParamSet& s)
{
    char text[256];
    // Scales are rounded to three decimals, so 1.1 reads "1.100" and a difference below that
    // precision goes unnoticed.
    std::snprintf(text, sizeof(text),
                  "auto=%d good[fecplr=%d plr=%d bovr=%d bfecplr=%d bplr=%d count=%d cpu=%d up=%.3f] "
                  "bad[bovr=%d count=%d down=%.3f]",
                  s.bAuto, s.goodFecPlr, s.goodPlr, s.goodBovr, s.goodBFecPlr, s.goodBPlr,
                  s.goodCount, s.cpuLoad, s.upScale, s.badBovr, s.badCount, s.downScale);
    return text;
}

// The text a line was logged with: without the writer's time and place, and with the line end
// the code passed.
std::string Message(const std::string& line)
{
    // Cuts after the first "] "; a line without that mark is kept whole.
    const size_t start = line.find("] ");
    std::string text = start == std::string::npos ? line : line.substr(start + 2);
    // Erases one character, the carriage return, so "x\r\n" becomes "x\n". Shorter text is left
    // alone, which also keeps size() - 2 from wrapping.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.erase(text.size() - 2, 1);
    return text;
}

class AVAutoAdjustParamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time off each other's file.
        path = std::filesystem::temp_directory_path() /
               ("qos-" + std::to_string(::getpid()) + ".data");
        // A file left by an aborted run with the same id would otherwise be loaded. The tests
        // start with no file and write their own.
        std::filesystem::remove(path);
    }
    void TearDown() override { std::filesystem::remove(path); }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // LoadParam reads it.
    void WriteFile(const std::string& text) { std::ofstream(path) << text; }

    std::filesystem::path path;
};

TEST_F(AVAutoAdjustParamTest, DefaultsOfBothMediaTypes)
{
    // Created before InitParam runs, so that its two lines are captured.
    frametest::CaptureLogMgr log;
    CAVAutoAdjustParam params(path.string());
    params.InitParam();
    EXPECT_EQ(Describe(params.Audio()),
              "auto=1 good[fecplr=0 plr=10 bovr=0 bfecplr=2 bplr=15 count=5 cpu=100 up=1.000] "
              "bad[bovr=25 count=2 down=1.000]");
    // Video differs from audio in four values: cpu 80 for 100, up 1.1 for 1.0, bad count 1 for 2
    // and down 0.5 for 1.0.
    EXPECT_EQ(Describe(params.Video()),
              "auto=1 good[fecplr=0 plr=10 bovr=0 bfecplr=2 bplr=15 count=5 cpu=80 up=1.100] "
              "bad[bovr=25 count=1 down=0.500]");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // The logged text is compared exactly, tabs included. It names BPLR before BFecPLR, the
    // reverse of Describe, and the audio line ends in a full stop where the video line below has
    // none.
    EXPECT_EQ(Message(lines[0]), "INF:CAVAutoAdjustParam::InitParam Audio:bAuto[1],GoodCond[FecPLR:0 PLR:10 "
                        "BOVR:0 \t\tBPLR:15 BFecPLR:2 GoodC:5 CpuLoad:100 Ups:1.000000],"
                        "BadCond[BOVR:25 BadC:2 Dns:1.000000].\n");
    EXPECT_EQ(Message(lines[1]), "INF:CAVAutoAdjustParam::InitParam Video:bAuto[1],GoodCond[FecPLR:0 PLR:10 "
                        "BOVR:0 \t\tBPLR:15 BFecPLR:2 GoodC:5 CpuLoad:80 Ups:1.100000],"
                        "BadCond[BOVR:25 BadC:1 Dns:0.500000]\n");
}

// A file overrides only what it names; a later InitParam neither resets nor logs.
TEST_F(AVAutoAdjustParamTest, FileOverridesAndInitRunsOnce)
{
    WriteFile("<root><audio><autoadjust>0</autoadjust><goodcond><goodcount>3</goodcount>"
              "<upscale>1.25</upscale></goodcond></audio>"
              "<video><goodcond><fecplr>4</fecplr><bplr>20</bplr></goodcond>"
              "<badcond><bovr>40</bovr><badcount>3</badcount><downscale>0.75</downscale></badcond>"
              "</video></root>");
    frametest::CaptureLogMgr log;
    CAVAutoAdjustParam params(path.string());
    params.InitParam();
    params.LoadParam();
    // A second run that took effect would put the audio count back from 3 to 5 and log two more
    // lines.
    params.InitParam();
    EXPECT_EQ(Describe(params.Audio()),
              "auto=0 good[fecplr=0 plr=10 bovr=0 bfecplr=2 bplr=15 count=3 cpu=100 up=1.250] "
              "bad[bovr=25 count=2 down=1.000]");
    EXPECT_EQ(Describe(params.Video()),
              "auto=1 good[fecplr=4 plr=10 bovr=0 bfecplr=2 bplr=20 count=5 cpu=80 up=1.100] "
              "bad[bovr=40 count=3 down=0.750]");
    const auto lines = log.Lines();
    // Two lines from the first InitParam and two from LoadParam.
    ASSERT_EQ(lines.size(), 4u);
    // Here the tabs come before the space after BOVR:0, unlike in the other three lines.
    EXPECT_EQ(Message(lines[2]), "INF:CAVAutoAdjustParam::LoadParam Audio:bAuto[0],GoodCond[FecPLR:0 PLR:10 "
                        "BOVR:0\t\t BPLR:15 BFecPLR:2 GoodC:3 CpuLoad:100 Ups:1.250000],"
                        "BadCond[BOVR:25 BadC:2 Dns:1.000000].\n");
    EXPECT_EQ(Message(lines[3]), "INF:CAVAutoAdjustParam::LoadParam Video:bAuto[1],GoodCond[FecPLR:4 PLR:10 "
                        "BOVR:0 \t\tBPLR:20 BFecPLR:2 GoodC:5 CpuLoad:80 Ups:1.100000],"
                        "BadCond[BOVR:40 BadC:3 Dns:0.750000].\n");
}

// Files that name nothing usable leave the defaults; only a found root is logged.
TEST_F(AVAutoAdjustParamTest, MissingOrDamagedFilesKeepTheDefaults)
{
    struct Case
    {
        const char* name;
        const char* text; // null: no file
        // Lines that LoadParam adds to the two of InitParam: one for each media type once the root
        // is found, else none.
        size_t loadLines;
    };
    // The unclosed file holds a readable bovr of 40 that must still not be applied, so a damaged
    // file counts as a whole. An empty element keeps the default, whereas text that is no number
    // is read as 0.
    const Case cases[] = {
        {"no file", nullptr, 0},
        {"empty file", "", 0},
        {"not XML", "qos=1\n\x01\xff", 0},
        {"unclosed element", "<root><video><badcond><bovr>40</bovr>", 0},
        {"other root", "<config><video><goodcond><plr>1</plr></goodcond></video></config>", 0},
        {"root without sets", "<root/>", 2},
        {"empty elements", "<root><video><autoadjust/><goodcond><plr></plr></goodcond></video></root>", 2},
        {"values in attributes", "<root><video><goodcond plr=\"1\"/></video></root>", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole loop, so the file of the previous case has to go here.
        std::filesystem::remove(path);
        if (c.text)
            WriteFile(c.text);
        // Log and parameters are new for each case: InitParam works once per object, and the line
        // count must start at zero. For "<root/>" it comes to 2 + 2 = 4.
        frametest::CaptureLogMgr log;
        CAVAutoAdjustParam params(path.string());
        params.InitParam();
        params.LoadParam();
        EXPECT_EQ(Describe(params.Audio()), Describe(DefaultAudioAdjustParam()));
        EXPECT_EQ(Describe(params.Video()), Describe(DefaultVideoAdjustParam()));
        EXPECT_EQ(log.Lines().size(), 2 + c.loadLines);
    }
}

// Values are read as atoi and atof read them: text that is no number counts as 0, trailing
// text is ignored, negatives stay negative.
TEST_F(AVAutoAdjustParamTest, ValuesAreReadAsLeadingNumbers)
{
    WriteFile("<root><video><goodcond><plr>abc</plr><bplr>12x</bplr><goodcount>-3</goodcount>"
              "<upscale>2.5e0</upscale></goodcond><badcond><downscale>x</downscale></badcond>"
              "</video></root>");
    CAVAutoAdjustParam params(path.string());
    params.InitParam();
    params.LoadParam();
    const AVAdjustParamSet video = params.Video();
    // The default is 10, so 0 shows that "abc" was applied and not skipped.
    EXPECT_EQ(video.goodPlr, 0);
    EXPECT_EQ(video.goodBPlr, 12);
    EXPECT_EQ(video.goodCount, -3);
    EXPECT_DOUBLE_EQ(video.upScale, 2.5);
    // Replaces the video default of 0.5.
    EXPECT_DOUBLE_EQ(video.downScale, 0.0);
}

TEST_F(AVAutoAdjustParamTest, DefaultPathIsTheDocumentsFolder)
{
    CAVAutoAdjustParam params;
    const std::string file = params.FilePath();
    // Stops a path shorter than the nine characters of "/qos.data" before size() - 9 can wrap and
    // make substr throw.
    ASSERT_GE(file.size(), 9u);
    EXPECT_EQ(file.substr(file.size() - 9), "/qos.data");
}

// Eight bytes in the order the server reads them; values outside a byte are held at its ends.
TEST(AVAutoAdjustParamBytes, ConfigurationBytesInWireOrder)
{
    struct Case
    {
        AVAdjustParamSet set;
        uint8_t expected[8];
    };
    // Every value that has a byte gets its own number, so two swapped bytes show up. bAuto,
    // cpuLoad and the two scales are not part of the eight.
    AVAdjustParamSet distinct;
    distinct.goodFecPlr = 1;
    distinct.goodPlr = 2;
    distinct.goodBovr = 3;
    distinct.goodBFecPlr = 4;
    distinct.goodBPlr = 5;
    distinct.goodCount = 6;
    distinct.badBovr = 7;
    distinct.badCount = 8;
    AVAdjustParamSet outOfRange = distinct;
    // Plain truncation to a byte would turn 256 into 0 and -1 into 255; the expected bytes are 255
    // and 0.
    outOfRange.goodPlr = 256;
    outOfRange.badCount = -1;
    const Case cases[] = {
        {DefaultAudioAdjustParam(), {0, 10, 0, 2, 15, 5, 25, 2}},
        {DefaultVideoAdjustParam(), {0, 10, 0, 2, 15, 5, 25, 1}},
        {distinct, {1, 2, 3, 4, 5, 6, 7, 8}},
        {outOfRange, {1, 255, 3, 4, 5, 6, 7, 0}},
    };
    for (const Case& c : cases)
    {
        uint8_t out[8] = {};
        CAVAutoAdjustParam::ConfigBytes(c.set, out);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << Describe(c.set) << " byte " << i;
    }
}

} // namespace
} // namespace wmultiavmp
