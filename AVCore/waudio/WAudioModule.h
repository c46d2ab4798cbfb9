// The audio library's module-wide values: the log route every class of the library writes
// through and the configuration centre it reads its keys from. The library's entry
// (WAudio_Initialize) sets both; until then nothing is logged and no key is found.
#pragma once

#include "framework/FramePtr.h"
#include "framework/IConfigCenter.h"

#include <cstdint>

// The form of the device module's log function: (source file, line, printf format, ...).
using WAudioLogFunction = void (*)(const char* file, int line, const char* format, ...);

void WAudioSetLogFunction(WAudioLogFunction log);
// Null lets go of the centre held before.
void WAudioSetConfigCenter(IConfigCenter* centre);
// The centre with a reference of its own (empty when none is set).
FRAMEWORKSDK::CFramePtr<IConfigCenter> WAudioGetConfigCenter();

void WAudioLog(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

#define WAUDIO_LOG(...) WAudioLog(__FILE__, __LINE__, __VA_ARGS__)
