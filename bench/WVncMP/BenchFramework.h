// The framework of a benchmark program: started once, on first use, against a private home
// folder below /tmp (named after the program, removed when the program ends), so that its logs
// never touch the real one.
#pragma once

#include "BenchHome.h"
#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"

namespace vncbench {

inline IComponentFactory* Framework(const char* name)
{
    static IComponentFactory* factory = [name] {
        benchsupport::UsePrivateHome(name);
        FrameSetComponentModules(ComponentModuleList());
        IComponentFactory* f = nullptr;
        FrameClient_Start(false, L"", nullptr, &f);
        return f;
    }();
    return factory;
}

} // namespace vncbench
