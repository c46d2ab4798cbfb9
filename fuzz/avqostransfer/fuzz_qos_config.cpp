// "QosCfg.xml" as a hostile byte string: loading it must neither crash nor read past a bound,
// and what the store saves afterwards is in range and loads back as saved.
#include "FuzzCheck.h"
#include "ScratchFolder.h"

#include "avqostransfer/ParamConfig.h"

#include <cmath>

using avqos_transfer::CParamConfig;
using avqos_transfer::QosParam;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fuzzscratch::Folder("kes-fuzz-qoscfg") + CParamConfig::kFileName;
    fuzzscratch::WriteFile(file, data, size);
    CParamConfig config(file);
    config.LoadParam();
    config.SaveParam();
    QosParam saved;
    config.GetParam(&saved);
    FUZZ_CHECK(saved.ALostDuration >= 20 && saved.ALostDuration <= 640);
    FUZZ_CHECK(saved.VLostDuration >= 20 && saved.VLostDuration <= 640);
    FUZZ_CHECK(saved.ARScale >= 0 && saved.ARScale <= 0.75 && saved.VRScale >= 0 && saved.VRScale <= 0.5);

    CParamConfig again(file);
    again.LoadParam();
    QosParam reread;
    again.GetParam(&reread);
    // The scales travel as "%.3f": half a thousandth off, and a hair more for the binary form.
    constexpr double kRounding = 0.0005 + 1e-9;
    FUZZ_CHECK(reread.ALostDuration == saved.ALostDuration && reread.VLostDuration == saved.VLostDuration);
    FUZZ_CHECK(std::fabs(reread.ARScale - saved.ARScale) <= kRounding && std::fabs(reread.VRScale - saved.VRScale) <= kRounding);
    return 0;
}
