// "qos.data" as a hostile byte string: a file in the user's documents folder that a site may
// hand out. Whatever it holds, loading it neither crashes nor reads past a bound, and the
// values it yields turn into the eight bytes of a stream's QoS configuration.
#include "ScratchFolder.h"

#include "wmultiavmp/adjust/AVAutoAdjustParam.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fuzzscratch::Folder("kes-fuzz-qos") + wmultiavmp::CAVAutoAdjustParam::kFileName;
    fuzzscratch::WriteFile(file, data, size);
    wmultiavmp::CAVAutoAdjustParam params(file);
    params.InitParam();
    params.LoadParam();
    uint8_t bytes[8];
    wmultiavmp::CAVAutoAdjustParam::ConfigBytes(params.Audio(), bytes);
    wmultiavmp::CAVAutoAdjustParam::ConfigBytes(params.Video(), bytes);
    return 0;
}
