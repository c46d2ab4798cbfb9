// The framework of a benchmark program: started once, on first use, against a private home
// folder below /tmp (named after the program), so that its logs never touch the real one.
#pragma once

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"

#include <cstdlib>
#include <string>

namespace vncbench {

inline IComponentFactory* Framework(const char* name)
{
    static IComponentFactory* factory = [name] {
        std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
        if (mkdtemp(pattern.data()))
            setenv("HOME", pattern.c_str(), 1);
        FrameSetComponentModules(ComponentModuleList());
        IComponentFactory* f = nullptr;
        FrameClient_Start(false, L"", nullptr, &f);
        return f;
    }();
    return factory;
}

} // namespace vncbench
