// The video module's entry: its log route, configuration centre and module handle, and the
// number/text helpers the media sessions use for identifiers carried as text.
#pragma once

#include "framework/IConfigCenter.h"
#include "framework/FramePtr.h"

#include <cstdint>
#include <string>

// Every log line of the video module goes through this function; none until initialised.
using WVideoLogCallback = void (*)(const char* file, int line, const char* format, ...);

// Stores the log callback, loads the codec table, asks the framework for its configuration
// centre and hands it to the hardware-codec counters. The last call wins. Returns 1.
int WVideo_Initialize(uint32_t moduleHandle, WVideoLogCallback log, IUnknown* frameworkUnknown);
// Unloads the codec table and lets go of the configuration centre.
void WVideo_Release();

// The configuration centre from the last initialisation (empty when none).
FRAMEWORKSDK::CFramePtr<IConfigCenter> WVideo_GetConfigCenter();
uint32_t WVideo_GetModuleHandle();

std::string IntToString(int32_t value);
std::string UIntToString(uint32_t value);
// 0 for an empty text, else atoi.
int32_t StringToInt(const std::string& text);
// 0 for an empty text, else atoi cut to its low 8 bits.
uint8_t StringToUInt8(const std::string& text);
