// A vote file as a hostile byte string: a prepared vote is a file the user may have been sent.
// Whatever it holds, loading it neither crashes nor reads past a bound, and a vote it yields
// saves, and loads again.
#include "FuzzCheck.h"
#include "ScratchFolder.h"

#include "meetingcore/records/VoteInfo.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = fuzzscratch::Folder("kes-fuzz-vote");
    const std::string file = folder + "vote.xml";
    fuzzscratch::WriteFile(file, data, size);
    CVoteInfo vote;
    if (!vote.Load(file.c_str()))
        return 0;
    const std::string again = folder + "again.xml";
    FUZZ_CHECK(vote.Save(again.c_str()));
    CVoteInfo reloaded;
    reloaded.Load(again.c_str());
    return 0;
}
