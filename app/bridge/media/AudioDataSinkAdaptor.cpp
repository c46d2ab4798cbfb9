/*
 * Passes audio blocks from the core to a weakly held receiver, which can be swapped or cleared
 * under a mutex while blocks arrive.
 */
#include "bridge/media/AudioDataSinkAdaptor.h"

#include <utility>

void IAudioDataSinkCppToOc::setReceiver(std::weak_ptr<IAudioDataSinkAdaptor> receiver)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_receiver = std::move(receiver);
}

int32_t IAudioDataSinkCppToOc::OnAudioData(const void* data, uint32_t length, uint64_t userValue)
{
    std::shared_ptr<IAudioDataSinkAdaptor> receiver;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The strong reference keeps the receiver alive until its onAudioData has returned, even
        // if its owner releases it meanwhile.
        receiver = m_receiver.lock();
    }
    // Called outside the lock: the receiver may set another receiver from here.
    return receiver ? static_cast<int32_t>(receiver->onAudioData(data, length, userValue)) : 0;
}

void IAudioDataSinkCppToOc::clearUICallback()
{
    setReceiver({});
}

AudioDataSinkAdaptor::AudioDataSinkAdaptor() : m_sink(std::make_unique<IAudioDataSinkCppToOc>())
{
}

AudioDataSinkAdaptor::~AudioDataSinkAdaptor()
{
    // Ownership moves to the keeper, so the sink outlives this adaptor.
    RetireNotify(std::move(m_sink));
}

void AudioDataSinkAdaptor::setIAudioDataSinkAdaptor(std::weak_ptr<IAudioDataSinkAdaptor> receiver)
{
    m_sink->setReceiver(std::move(receiver));
}
