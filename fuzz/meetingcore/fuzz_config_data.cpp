// The user file as a hostile byte string: whatever it holds, loading it must neither crash nor
// read past a bound, and what the store saves afterwards must load again.
#include "meetingcore/ConfConfig.h"

#include <cstdio>
#include <cstdlib>
#include <glob.h>
#include <string>
#include <unistd.h>

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/kes-fuzz-conf-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            std::abort();
        setenv("HOME", made, 1); // default paths stay inside the scratch folder
        return std::string(made) + "/";
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = Folder();
    const std::string file = folder + "configData.xml";
    if (FILE* out = std::fopen(file.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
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
    // Set-aside copies of damaged inputs would fill the disk over a long run.
    glob_t found = {};
    if (glob((folder + "configData.xml.broken-*").c_str(), 0, nullptr, &found) == 0)
    {
        for (size_t i = 0; i < found.gl_pathc; ++i)
            unlink(found.gl_pathv[i]);
    }
    globfree(&found);
    return 0;
}
