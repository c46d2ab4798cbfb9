// The C interface of the capture-and-encode source: a handle is the source's interface; every
// function checks it for null and then answers as its comment says.
#pragma once

#include "WVideo/capture/VideoCapEncInterface.h"
#include "WVideo/proc/VideoEncodedCallback.h"

using WVideoCapEncHandle = WVideo::CVideoCapEncInterface*;

// E_INVALIDARG for a null handle. Otherwise makes a source, starts it (the camera opens) and
// hands it out; a failed start deletes it, leaves *handle null and returns the start's code.
HRESULT WVideo_CapEnc_Create(int32_t streamId, const Video_CapEnc_Param* param, void* context,
                             WVideo::VideoEncodedCallback callback, WVideoCapEncHandle* handle);
// Stops, deletes and clears *handle.
void WVideo_CapEnc_Destroy(WVideoCapEncHandle* handle);

void WVideo_CapEnc_SetText3(WVideoCapEncHandle handle, int32_t line, const wchar_t* text, uint32_t color, int32_t num,
                            int32_t den, int32_t x, int32_t y);
void WVideo_CapEnc_SetText2(WVideoCapEncHandle handle, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                            int32_t x, int32_t y);
void WVideo_CapEnc_SetText(WVideoCapEncHandle handle, const wchar_t* text);
// True whenever the source was there to call.
bool WVideo_CapEnc_SetRawDataCallback(WVideoCapEncHandle handle, void* context, WVideo::VideoRawCallback callback);
void WVideo_CapEnc_EnableEncode(WVideoCapEncHandle handle, bool enable);
bool WVideo_CapEnc_SetUseExternalImageData(WVideoCapEncHandle handle, bool use);
bool WVideo_CapEnc_SetVideoBitRate(WVideoCapEncHandle handle, uint32_t bitrate);
bool WVideo_CapEnc_SetVideoMinBitrate(WVideoCapEncHandle handle, uint32_t bitrate);
bool WVideo_CapEnc_SetAdaptationListener(WVideoCapEncHandle handle, IBandwidthAdaptationRangeChange* listener);
// E_FAIL for a null handle.
HRESULT WVideo_CapEnc_SetParam(WVideoCapEncHandle handle, const Video_CapEnc_Param* param);
bool WVideo_CapEnc_GetParam(WVideoCapEncHandle handle, Video_CapEnc_Param* param);
void WVideo_CapEnc_ShowCrossbar(WVideoCapEncHandle handle, void* ownerWindow);
void WVideo_CapEnc_ShowConfigPage(WVideoCapEncHandle handle, void* ownerWindow);
void WVideo_CapEnc_ShowPropertyPage(WVideoCapEncHandle handle, void* ownerWindow);
int32_t WVideo_CapEnc_GetVideoInputInfo(WVideoCapEncHandle handle, int32_t index, wchar_t* name, int32_t size,
                                        int32_t* type);
// By index (index, type, byIndex) when byIndex is true, else by type.
int32_t WVideo_CapEnc_SetVideoInput(WVideoCapEncHandle handle, int32_t index, int32_t type, bool byIndex);
int32_t WVideo_CapEnc_GetVideoInputCount(WVideoCapEncHandle handle);
int32_t WVideo_CapEnc_SetVideoColor(WVideoCapEncHandle handle, int32_t which, int32_t value);
int32_t WVideo_CapEnc_GetVideoColor(WVideoCapEncHandle handle, int32_t which, int32_t* value);
void WVideo_CapEnc_WriteVideoSample(WVideoCapEncHandle handle, const uint8_t* buffer, uint32_t size, double time);
bool WVideo_CapEnc_AdjustVideoParamByWndSize(WVideoCapEncHandle handle, uint16_t width, uint16_t height);
