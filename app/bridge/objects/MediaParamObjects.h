// Audio, video and camera settings between the windows and the core: the device settings the
// configuration keeps per channel, the capture and encoder halves handed to a video device, the
// state of a rendered stream, the limits of a published source, the encoder settings of mixed
// streams, and another participant's devices for setting them remotely. Encoder, mode, standard,
// colour-space and camera-type codes pass unchanged.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct VideoParamObj : ValueObject
{
    qint32 nEncoderID = 0;
    qint32 nEncoderMode = 0;
    qint32 nFrameRate = 0;
    qint32 nVBRQuality = 0;
    qint32 nBitrate = 0;
    qint32 nKeyFrameInterval = 0;
    qint32 nCapDevIndex = 0;
    qint32 nWidth = 0;
    qint32 nHeigth = 0;
    qint32 nVideoInput = 0;
    qint32 nVideoStandand = 0;
    qint8 bAutoAdjust = 0;
    qint8 bDenoise = 0;
    qint8 bShowSysTime = 0;
    qint8 bShowUserName = 0;
    qint8 bVSlip = 0;
    qint8 bDefCamera = 0;
};

struct AudioParamObj : ValueObject
{
    qint32 nCapDevIndex = 0;
    qint32 nPlayDevIndex = 0;
    qint32 nCapInput = 0;
    qint32 nCapVolume = 0;
    qint32 nPlayVolume = 0;
    qint8 bCapVolumeAutoAdjust = 0;
    qint32 nEncoderID = 0;
    qint32 nAEC = 0;
    qint32 nANS = 0;
    qint32 nFEC = 0;
    qint32 nAGC = 0;
    qint32 nVAD = 0;
    qint8 bAutoAdjust = 0;
    qint32 bAudioEngine = 0; // a 32-bit selector despite its name
    QString strLastCapDevName = NewText();
    QString strLastPlayDevName = NewText();
};

// How the camera of one media channel is steered over its control line.
struct CameraParamObj : ValueObject
{
    qint32 nDevIndex = 0;
    qint32 nCameraType = 0;
    qint32 nControlPort = 0;
    qint32 nBaudRate = 0;
    qint32 nAddrCode = 0;
};

struct Video_Capture_ParamObj : ValueObject
{
    qint32 nCapDevIndex = 0;
    qint32 nWidth = 0;
    qint32 nHeight = 0;
    qint32 nFrameRate = 0;
    qint32 nVideoInputIndex = 0;
    qint32 nVideoStandand = 0;
    qint8 bVideoDenoise = 0;
    qint8 bVFlip = 0;
    qint32 nVideoCsp = 0;
};

struct Video_Encoder_ParamObj : ValueObject
{
    qint32 nEncoderID = 0;
    qint32 nEncoderMode = 0;
    qint32 nFrameRate = 0;
    qint32 nVBRQuality = 0;
    qint32 nQuality = 0;
    qint32 nBitRate = 0;
    qint32 nKeyFrameInterval = 0;
};

// One rendered stream; the picture size is a 32-bit value widened.
struct VideoRender_StateObj : ValueObject
{
    qint32 nFrameRate = 0;
    qint32 nBitrate = 0;
    qint32 nEncoderID = 0;
    quint64 dwWidth = 0;
    quint64 dwHeight = 0;
};

// Limits of one published video source.
struct VideoMaxParamObj : ValueObject
{
    qint32 nMaxWidth = 0;
    qint32 nMaxHeight = 0;
    qint32 nMaxFrameRate = 0;
    qint32 nMaxBitrate = 0;
};

struct AudioMixParamObj : ValueObject
{
    qint32 nEncoderID = 0;
    qint32 nFecType = 0;
};

struct VideoMixParamObj : ValueObject
{
    qint32 nWidth = 0;
    qint32 nHeight = 0;
    qint32 nFrameRate = 0;
    qint32 nEncoderID = 0;
    qint32 nEncoderMode = 0;
    qint32 nBitrate = 0;
    qint32 nVBRQuality = 0;
    qint32 nKeyFrameInterval = 0;
};

// Another participant's audio settings and devices.
struct RemoteAudioParamObj : ValueObject
{
    std::shared_ptr<AudioParamObj> param = std::make_shared<AudioParamObj>();
    QStringList lsPlayDevice;
    QStringList lsCapDevice;
};

// One of another participant's video channels: its settings, capture device and inputs.
struct RemoteVideoParamItemObj : ValueObject
{
    std::shared_ptr<VideoParamObj> param = std::make_shared<VideoParamObj>();
    QString szCapDevice = NewText();
    QStringList lsInput;
};

struct RemoteVideoParamObj : ValueObject
{
    qint32 nMaxVideoWidth = 0;
    qint32 nMaxVideoHeight = 0;
    qint32 nMaxQuality = 0;
    qint32 nMaxBitrate = 0;
    qint32 nMaxFrameRate = 0;
    qint32 nIndexCur = 0; // the current entry of lsVideoParam
    qint8 bEnableQos = 0;
    QList<std::shared_ptr<RemoteVideoParamItemObj>> lsVideoParam;
};

struct RemoteCameraParamObj : ValueObject
{
    qint32 nMediaID = 0;
    QString strName = NewText();
    std::shared_ptr<CameraParamObj> param = std::make_shared<CameraParamObj>();
};

// The capture-and-encode settings of a video device: the two halves, each its own object, made
// with the object.
struct Video_CapEnc_ParamObj : ValueObject
{
    std::shared_ptr<Video_Capture_ParamObj> videoCaptureParamObj = std::make_shared<Video_Capture_ParamObj>();
    std::shared_ptr<Video_Encoder_ParamObj> videoEncoderParamObj = std::make_shared<Video_Encoder_ParamObj>();
};
