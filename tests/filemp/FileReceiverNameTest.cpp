// The names a download stores its sub-files under: an over-long server name becomes the file
// GUID and, when short and plain, its extension; the result always fits the name field, and
// each decision is logged, whatever it was.
#include "../meetingcore/ModuleLogCapture.h"

#include "filemp/FileLog.h"
#include "filemp/FileReceiver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kZeroGuidText = "{00000000-0000-0000-0000-000000000000}";

TEST(FileReceiverName, LongNamesBecomeTheGuidWithAShortPlainExtensionAndEveryCallIsLogged)
{
    struct Case
    {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"short kept", "report.pdf", "report.pdf"},
        {"255 bytes kept", std::string(251, 'n') + ".txt", std::string(251, 'n') + ".txt"},
        {"256 bytes with its extension", std::string(252, 'n') + ".pdf",
         std::string(kZeroGuidText) + ".pdf"},
        {"no dot", std::string(300, 'n'), kZeroGuidText},
        // The whole field from the last dot on: kept, it would pass the field.
        {"a dot and the whole field", "." + std::string(FILEMP_MAX_NAME - 1, 'x'), kZeroGuidText},
        {"a long extension", std::string(300, 'n') + "." + std::string(40, 'e'), kZeroGuidText},
        {"an extension holding a folder", std::string(300, 'n') + ".d/file", kZeroGuidText},
    };
    conftest::CapturingLog log;
    FileMPSetLog(&log);
    CFileReceiver receiver;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        const std::string out = receiver.AdjustFileName(c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_LT(out.size(), CFileReceiver::kMaxLocalName);
        const std::vector<std::string> expected = {"CFileReceiver::AdjustFileName inFileName = " + c.in + ".\n",
                                                   "CFileReceiver::AdjustFileName outFileName = " + c.out + ".\n"};
        EXPECT_EQ(log.Lines(), expected);
    }
    FileMPSetLog(nullptr);
}

} // namespace
