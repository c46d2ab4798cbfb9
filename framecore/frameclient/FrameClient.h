// How the application starts and stops the framework: the framework module's function table
// and the client binding around it.
#pragma once

#include "frameclient/FrameWorkObject.h"
#include "frameclient/IComponentFactory.h"

#include <vector>

// The component modules linked into this program, in load order. Set before FrameClient_Start;
// the framework itself links none of them.
void FrameSetComponentModules(std::vector<FRAMEWORKSDK::FrameModuleGetter> getters);

// The framework module's own table (cbSize 64).
HRESULT FrameWork_GetFuncTable(FrameModuleFuncTable* table);

// Starts the framework once and hands out its component factory (with a reference). A log
// folder that does not exist is dropped. S_OK without touching out when already started.
HRESULT FrameClient_Start(bool runServer, const wchar_t* componentFolder, const wchar_t* logFolder,
                          IComponentFactory** out);
HRESULT FrameClient_Init(bool runServer, const char* componentPath, const char* logFolderUtf8,
                         IComponentFactory** out);
HRESULT FrameClient_Exit();
