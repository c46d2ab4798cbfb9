// "LogConfig.xml" as a hostile byte string: the file sits in the user's documents folder and is
// read again whenever it changes. Whatever it holds, reading it neither crashes nor reads past
// a bound, and applying what was read leaves every registered logger at a level the log
// manager knows. One log centre serves every input, as one serves the whole process.
#include "CountingOuter.h"
#include "FuzzCheck.h"
#include "ScratchFolder.h"

#include "framework/LogCenter.h"
#include "log/ILogMgr.h"

#include <string>
#include <vector>

namespace {

struct Centre
{
    Centre()
    {
        path = fuzzscratch::Folder("kes-fuzz-logcfg") + "LogConfig.xml";
        fuzzscratch::WriteFile(path, nullptr, 0);
        centre.Init(path.c_str(), (fuzzscratch::Folder("kes-fuzz-logcfg") + "logs").c_str(), false);
        for (const char* name : {"FrameCore", "Network", "TQAVDev"})
            loggers.push_back(centre.RegisterLogger(name, 0, 2, nullptr));
    }
    std::string path;
    CountingOuter outer;
    LogCenter centre{&outer};
    std::vector<int64_t> loggers;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Centre* shared = new Centre;
    fuzzscratch::WriteFile(shared->path, data, size);
    if (shared->centre.LoadConfig())
        shared->centre.ApplyConfig();
    for (int64_t id : shared->loggers)
    {
        const int level = shared->centre.GetLogMgr()->GetLogLevel(id);
        FUZZ_CHECK(level >= Kestrune::LOGLEVEL_INFO && level <= Kestrune::LOGLEVEL_FATAL);
    }
    return 0;
}
