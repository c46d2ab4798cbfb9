// The audio library's flat interface: every function takes the manager first and tolerates a
// null manager, answering the value its comment gives.
#pragma once

#include "framework/IUnknown.h"
#include "waudio/AudioManagerBase.h"
#include "waudio/WAudioModule.h"

using WAudioHandle = waudio::CAudioManagerBase*;

// Stores the log function and the module handle, and keeps the framework object's
// configuration centre.
void WAudio_Initialize(void* module, WAudioLogFunction log, IUnknown* framework);
// A manager over the sound server's own streams when a server answers, else over PortAudio (or
// what WAudioSetCreateForTesting installed).
WAudioHandle WAudio_Create();
// Stops play, then capture, then destroys the manager.
void WAudio_Destroy(WAudioHandle manager);
bool WAudio_Init(WAudioHandle manager, const WaveFormatEx* format);                                    // false
bool WAudio_StartCapture(WAudioHandle manager, int index, void* user, waudio::ManagerCaptureFunction function); // false
void WAudio_StopCapture(WAudioHandle manager);
bool WAudio_StartPlay(WAudioHandle manager, int index, void* user, waudio::ManagerPlayFunction function); // false
void WAudio_StopPlay(WAudioHandle manager);
bool WAudio_SetParam(WAudioHandle manager, int type, const int* value, uint32_t size); // false
bool WAudio_GetParam(WAudioHandle manager, int type, int* value, uint32_t size);       // false
int WAudio_GetCapDevCount(WAudioHandle manager);                                        // 0
int WAudio_GetDefaultCapDev(WAudioHandle manager);                                      // -1
int WAudio_GetCapDevName(WAudioHandle manager, int index, wchar_t* name, int length);   // -1
int WAudio_GetPlayDevCount(WAudioHandle manager);                                       // 0
int WAudio_GetDefaultPlayDev(WAudioHandle manager);                                     // -1
int WAudio_GetPlayDevName(WAudioHandle manager, int index, wchar_t* name, int length);  // -1
bool WAudio_GetCapFormat(WAudioHandle manager, WaveFormatEx* format);                  // false
void WAudio_StartDelayDetect(WAudioHandle manager, const char* fileName, int nameLength, void* user,
                             waudio::ManagerDelayFunction function);
void WAudio_StopDelayDetect(WAudioHandle manager);
void WAudio_SetEchoDelayTime(WAudioHandle manager, int ms);
int WAudio_GetCapEnergy(WAudioHandle manager);  // 0
int WAudio_GetPlayEnergy(WAudioHandle manager); // 0

// Test seam: WAudio_Create calls this instead while it is set (null restores the default).
using WAudioCreateFunction = waudio::CAudioManagerBase* (*)();
void WAudioSetCreateForTesting(WAudioCreateFunction create);
