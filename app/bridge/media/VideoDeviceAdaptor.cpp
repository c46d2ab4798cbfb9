/*
 * Forwards calls to the video device that the container holds at one index, converting parameter
 * objects, texts and integer widths on the way. initWithIndex binds index and device together, and
 * Device repeats the lookup before a call is forwarded. Parameters travel through a zeroed record
 * filled by one shared field list, names and overlay texts through fixed wide buffers. The answer
 * without a device differs: it is 0 in most methods, -1 for the device id, and 1 for stopping
 * capture and for adding or removing a sink.
 */
#include "bridge/media/VideoDeviceAdaptor.h"

#include "bridge/container/BridgeDataContainer.h"
#include "bridge/converters/FieldCopy.h"
#include "bridge/media/DeviceText.h"

#include "WVideo/IVideoDevice.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include <limits>
#include <vector>

namespace {

// The sixteen fields the adaptor carries, both ways from one list.
template <class Record, class Capture, class Encoder, class Copy>
void CopyCapEncFields(Record& record, Capture& capture, Encoder& encoder, Copy copy)
{
    // Each line passes the record's field first and the object's second; the functor decides which
    // is written, ToRecord or ToObject. A pair in the wrong order would therefore break both
    // directions. Record is deduced as const when the record is the source.
    copy(record.capParam.nCapDevIndex, capture.nCapDevIndex);
    copy(record.capParam.nWidth, capture.nWidth);
    copy(record.capParam.nHeight, capture.nHeight);
    copy(record.capParam.nFrameRate, capture.nFrameRate);
    copy(record.capParam.nVideoInputIndex, capture.nVideoInputIndex);
    copy(record.capParam.nVideoStandand, capture.nVideoStandand);
    copy(record.capParam.bVideoDenoise, capture.bVideoDenoise);
    copy(record.capParam.bVFlip, capture.bVFlip);
    copy(record.capParam.nVideoCsp, capture.nVideoCsp);
    copy(record.encParam.nEncoderID, encoder.nEncoderID);
    copy(record.encParam.nEncoderMode, encoder.nEncoderMode);
    copy(record.encParam.nFrameRate, encoder.nFrameRate);
    copy(record.encParam.nVBRQuality, encoder.nVBRQuality);
    copy(record.encParam.nQuality, encoder.nQuality);
    copy(record.encParam.nBitRate, encoder.nBitRate);
    copy(record.encParam.nKeyFrameInterval, encoder.nKeyFrameInterval);
}

// Every field 0, the record's own defaults included.
Video_CapEnc_Param ZeroedRecord()
{
    Video_CapEnc_Param record;
    record.nProfile = 0;
    record.capParam = Video_Capture_Param{0, 0, 0, 0, 0, 0, 0, 0, 0};
    record.encParam = Video_Encoder_Param{};
    return record;
}

Video_CapEnc_Param RecordOf(const std::shared_ptr<Video_CapEnc_ParamObj>& param)
{
    // The zeros matter because the conversion returns without writing when the object or either of
    // its halves is null: the device then gets an all-zero record. nProfile is not in the field
    // list and stays 0 in every case.
    Video_CapEnc_Param record = ZeroedRecord();
    VideoDeviceAdaptor::Video_CapEnc_ParamObjToVideo_CapEnc_Param(param, &record);
    return record;
}

IVideoDataSink* SinkOf(IVideoDataSinkAdaptor* sink)
{
    return sink ? sink->getVideoDataSink() : nullptr;
}

} // namespace

std::shared_ptr<VideoDeviceAdaptor> VideoDeviceAdaptor::initWithIndex(quint64 index)
{
    CConfDataContainer* container = BridgeDataContainer();
    // The range is checked before the cast, which would otherwise turn 4294967296 into 0 and bind
    // the device of another index.
    if (!container || index > std::numeric_limits<uint32_t>::max())
        return nullptr;
    IVideoDevice* device = container->GetVideoDevice(static_cast<uint32_t>(index));
    if (!device)
        return nullptr;
    return std::shared_ptr<VideoDeviceAdaptor>(new VideoDeviceAdaptor(index, device));
}

IVideoDevice* VideoDeviceAdaptor::Device() const
{
    CConfDataContainer* container = BridgeDataContainer();
    // Looks the device up again and compares addresses only. The cast loses nothing, as
    // initWithIndex has checked the range. If another device now sits at this index the answer is
    // null, not the new device.
    return m_videoDevice && container && container->GetVideoDevice(static_cast<uint32_t>(m_index)) == m_videoDevice
               ? m_videoDevice
               : nullptr;
}

void VideoDeviceAdaptor::Video_CapEnc_ParamObjToVideo_CapEnc_Param(const std::shared_ptr<Video_CapEnc_ParamObj>& object,
                                                                   Video_CapEnc_Param* record)
{
    // Both halves must be present; with one missing nothing is copied, so the record is never
    // filled by half.
    if (!object || !record || !object->videoCaptureParamObj || !object->videoEncoderParamObj)
        return;
    CopyCapEncFields(*record, *object->videoCaptureParamObj, *object->videoEncoderParamObj, ToRecord{});
}

void VideoDeviceAdaptor::Video_CapEnc_ParamToVideo_CapEnc_ParamObj(const Video_CapEnc_Param* record,
                                                                   const std::shared_ptr<Video_CapEnc_ParamObj>& object)
{
    if (!object || !record || !object->videoCaptureParamObj || !object->videoEncoderParamObj)
        return;
    CopyCapEncFields(*record, *object->videoCaptureParamObj, *object->videoEncoderParamObj, ToObject{});
}

int VideoDeviceAdaptor::getCapDevicesCount()
{
    IVideoDevice* device = Device();
    return device ? device->GetCapDevicesCount() : 0;
}

qint64 VideoDeviceAdaptor::getCapDeviceInfo(int index, QString* name, int /*size*/)
{
    IVideoDevice* device = Device();
    if (!device)
        return 0;
    // ReadDeviceName supplies the buffer and its capacity, which is why the caller's size plays no
    // part. The name is replaced whatever the device's result.
    return ReadDeviceName(
        [&](wchar_t* text, uint32_t size) { return device->GetCapDeviceInfo(static_cast<uint32_t>(index), text, size); },
        name);
}

qint64 VideoDeviceAdaptor::GetCapDeviceIDByIndex(qint64 index)
{
    IVideoDevice* device = Device();
    if (!device || index < 0)
        return -1;
    const int32_t count = device->GetCapDevicesCount();
    // Also ends the call for a count of zero or less, since index is at least 0 here; the vector
    // below thus has one element or more.
    if (index >= count)
        return -1;
    std::vector<VideoCapDevInfo> cameras(static_cast<size_t>(count));
    const int32_t described = device->GetCapDeviceInfo(cameras.data(), static_cast<uint32_t>(count));
    // The device may describe fewer cameras than it counted. With a count of 3 and 2 described,
    // index 2 passes the earlier test but stops here, while 0 and 1 get their ids. A negative
    // answer stops here too.
    if (index >= described)
        return -1;
    return cameras[static_cast<size_t>(index)].nDevID;
}

qint64 VideoDeviceAdaptor::startCapture(const std::shared_ptr<Video_CapEnc_ParamObj>& param)
{
    IVideoDevice* device = Device();
    if (!device)
        return 0;
    // A null object does not prevent the start: the device is then called with a record of zeros.
    const Video_CapEnc_Param record = RecordOf(param);
    return device->StartCapture(&record);
}

qint64 VideoDeviceAdaptor::stopCapture()
{
    IVideoDevice* device = Device();
    // Answers 1 without a device, where most methods answer 0, so callers cannot use one test for
    // both.
    return device ? device->StopCapture() : 1;
}

qint64 VideoDeviceAdaptor::addDataSink(IVideoDataSinkAdaptor* sink, quint64 userData)
{
    IVideoDevice* device = Device();
    return device ? device->AddDataSink(SinkOf(sink), userData) : 1;
}

qint64 VideoDeviceAdaptor::removeDataSink(IVideoDataSinkAdaptor* sink)
{
    IVideoDevice* device = Device();
    // The adaptor is asked for its sink again, so it must return the same pointer as it did for
    // addDataSink to name the same sink.
    return device ? device->RemoveDataSink(SinkOf(sink)) : 1;
}

qint64 VideoDeviceAdaptor::setParam(const std::shared_ptr<Video_CapEnc_ParamObj>& param)
{
    IVideoDevice* device = Device();
    if (!device)
        return 0;
    const Video_CapEnc_Param record = RecordOf(param);
    return device->SetParam(&record);
}

qint64 VideoDeviceAdaptor::getParam(const std::shared_ptr<Video_CapEnc_ParamObj>& param)
{
    IVideoDevice* device = Device();
    if (!device)
        return 0;
    // Zeroed first, so a field the device leaves alone reaches the object as 0. The copy back does
    // not depend on the result, so a failed call also overwrites the object.
    Video_CapEnc_Param record = ZeroedRecord();
    const HRESULT result = device->GetParam(&record);
    Video_CapEnc_ParamToVideo_CapEnc_ParamObj(&record, param);
    return result;
}

qint64 VideoDeviceAdaptor::showPropertyPage(void* window)
{
    IVideoDevice* device = Device();
    return device ? device->ShowPropertyPage(window) : 0;
}

qint64 VideoDeviceAdaptor::showConfigPage(void* window)
{
    IVideoDevice* device = Device();
    return device ? device->ShowConfigPage(window) : 0;
}

qint64 VideoDeviceAdaptor::showCrossbar(void* window)
{
    IVideoDevice* device = Device();
    return device ? device->ShowCrossbar(window) : 0;
}

int VideoDeviceAdaptor::getVideoInputCount()
{
    IVideoDevice* device = Device();
    return device ? device->GetVideoInputCount() : 0;
}

qint64 VideoDeviceAdaptor::getVideoInputInfo(int index, QString* inputName, int /*size*/, qint64* inputType)
{
    IVideoDevice* device = Device();
    if (!device)
        return 0;
    // The caller's value is the starting point, so if the device writes no type, its low 32 bits
    // come back: 0x100000002 returns as 2. The sign is kept, and -1 stays -1.
    int32_t type = inputType ? static_cast<int32_t>(*inputType) : 0;
    const HRESULT result = ReadDeviceName(
        [&](wchar_t* text, uint32_t size) {
            return device->GetVideoInputInfo(static_cast<uint32_t>(index), text, size, &type);
        },
        inputName);
    if (inputType)
        *inputType = type;
    return result;
}

qint64 VideoDeviceAdaptor::getVideoColor(int kind, qint64* value)
{
    IVideoDevice* device = Device();
    if (!device)
        return 0;
    int32_t color = value ? static_cast<int32_t>(*value) : 0;
    // Here a null value is passed on as null, while getVideoInputInfo gives the device a local to
    // write to.
    const HRESULT result = device->GetVideoColor(kind, value ? &color : nullptr);
    if (value)
        *value = color;
    return result;
}

qint64 VideoDeviceAdaptor::setVideoColor(int kind, qint64 value)
{
    IVideoDevice* device = Device();
    return device ? device->SetVideoColor(kind, static_cast<int32_t>(value)) : 0;
}

qint64 VideoDeviceAdaptor::setVideoInput(quint32 input, qint64 type, bool inputByIndex)
{
    IVideoDevice* device = Device();
    // The unsigned input becomes signed, so 4294967295 goes in as -1.
    return device ? device->SetVideoInput(static_cast<int32_t>(input), static_cast<int32_t>(type), inputByIndex) : 0;
}

qint64 VideoDeviceAdaptor::setText(const QString& text)
{
    IVideoDevice* device = Device();
    // The wide buffer is a temporary that lives until the end of this statement: valid during the
    // call, gone after it.
    return device ? device->SetText(ToDeviceWideText(text).text) : 0;
}

qint64 VideoDeviceAdaptor::setText2(const QString& text, quint64 color, int num, int den, int xPos, int yPos)
{
    IVideoDevice* device = Device();
    // Only the low 32 bits of the color are passed, so 0x1FF00FF00 goes in as 0xFF00FF00.
    return device ? device->SetText2(ToDeviceWideText(text).text, static_cast<uint32_t>(color), num, den, xPos, yPos)
                  : 0;
}

qint64 VideoDeviceAdaptor::setText3(int line, const QString& text, quint64 color, int num, int den, int xPos,
                                    int yPos)
{
    IVideoDevice* device = Device();
    // The text pointer is valid only for this call, as in setText.
    return device ? device->SetText3(line, ToDeviceWideText(text).text, static_cast<uint32_t>(color), num, den, xPos,
                                     yPos)
                  : 0;
}

qint64 VideoDeviceAdaptor::enable(bool enable)
{
    IVideoDevice* device = Device();
    return device ? device->Enable(enable) : 0;
}

qint64 VideoDeviceAdaptor::writeVideoSample(double time, const void* buffer, qint64 bufferSize)
{
    IVideoDevice* device = Device();
    // The time moves from first argument to last. The size is cut to 32 bits, so a sample must
    // stay below 4294967296 bytes, which would arrive as 0.
    return device ? device->WriteVideoSample(static_cast<const uint8_t*>(buffer), static_cast<uint32_t>(bufferSize),
                                             time)
                  : 0;
}
