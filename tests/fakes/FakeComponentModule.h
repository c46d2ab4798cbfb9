// The fake components as one component module. Put its getter before the program's modules
// (FakeModuleFirst) and the framework creates the fakes in place of the real classes, whether
// those are built yet or not: the framework takes the first module that lists a class.
#pragma once

#include "FakeComponentSet.h"
#include "FakeDesktopShare.h"
#include "FakeFileManager.h"
#include "FakeMultiAVMP.h"
#include "FakeRecording.h"
#include "FakeWhiteBoard.h"

#include "frameclient/FrameWorkObject.h"
#include "framework/FrameModule.h"
#include "multiwhiteboard/MultiWhiteBoardModule.h"

#include <vector>

namespace fakes {

inline constexpr ComponentClassEntry kFakeComponentRows[] = {
    {"AudioDevice", &CLSID_AudioDevice, nullptr, &CreateFake<SetAudioDevice>},
    {"VideoDevice", &CLSID_VideoDevice, nullptr, &CreateFake<SetVideoDevice>},
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &CreateFake<SetRenderManager>},
    {"AudioGroup", &CLSID_AudioGroup, nullptr, &CreateFake<FakeAudioGroup>},
    {"ScreenRecorder", &CLSID_ScreenRecorder, nullptr, &CreateFake<FakeScreenRecorder>},
    {"MultiAVMP", &CLSID_FakeMultiAVMP, nullptr, &CreateFake<FakeMultiAVMP>},
    {"VncHostMP", &CLSID_VncHostMP, nullptr, &CreateFake<FakeVncHost>},
    {"VncViewMP", &CLSID_VncViewMP, nullptr, &CreateFake<FakeVncView>},
    {"FileManager2", &CLSID_FileManager2, nullptr, &CreateFake<FakeFileManager>},
    {"MultiWhiteBoard", &multiwhiteboard::CLSID_MultiWhiteBoard, nullptr, &CreateFake<FakeWhiteBoard>},
    {"MultiWBGraphicsHelper", &multiwhiteboard::CLSID_MultiWBGraphicsHelper, nullptr,
     &CreateFake<FakeGraphicsHelper>}};
inline constexpr uint32_t kFakeComponentRowCount = sizeof(kFakeComponentRows) / sizeof(kFakeComponentRows[0]);

inline HRESULT FakeComponents_GetFuncTable(FrameModuleFuncTable* table)
{
    FrameModuleFuncTable entries{};
    entries.pfnGetVersion = &FrameModuleGetVersion;
    entries.pfnGetClassTable = [](const ComponentClassEntry** rows, uint32_t* count, uint32_t) {
        return FrameModuleAnswerClassTable(kFakeComponentRows, kFakeComponentRowCount, rows, count);
    };
    entries.pfnCanUnloadNow = &FrameModuleCanUnloadNow;
    entries.pfnCreateComponent = [](REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out) {
        return FrameModuleCreateComponent(clsid, iid, outer, framework, out, kFakeComponentRows,
                                          kFakeComponentRowCount);
    };
    return FrameModuleFillFuncTable(table, entries);
}

// The program's module list with the fakes in front.
inline std::vector<FRAMEWORKSDK::FrameModuleGetter> FakeModuleFirst(std::vector<FRAMEWORKSDK::FrameModuleGetter> modules)
{
    modules.insert(modules.begin(), &FakeComponents_GetFuncTable);
    return modules;
}

} // namespace fakes
