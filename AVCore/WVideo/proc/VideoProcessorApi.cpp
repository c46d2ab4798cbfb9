/*
 * Turns flat function calls on a handle into method calls on the processor object. A handle from
 * Create belongs to a processor that is already started; the caller passes it to the setters and
 * the sample writer, and finally to Destroy. No state or lock is kept here, so the caller must see
 * that no other thread is using the handle while Destroy runs.
 */
#include "WVideo/proc/VideoProcessorApi.h"

#include "WVideo/proc/VideoProcessor.h"

WVideoProcessor* WVideo_Processor_Create(int32_t streamId, void* context, WVideo::VideoEncodedCallback callback)
{
    auto* processor = new WVideoProcessor(streamId, context, callback);
    if (!processor->Start()) {
        // A failed start is cleaned up here, so the caller sees only null and has nothing to
        // destroy.
        delete processor;
        return nullptr;
    }
    return processor;
}

void WVideo_Processor_Destroy(WVideoProcessor** processor)
{
    // The handle's address is taken so that it can be cleared: a second call through the same
    // variable returns here. Other copies of the handle are not cleared and must not be used
    // afterwards.
    if (!processor || !*processor)
        return;
    (*processor)->Stop();
    delete *processor;
    *processor = nullptr;
}

void WVideo_Processor_EnableEncode(WVideoProcessor* processor, bool enable)
{
    if (processor)
        processor->EnableEncode(enable);
}

bool WVideo_Processor_SetVideoBitRate(WVideoProcessor* processor, uint32_t bitrate)
{
    // False means either no handle or a refusal by the processor; the caller cannot tell which.
    return processor && processor->SetVideoBitRate(bitrate);
}

bool WVideo_Processor_SetVideoMinBitRate(WVideoProcessor* processor, uint32_t bitrate)
{
    return processor && processor->SetVideoMinBitRate(bitrate);
}

bool WVideo_Processor_SetAdaptationListener(WVideoProcessor* processor, IBandwidthAdaptationRangeChange* listener)
{
    return processor && processor->SetAdaptationListener(listener);
}

bool WVideo_Processor_GetEncoderParam(WVideoProcessor* processor, Video_Encoder_Param* param)
{
    return processor && processor->GetEncoderParam(param);
}

bool WVideo_Processor_SetParam(WVideoProcessor* processor, uint32_t profile, const BitmapInfoHeader* format,
                               int32_t frameRate, bool denoise, bool deinterlace, bool vflip,
                               const Video_Encoder_Param* encoderParam)
{
    // The format and the encoder settings are passed on by reference, so both pointers must be
    // checked before they are dereferenced. The other values go on unchecked.
    return processor && format && encoderParam &&
           processor->SetParam(profile, *format, frameRate, denoise, deinterlace, vflip, *encoderParam);
}

void WVideo_Processor_SetRawDataCallback(WVideoProcessor* processor, void* context, WVideo::VideoRawCallback callback)
{
    if (processor)
        processor->SetRawDataCallback(context, callback);
}

void WVideo_Processor_SetText(WVideoProcessor* processor, const wchar_t* text)
{
    // Only the handle is checked; a null text goes on to the processor as it is.
    if (processor)
        processor->SetText(text);
}

void WVideo_Processor_SetText2(WVideoProcessor* processor, const wchar_t* text, uint32_t color, int32_t num,
                               int32_t den, int32_t x, int32_t y)
{
    if (processor)
        processor->SetText2(text, color, num, den, x, y);
}

void WVideo_Processor_SetText3(WVideoProcessor* processor, int32_t line, const wchar_t* text, uint32_t color,
                               int32_t num, int32_t den, int32_t x, int32_t y)
{
    if (processor)
        processor->SetText3(line, text, color, num, den, x, y);
}

void WVideo_Processor_WriteVideoSample(WVideoProcessor* processor, const uint8_t* data, uint32_t length,
                                       uint32_t /*time*/)
{
    if (processor)
        processor->WriteVideoSample(data, length);
}

bool WVideo_Processor_AdjustVideoParamByWndSize(WVideoProcessor* processor, uint16_t width, uint16_t height)
{
    return processor && processor->AdjustVideoParamByWndSize(width, height);
}
