// Tells the participant panel, on the main thread, that a user's media data arrived: its
// AudioDataSink, registered with the media processor, receives each block on the media thread,
// copies it (the processor reuses its buffer as soon as the sink returns) and hands a description
// to the main thread, where the panel (obj_Ui) receives OnMediaData with the copy's address, the
// length, the user and user data 0. Nothing is delivered while no panel is set or after it is
// gone; deliveries keep the order in which the blocks arrived.
//
// The media processor may hold the sink for as long as the process runs, so the sink is never
// freed: when the callback object goes, its sink passes to the keeper of retired notify objects
// and answers every later block with 0, handing nothing over.
#pragma once

#include "bridge/media/MediaSinkProtocols.h"
#include "bridge/states/NotifyKeeper.h"
#include "bridge/states/UIWeakRef.h"

#include "wmultiavmp/IMediaDataSink.h"

#include <QVariantMap>

#include <memory>
#include <mutex>

class SpeakerAudioDataCallBack;

class AudioDataSink final : public IMediaDataSink, public BridgeNotify
{
public:
    // The callback object the sink reports to; read on the media thread.
    void setCallBack(std::weak_ptr<SpeakerAudioDataCallBack> callBack);
    // Media thread: copies the block and queues its description for the main thread.
    void OnMediaData(uint8_t mediaType, uint8_t mediaId, const uint8_t* data, uint32_t length, uint32_t userId,
                     uint64_t userValue) override;
    void clearUICallback() override;

private:
    std::mutex m_mutex;
    std::weak_ptr<SpeakerAudioDataCallBack> m_callBack;
};

class SpeakerAudioDataCallBack
{
public:
    // The object with its sink; shared, as the sink refers to it weakly from the media thread.
    static std::shared_ptr<SpeakerAudioDataCallBack> init();
    ~SpeakerAudioDataCallBack();
    SpeakerAudioDataCallBack(const SpeakerAudioDataCallBack&) = delete;
    SpeakerAudioDataCallBack& operator=(const SpeakerAudioDataCallBack&) = delete;

    AudioDataSink* audioDataSink() const { return m_audioDataSink.get(); }
    IMediaDataSinkAdaptor* obj_Ui() const { return m_obj_Ui.get(); }
    // Held weakly: the panel is a QObject, and deliveries stop once it is destroyed.
    void setObj_Ui(IMediaDataSinkAdaptor* panel) { m_obj_Ui.reset(panel); }

    // Main thread: reads "bMediaType", "bMediaID", "pbData", "dwDataLen" and "dwUserID" and
    // sends them to the panel, if there is one.
    void audioDataCallback(const QVariantMap& info);

private:
    SpeakerAudioDataCallBack();

    std::unique_ptr<AudioDataSink> m_audioDataSink;
    UIWeakRef<IMediaDataSinkAdaptor> m_obj_Ui;
};
