// The contract between the QoS transport and the media sender and receiver: the send-side
// client that protects one published stream, the receive-side client that recovers one remote
// stream, and the callbacks through which each reports back. Clients are created and destroyed
// only through the QoS manager (AVQosManager.h).
#pragma once

#include "avqostransfer/AVQosTypes.h"
#include "wbase/WTypes.h"

#include <cstdint>

// Implemented by the media sender.
class IAVQosStateCallback
{
public:
    // A receiver report became the stream's new state.
    virtual void OnQosState(const AVQosState& state, const char* fromId, const char* fromParam) = 0;
    // A receiver asked for this picture size; both values may be 0.
    virtual void OnResolutionRequest(uint16_t width, uint16_t height, const char* fromId,
                                     const char* fromParam) = 0;
    // The video encoder's bitrate (bit/s) and frame rate; frameRate may be null. 0 when filled.
    virtual int GetEncodeParam(int* bitrate, int* frameRate) = 0;
    // The arguments of IAVQosClientS::RequestReduce, unchanged.
    virtual void OnRequestReduce(uint32_t arg1, uint32_t arg2) = 0;

protected:
    ~IAVQosStateCallback() = default;
};

// Implemented by the media receiver. Called without the receive client's lock, one frame at a
// time in stream order, from the thread that completed the frame (session or timer thread).
class IAVQosSampleCallback
{
public:
    virtual void OnAudioSample(const uint8_t* data, uint32_t length, const char* channelId,
                               const char* sessionId) = 0;
    virtual void OnVideoSample(const uint8_t* data, uint32_t length, const char* channelId,
                               const char* sessionId) = 0;

protected:
    ~IAVQosSampleCallback() = default;
};

class IAVQosClientS
{
public:
    // Neither is owned; both must outlive the client or be replaced first.
    virtual void SetCallback(IAVQosMsgCallback* msgCallback, IAVQosStateCallback* stateCallback) = 0;
    // E_INVALIDARG on a video client.
    virtual HRESULT WriteAudioSample(const uint8_t* data, uint32_t length, uint32_t durationMs) = 0;
    // E_INVALIDARG on an audio client.
    virtual HRESULT WriteVideoSample(const uint8_t* data, uint32_t length, bool key) = 0;
    // A control datagram or report from the receiving side.
    virtual HRESULT OnRecvMsg(const uint8_t* data, uint32_t length, const char* fromId,
                              const char* fromParam) = 0;
    virtual HRESULT GetQosState(AVQosState* state) = 0;
    // Fixed (automatic false) or automatic FEC parameters; k = 0 lifts a fixed group size.
    virtual HRESULT SetFEC(bool automatic, uint32_t k, uint32_t r) = 0;
    virtual uint32_t GetStreamID() = 0;
    virtual void SetStreamID(uint32_t streamId) = 0;
    virtual void SetNackParam(bool enable) = 0;
    virtual uint8_t GetMediaType() = 0;
    // Smoothed send bitrate, bit/s.
    virtual uint32_t GetSendBitrate() = 0;
    // Passed unchanged to IAVQosStateCallback::OnRequestReduce.
    virtual void RequestReduce(uint32_t arg1, uint32_t arg2) = 0;
    // Eight bytes opaque to the QoS layer.
    virtual void SendCfgMsg(const uint8_t* body) = 0;

protected:
    ~IAVQosClientS() = default;
};

class IAVQosClientR
{
public:
    // Neither is owned; both must outlive the client or be replaced first.
    virtual void SetCallback(IAVQosMsgCallback* msgCallback, IAVQosSampleCallback* sampleCallback) = 0;
    virtual HRESULT OnRecvData(const uint8_t* data, uint32_t length) = 0;
    virtual HRESULT OnRecvMsg(const uint8_t* data, uint32_t length) = 0;
    // E_POINTER for a null record.
    virtual HRESULT GetQosState(AVQosState* state) = 0;
    // Each output is filled where given; texts are cut to the given size, terminator included.
    virtual HRESULT GetChannelInfo(int* mediaType, char* channelId, uint32_t channelIdSize,
                                   char* sessionId, uint32_t sessionIdSize) = 0;
    virtual HRESULT RequestResolution(uint32_t width, uint32_t height) = 0;
    virtual uint32_t GetStreamID() = 0;
    virtual void SetStreamID(uint32_t streamId) = 0;
    virtual void SetNackParam(bool enable) = 0;

protected:
    ~IAVQosClientR() = default;
};
