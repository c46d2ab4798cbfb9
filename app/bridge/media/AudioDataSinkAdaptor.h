// An audio data sink of the core that passes every block to an application object: the audio
// device adaptor registers its IAudioDataSinkCppToOc as a capture or playback sink, and each
// block reaches the receiver's onAudioData on the audio thread, with no hand-over.
//
// The core may still hold the sink after the adaptor is gone, so the adaptor never frees it: it
// passes it to the keeper of retired notify objects, where it answers 0 for every block. The
// receiver is held weakly; once it is released the sink answers 0 and calls nobody.
#pragma once

#include "bridge/media/MediaSinkProtocols.h"
#include "bridge/states/NotifyKeeper.h"

#include "WAVDevice/IAudioDataSink.h"

#include <memory>
#include <mutex>

class IAudioDataSinkCppToOc final : public IAudioDataSink, public BridgeNotify
{
public:
    // Any thread: the receiver is read by the audio thread.
    void setReceiver(std::weak_ptr<IAudioDataSinkAdaptor> receiver);
    // Audio thread: the receiver's answer, or 0 when it is gone.
    int32_t OnAudioData(const void* data, uint32_t length, uint64_t userValue) override;
    void clearUICallback() override;

private:
    std::mutex m_mutex;
    std::weak_ptr<IAudioDataSinkAdaptor> m_receiver;
};

class AudioDataSinkAdaptor
{
public:
    AudioDataSinkAdaptor();
    ~AudioDataSinkAdaptor();
    AudioDataSinkAdaptor(const AudioDataSinkAdaptor&) = delete;
    AudioDataSinkAdaptor& operator=(const AudioDataSinkAdaptor&) = delete;

    IAudioDataSinkCppToOc* iAudioDataSinkCppToOc() const { return m_sink.get(); }
    // The sink as the core's audio data sink.
    IAudioDataSink* getAudioDataSinkPtr() const { return m_sink.get(); }
    void setIAudioDataSinkAdaptor(std::weak_ptr<IAudioDataSinkAdaptor> receiver);

private:
    std::unique_ptr<IAudioDataSinkCppToOc> m_sink;
};
