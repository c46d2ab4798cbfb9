/*
 * Forwards calls to the media processor, narrowing the arguments to the widths it takes. init
 * binds the adaptor to the processor the container holds at that moment; the forwarding methods
 * then go through Processor, which compares the bound pointer with the container's current one
 * before anything is dereferenced. Records for the processor live on the stack for one call, and
 * answers are copied back into the caller's objects afterwards.
 */
#include "bridge/media/MultiAVMPAdaptor.h"

#include "bridge/container/BridgeDataContainer.h"

#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "wmultiavmp/IMultiAVMP.h"

namespace {

// Keeps the low 8 bits, so 0x0102 becomes 2 and 256 becomes 0; a larger value is not refused but
// lands on a smaller one.
uint8_t Byte(quint64 value)
{
    return static_cast<uint8_t>(value & 0xFF);
}

} // namespace

std::shared_ptr<MultiAVMPAdaptor> MultiAVMPAdaptor::init()
{
    CConfDataContainer* container = BridgeDataContainer();
    if (!container || !container->m_pMultiAVMP)
        return nullptr;
    // The constructor is private, so std::make_shared cannot reach it and the object is made with
    // new.
    return std::shared_ptr<MultiAVMPAdaptor>(new MultiAVMPAdaptor(container->m_pMultiAVMP));
}

IMultiAVMP* MultiAVMPAdaptor::Processor() const
{
    CConfDataContainer* container = BridgeDataContainer();
    // Only addresses are compared, so a released processor is not touched. If the container has
    // since received a processor at another address, the answer is null, and the adaptor does not
    // switch over to the new one.
    return m_multiAVMP && container && container->m_pMultiAVMP == m_multiAVMP ? m_multiAVMP : nullptr;
}

qint64 MultiAVMPAdaptor::addSource(quint64 mediaType, quint64 mediaID, IUnknown* source)
{
    IMultiAVMP* processor = Processor();
    return processor ? processor->AddSource(Byte(mediaType), Byte(mediaID), source) : 0;
}

qint64 MultiAVMPAdaptor::removeSource(quint64 mediaType, quint64 mediaID)
{
    IMultiAVMP* processor = Processor();
    return processor ? processor->RemoveSource(Byte(mediaType), Byte(mediaID)) : 0;
}

qint64 MultiAVMPAdaptor::removeAllSource()
{
    IMultiAVMP* processor = Processor();
    return processor ? processor->RemoveAllSources() : 0;
}

qint64 MultiAVMPAdaptor::enableAutoAdjust(quint64 mediaType, quint64 mediaID, bool enable)
{
    IMultiAVMP* processor = Processor();
    return processor ? processor->EnableAutoAdjust(Byte(mediaType), Byte(mediaID), enable) : 0;
}

qint64 MultiAVMPAdaptor::setVideoSource(quint64 mediaID, const std::shared_ptr<VideoMaxParamObj>& videoMaxParam)
{
    IMultiAVMP* processor = Processor();
    if (!processor)
        return 0;
    if (!videoMaxParam)
        return processor->SetVideoSourceMaxParam(Byte(mediaID), nullptr);
    VideoSourceMaxParam limits;
    limits.nWidth = videoMaxParam->nMaxWidth;
    limits.nHeight = videoMaxParam->nMaxHeight;
    limits.nFrameRate = videoMaxParam->nMaxFrameRate;
    limits.nBitrate = videoMaxParam->nMaxBitrate;
    return processor->SetVideoSourceMaxParam(Byte(mediaID), &limits);
}

qint64 MultiAVMPAdaptor::enableSend(quint64 mediaType, quint64 mediaID, bool enable)
{
    IMultiAVMP* processor = Processor();
    return processor ? processor->EnableSend(Byte(mediaType), Byte(mediaID), enable) : 0;
}

qint64 MultiAVMPAdaptor::startRecvMedia(quint32 userID, quint64 mediaType, quint64 mediaID, qint64 renderID)
{
    IMultiAVMP* processor = Processor();
    // The render id goes on as a signed 32-bit number, so -1 stays -1.
    return processor ? processor->StartRecvMedia(userID, Byte(mediaType), Byte(mediaID), static_cast<int32_t>(renderID))
                     : 0;
}

qint64 MultiAVMPAdaptor::stopRecvMedia(quint32 userID, quint64 mediaType, quint64 mediaID)
{
    IMultiAVMP* processor = Processor();
    return processor ? processor->StopRecvMedia(userID, Byte(mediaType), Byte(mediaID)) : 0;
}

qint64 MultiAVMPAdaptor::pauseRecvMedia(quint32 userID, quint64 mediaType, quint64 mediaID, bool pause)
{
    IMultiAVMP* processor = Processor();
    return processor ? processor->PauseRecvMedia(userID, Byte(mediaType), Byte(mediaID), pause) : 0;
}

qint64 MultiAVMPAdaptor::setDataSink(quint64 userID, quint64 userData, quint64 mediaType, quint64 mediaID,
                                     IMediaDataSinkAdaptor* sink)
{
    IMultiAVMP* processor = Processor();
    if (!processor)
        return 0;
    return processor->SetDataSink(static_cast<uint32_t>(userID), userData, Byte(mediaType), Byte(mediaID),
                                  sink ? sink->getMediaDataSink() : nullptr);
}

qint64 MultiAVMPAdaptor::getMixerUserID(quint64* mixerUserID)
{
    IMultiAVMP* processor = Processor();
    if (!processor)
        return 0;
    // The detour through uint32_t keeps the low 32 bits: 0x100000005 goes in as 5. With a null
    // argument the local starts at 0 and still gives the processor a place to write.
    int32_t mixer = mixerUserID ? static_cast<int32_t>(static_cast<uint32_t>(*mixerUserID)) : 0;
    const HRESULT result = processor->GetMixerUserID(&mixer);
    // The unsigned cast prevents sign extension: an answer of -1 comes back as 4294967295.
    if (mixerUserID)
        *mixerUserID = static_cast<uint32_t>(mixer);
    return result;
}

qint64 MultiAVMPAdaptor::getQosState(const std::shared_ptr<MultiavQosStateObj>& state)
{
    IMultiAVMP* processor = Processor();
    if (!processor)
        return 0;
    MultiAVQosState qos;
    const HRESULT result = processor->GetQosState(&qos);
    // The processor has been asked even without an object to fill, so the caller still gets its
    // result.
    if (state)
    {
        state->nUpMaxLostRate = qos.nUpMaxLostRate;
        state->nUpMinLostRate = qos.nUpMinLostRate;
        state->nUpAvgLostRate = qos.nUpAvgLostRate;
        state->nDownMaxLostRate = qos.nDownMaxLostRate;
        state->nDownMinLostRate = qos.nDownMinLostRate;
        state->nDownAvgLostRate = qos.nDownAvgLostRate;
    }
    return result;
}

qint64 MultiAVMPAdaptor::enableReuseUdpPort(bool enable)
{
    IMultiAVMP* processor = Processor();
    return processor ? processor->EnableReuseUdpPort(enable) : 0;
}

IMultiAVMP** MultiAVMPAdaptor::getMultiAVMPPtr()
{
    // Overwrites the member, so a lapsed processor is forgotten for good and later calls on this
    // adaptor answer 0. The address returned points into the adaptor and is valid only while the
    // adaptor lives.
    m_multiAVMP = Processor();
    return &m_multiAVMP;
}
