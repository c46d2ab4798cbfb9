// The user file as a hostile byte string: whatever it holds, loading it must neither crash nor
// read past a bound, and what the store saves afterwards must load again. The store saves a
// file per section, so the files live on a memory file system where one is.
#include "ScratchFolder.h"

#include "meetingcore/config/ConfConfig.h"

#include <glob.h>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = fuzzscratch::HomeFolder("kes-fuzz-conf");
    const std::string file = folder + "configData.xml";
    fuzzscratch::WriteFile(file, data, size);
    {
        CConfConfig config;
        config.SetConfigPath((folder + "config.xml").c_str(), folder.c_str());
        config.LoadConfigData();
        VideoParam video;
        config.ReadVideoParam(video, 0);
        config.SaveConfig();
    }
    CConfConfig again;
    again.SetConfigPath((folder + "config.xml").c_str(), folder.c_str());
    again.LoadConfigData();
    // Set-aside copies of damaged inputs would fill the folder over a long run.
    glob_t found = {};
    if (glob((folder + "configData.xml.broken-*").c_str(), 0, nullptr, &found) == 0)
    {
        for (size_t i = 0; i < found.gl_pathc; ++i)
            unlink(found.gl_pathv[i]);
    }
    globfree(&found);
    return 0;
}
