/*
 * Wraps a capture source in plain functions around a handle. WVideo_CapEnc_Create returns a handle
 * only for a source already capturing, and the caller owns it until WVideo_CapEnc_Destroy, which
 * clears the caller's variable. The calls in between forward to the source and turn a null handle
 * into false, 0, an error code or no action. Nothing here locks, so the caller must keep the
 * destroy apart from other calls on the same handle.
 */
#include "WVideo/capture/VideoCapEncApi.h"

#include "WVideo/capture/VideoCapEnc.h"

// The handle is cleared before anything can fail, so except when its own pointer is null the
// caller finds null after an error. A null handle pointer gives E_INVALIDARG, null parameters
// E_POINTER.
HRESULT WVideo_CapEnc_Create(int32_t streamId, const Video_CapEnc_Param* param, void* context,
                             WVideo::VideoEncodedCallback callback, WVideoCapEncHandle* handle)
{
    if (!handle)
        return E_INVALIDARG;
    *handle = nullptr;
    if (!param)
        return E_POINTER;
    auto* source = new WVideo::CVideoCapEnc(streamId, context, callback);
    // Frames may flow before this returns, so the callback must not count on the handle having
    // been written yet.
    const HRESULT hr = source->StartCapture(*param);
    if (FAILED(hr)) {
        // The destructor also stops a driver that opened before the processor refused its
        // settings.
        delete source;
        return hr;
    }
    *handle = source;
    return hr;
}

void WVideo_CapEnc_Destroy(WVideoCapEncHandle* handle)
{
    // A handle already destroyed is null here, so a second call through the same variable does
    // nothing.
    if (!handle || !*handle)
        return;
    (*handle)->StopCapture();
    // The destructor stops the capture again, finds no driver left and goes on to the processor.
    delete *handle;
    *handle = nullptr;
}

void WVideo_CapEnc_SetText3(WVideoCapEncHandle handle, int32_t line, const wchar_t* text, uint32_t color, int32_t num,
                            int32_t den, int32_t x, int32_t y)
{
    if (handle)
        handle->SetText3(line, text, color, num, den, x, y);
}

void WVideo_CapEnc_SetText2(WVideoCapEncHandle handle, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                            int32_t x, int32_t y)
{
    if (handle)
        handle->SetText2(text, color, num, den, x, y);
}

void WVideo_CapEnc_SetText(WVideoCapEncHandle handle, const wchar_t* text)
{
    if (handle)
        handle->SetText(text);
}

bool WVideo_CapEnc_SetRawDataCallback(WVideoCapEncHandle handle, void* context, WVideo::VideoRawCallback callback)
{
    if (!handle)
        return false;
    // The source reports no result, so true means only that there was a handle.
    handle->SetRawDataCallback(context, callback);
    return true;
}

void WVideo_CapEnc_EnableEncode(WVideoCapEncHandle handle, bool enable)
{
    if (handle)
        handle->EnableEncode(enable);
}

bool WVideo_CapEnc_SetUseExternalImageData(WVideoCapEncHandle handle, bool use)
{
    // CVideoCapEnc ignores the flag and answers true, so with such a source the result tells only
    // whether the handle is set.
    return handle && handle->SetUseExternalImageData(use);
}

bool WVideo_CapEnc_SetVideoBitRate(WVideoCapEncHandle handle, uint32_t bitrate)
{
    return handle && handle->SetVideoBitRate(bitrate);
}

bool WVideo_CapEnc_SetVideoMinBitrate(WVideoCapEncHandle handle, uint32_t bitrate)
{
    return handle && handle->SetVideoMinBitrate(bitrate);
}

bool WVideo_CapEnc_SetAdaptationListener(WVideoCapEncHandle handle, IBandwidthAdaptationRangeChange* listener)
{
    return handle && handle->SetAdaptationListener(listener);
}

HRESULT WVideo_CapEnc_SetParam(WVideoCapEncHandle handle, const Video_CapEnc_Param* param)
{
    // Unlike in the create call, a null handle gives E_FAIL here.
    if (!handle)
        return E_FAIL;
    if (!param)
        return E_POINTER;
    // May close and reopen the camera, so on failure the handle stays valid but the capture may
    // have ended.
    return handle->SetParam(*param);
}

bool WVideo_CapEnc_GetParam(WVideoCapEncHandle handle, Video_CapEnc_Param* param)
{
    // False for null parameters as well, which the source checks itself.
    return handle && handle->GetParam(param);
}

void WVideo_CapEnc_ShowCrossbar(WVideoCapEncHandle handle, void* ownerWindow)
{
    if (handle)
        handle->ShowCrossbar(ownerWindow);
}

void WVideo_CapEnc_ShowConfigPage(WVideoCapEncHandle handle, void* ownerWindow)
{
    if (handle)
        handle->ShowConfigPage(ownerWindow);
}

void WVideo_CapEnc_ShowPropertyPage(WVideoCapEncHandle handle, void* ownerWindow)
{
    if (handle)
        handle->ShowPropertyPage(ownerWindow);
}

int32_t WVideo_CapEnc_GetVideoInputInfo(WVideoCapEncHandle handle, int32_t index, wchar_t* name, int32_t size,
                                        int32_t* type)
{
    return handle ? handle->GetVideoInputInfo(index, name, size, type) : 0;
}

int32_t WVideo_CapEnc_SetVideoInput(WVideoCapEncHandle handle, int32_t index, int32_t type, bool byIndex)
{
    if (!handle)
        return 0;
    // Selecting by type drops the index; selecting by index passes the type along too.
    return byIndex ? handle->SetVideoInputByIndex(index, type, byIndex) : handle->SetVideoInputByType(type);
}

int32_t WVideo_CapEnc_GetVideoInputCount(WVideoCapEncHandle handle)
{
    // Zero may mean a null handle, a stopped capture or a driver without inputs.
    return handle ? handle->GetVideoInputCount() : 0;
}

int32_t WVideo_CapEnc_SetVideoColor(WVideoCapEncHandle handle, int32_t which, int32_t value)
{
    return handle ? handle->SetVideoColor(which, value) : 0;
}

int32_t WVideo_CapEnc_GetVideoColor(WVideoCapEncHandle handle, int32_t which, int32_t* value)
{
    return handle ? handle->GetVideoColor(which, value) : 0;
}

void WVideo_CapEnc_WriteVideoSample(WVideoCapEncHandle handle, const uint8_t* buffer, uint32_t size, double time)
{
    // Reaches the encoder only while a driver is open, because the sample travels through it.
    if (handle)
        handle->WriteVideoSample(buffer, size, time);
}

bool WVideo_CapEnc_AdjustVideoParamByWndSize(WVideoCapEncHandle handle, uint16_t width, uint16_t height)
{
    return handle && handle->AdjustVideoParamByWndSize(width, height);
}
