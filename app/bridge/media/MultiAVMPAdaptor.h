// The windows' access to the meeting's media processor (IMultiAVMP): receiving, pausing and
// stopping a user's media into a render or audio source, publishing local sources, switching
// sending and automatic adjustment, data sinks and loss statistics. Media types and ids are
// masked to 8 bits; each method answers the processor's 32-bit result widened.
//
// The adaptor is bound to the processor the data container holds when it is made. At every call
// it checks that the container still holds it (the container releases it when the meeting's
// components go); without it every method answers 0 and leaves its out-arguments and objects as
// they were. Main thread only; windows make a fresh adaptor for each use.
#pragma once

#include "bridge/media/MediaSinkProtocols.h"
#include "bridge/media/TargetAction.h"
#include "bridge/objects/MediaParamObjects.h"
#include "bridge/objects/MediaValueObjects.h"

#include <QtGlobal>

#include <memory>

class IMultiAVMP;
class IUnknown;

class MultiAVMPAdaptor
{
public:
    // Null when the container has no media processor (outside a meeting).
    static std::shared_ptr<MultiAVMPAdaptor> init();
    ~MultiAVMPAdaptor() { m_multiAVMP = nullptr; }
    MultiAVMPAdaptor(const MultiAVMPAdaptor&) = delete;
    MultiAVMPAdaptor& operator=(const MultiAVMPAdaptor&) = delete;

    // The processor bound; not owned.
    IMultiAVMP* multiAVMP() const { return m_multiAVMP; }
    // Kept for the owner; the adaptor does not use them.
    const std::weak_ptr<void>& target() const { return m_target; }
    void setTarget(std::weak_ptr<void> target) { m_target = std::move(target); }
    const TargetCallback& callback() const { return m_callback; }
    void setCallback(TargetCallback callback) { m_callback = std::move(callback); }

    qint64 addSource(quint64 mediaType, quint64 mediaID, IUnknown* source);
    qint64 removeSource(quint64 mediaType, quint64 mediaID);
    qint64 removeAllSource();
    qint64 enableAutoAdjust(quint64 mediaType, quint64 mediaID, bool enable);
    // The object's nMaxWidth, nMaxHeight, nMaxFrameRate, nMaxBitrate, in that order; a null
    // object passes no limits.
    qint64 setVideoSource(quint64 mediaID, const std::shared_ptr<VideoMaxParamObj>& videoMaxParam);
    qint64 enableSend(quint64 mediaType, quint64 mediaID, bool enable);
    qint64 startRecvMedia(quint32 userID, quint64 mediaType, quint64 mediaID, qint64 renderID);
    qint64 stopRecvMedia(quint32 userID, quint64 mediaType, quint64 mediaID);
    qint64 pauseRecvMedia(quint32 userID, quint64 mediaType, quint64 mediaID, bool pause);
    // The sink object's getMediaDataSink is registered; a null object removes the sink.
    qint64 setDataSink(quint64 userID, quint64 userData, quint64 mediaType, quint64 mediaID,
                       IMediaDataSinkAdaptor* sink);
    // The low 32 bits of *mixerUserID go in; the answer comes back zero-extended.
    qint64 getMixerUserID(quint64* mixerUserID);
    // The six loss rates in order, whatever the processor's result.
    qint64 getQosState(const std::shared_ptr<MultiavQosStateObj>& state);
    qint64 enableReuseUdpPort(bool enable);
    // The address of the processor pointer; the pointer is emptied first when the container no
    // longer holds the processor, so what it points at is never a released one.
    IMultiAVMP** getMultiAVMPPtr();

private:
    explicit MultiAVMPAdaptor(IMultiAVMP* processor) : m_multiAVMP(processor) {}
    // The processor while the container still holds it, else null.
    IMultiAVMP* Processor() const;

    IMultiAVMP* m_multiAVMP;
    std::weak_ptr<void> m_target;
    TargetCallback m_callback;
};
