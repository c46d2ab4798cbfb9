// The camera list of the video module, over the platform camera layer: how many cameras, the
// name of one, and the records the device manager keeps of them. Also the entries the device
// manager calls that have nothing to do on this platform.
#pragma once

#include "WVideo/VideoCapDevInfo.h"

#include <cstdint>

// The number of cameras.
int32_t WVideo_GetCaptureDeviceCount();
// The camera's name in UTF-8, at most 1,023 bytes, into a zero-filled 1,024-byte buffer; an
// index out of range names the default camera. -1 for a null buffer or when there is no camera.
int32_t WVideo_GetCaptureDeviceNameUtf8(int32_t index, char* buffer);
// The camera's name as wide characters, at most capacity − 1 of them and terminated;
// "Default Video Capture" when it cannot be read. 0 (nothing written) for a null name or a
// capacity below 64; else the characters written, or 1 for an empty text.
int32_t WVideo_GetCaptureDeviceName(int32_t index, wchar_t* name, int32_t capacity);
// One record per camera in list order, at most capacity: device id = position, identifier,
// name and description of at most 255 characters; the plug-in field is left as the caller set
// it. Returns the number filled; 0 for a null array.
int32_t WVideo_GetCaptureDeviceInfo(VideoCapDevInfo* records, int32_t capacity);

// The five device-manager entries (device change, plug-in added and removed, construction and
// its slot 13) that do nothing here.
int32_t WVideo_StubZero();
