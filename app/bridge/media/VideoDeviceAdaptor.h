// The windows' access to the video device component (IVideoDevice) of one capture channel:
// cameras and inputs, capture with a capture-and-encode parameter set, data sinks, colour
// controls, overlay texts, the video input and external samples. The system-settings window
// makes one per channel index. Device results come back widened with their sign.
//
// The adaptor is bound to the device the data container holds at its index when it is made. At
// every call it checks that the container still holds that device there (the container releases
// its devices when the meeting's components go or the devices are made anew); without it every
// method answers the value its comment gives (0 unless said) and leaves its out-arguments and
// objects as they were. Main thread only.
#pragma once

#include "bridge/media/MediaSinkProtocols.h"
#include "bridge/objects/MediaParamObjects.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class IVideoDevice;
struct Video_CapEnc_Param;

class VideoDeviceAdaptor
{
public:
    // Null when the container has no device at that index.
    static std::shared_ptr<VideoDeviceAdaptor> initWithIndex(quint64 index);
    ~VideoDeviceAdaptor() { m_videoDevice = nullptr; }
    VideoDeviceAdaptor(const VideoDeviceAdaptor&) = delete;
    VideoDeviceAdaptor& operator=(const VideoDeviceAdaptor&) = delete;

    // The device bound; not owned.
    IVideoDevice* videoDevice() const { return m_videoDevice; }

    int getCapDevicesCount();
    // The camera's name replaces the text (UTF-8 of at most 255 bytes); `size` is not used.
    qint64 getCapDeviceInfo(int index, QString* name, int size);
    // The id of the camera at that index of the device's camera list, which holds as many
    // entries as the device counts cameras; -1 for a negative index, one not below the count,
    // one the device did not describe, and without a device.
    qint64 GetCapDeviceIDByIndex(qint64 index);
    // The settings go to the device as a zeroed record with the sixteen mapped fields set.
    qint64 startCapture(const std::shared_ptr<Video_CapEnc_ParamObj>& param);
    // 1 without a device.
    qint64 stopCapture();
    // The object's getVideoDataSink is registered; 1 without a device.
    qint64 addDataSink(IVideoDataSinkAdaptor* sink, quint64 userData);
    // 1 without a device.
    qint64 removeDataSink(IVideoDataSinkAdaptor* sink);
    qint64 setParam(const std::shared_ptr<Video_CapEnc_ParamObj>& param);
    // The device fills a zeroed record, whose sixteen mapped fields are copied into the object.
    qint64 getParam(const std::shared_ptr<Video_CapEnc_ParamObj>& param);
    qint64 showPropertyPage(void* window);
    qint64 showConfigPage(void* window);
    qint64 showCrossbar(void* window);
    int getVideoInputCount();
    // The input's name as for cameras; the type goes in as its low 32 bits and comes back
    // sign-extended.
    qint64 getVideoInputInfo(int index, QString* inputName, int size, qint64* inputType);
    // The value comes back sign-extended.
    qint64 getVideoColor(int kind, qint64* value);
    qint64 setVideoColor(int kind, qint64 value);
    qint64 setVideoInput(quint32 input, qint64 type, bool inputByIndex);
    // Overlay texts go to the device as wide text of at most 255 characters (longer ones are
    // cut).
    qint64 setText(const QString& text);
    qint64 setText2(const QString& text, quint64 color, int num, int den, int xPos, int yPos);
    qint64 setText3(int line, const QString& text, quint64 color, int num, int den, int xPos, int yPos);
    qint64 enable(bool enable);
    qint64 writeVideoSample(double time, const void* buffer, qint64 bufferSize);

    // The sixteen mapped fields between the object's two halves and the record; the record's
    // other fields are left as they are. Nothing for a null object or record.
    static void Video_CapEnc_ParamObjToVideo_CapEnc_Param(const std::shared_ptr<Video_CapEnc_ParamObj>& object,
                                                          Video_CapEnc_Param* record);
    static void Video_CapEnc_ParamToVideo_CapEnc_ParamObj(const Video_CapEnc_Param* record,
                                                          const std::shared_ptr<Video_CapEnc_ParamObj>& object);

private:
    VideoDeviceAdaptor(quint64 index, IVideoDevice* device) : m_index(index), m_videoDevice(device) {}
    // The device while the container still holds it at the index, else null.
    IVideoDevice* Device() const;

    const quint64 m_index;
    IVideoDevice* m_videoDevice;
};
