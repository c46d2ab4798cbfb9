/*
 * Carries media blocks from the media thread to the panel on the main thread. OnMediaData copies
 * the block, packs its address and ids into a map and posts a closure, which locks the weak
 * reference and calls audioDataCallback to unpack the map for the panel. The mutex guards that
 * reference, which init sets and clearUICallback empties.
 */
#include "bridge/media/SpeakerAudioDataCallBack.h"

#include "bridge/mainthread/QtMainThreadDispatcher.h"

#include <QByteArray>

#include <utility>

void AudioDataSink::setCallBack(std::weak_ptr<SpeakerAudioDataCallBack> callBack)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_callBack = std::move(callBack);
}

void AudioDataSink::clearUICallback()
{
    setCallBack({});
}

void AudioDataSink::OnMediaData(uint8_t mediaType, uint8_t mediaId, const uint8_t* data, uint32_t length,
                                uint32_t userId, uint64_t /*userValue*/)
{
    std::weak_ptr<SpeakerAudioDataCallBack> callBack;
    {
        // The lock covers only this copy of the reference, so setCallBack does not wait while a
        // block is copied and posted.
        std::lock_guard<std::mutex> guard(m_mutex);
        callBack = m_callBack;
    }
    if (callBack.expired())
        return;
    // The copy travels with the description; "pbData" points into it.
    const QByteArray bytes = data ? QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length))
                                  : QByteArray();
    QVariantMap info;
    info.insert(QStringLiteral("bMediaType"), static_cast<uint>(mediaType));
    info.insert(QStringLiteral("bMediaID"), static_cast<uint>(mediaId));
    info.insert(QStringLiteral("pbData"), QVariant::fromValue(static_cast<void*>(const_cast<char*>(bytes.constData()))));
    // Taken from the copy, so null data gives length 0 whatever length came in.
    info.insert(QStringLiteral("dwDataLen"), static_cast<uint32_t>(bytes.size()));
    info.insert(QStringLiteral("dwUserID"), userId);
    // Capturing the bytes shares their storage, so the address in the map stays valid until the
    // closure is destroyed.
    postToMainThread([callBack = std::move(callBack), bytes, info = std::move(info)] {
        if (auto target = callBack.lock())
            target->audioDataCallback(info);
    });
}

std::shared_ptr<SpeakerAudioDataCallBack> SpeakerAudioDataCallBack::init()
{
    std::shared_ptr<SpeakerAudioDataCallBack> object(new SpeakerAudioDataCallBack());
    // Has to follow construction, as a weak reference needs the finished shared_ptr.
    object->m_audioDataSink->setCallBack(object);
    return object;
}

SpeakerAudioDataCallBack::SpeakerAudioDataCallBack() : m_audioDataSink(std::make_unique<AudioDataSink>())
{
}

SpeakerAudioDataCallBack::~SpeakerAudioDataCallBack()
{
    RetireNotify(std::move(m_audioDataSink));
}

void SpeakerAudioDataCallBack::audioDataCallback(const QVariantMap& info)
{
    IMediaDataSinkAdaptor* panel = m_obj_Ui.get();
    if (!panel)
        return;
    panel->OnMediaData(static_cast<quint8>(info.value(QStringLiteral("bMediaType")).toUInt()),
                       static_cast<quint8>(info.value(QStringLiteral("bMediaID")).toUInt()),
                       info.value(QStringLiteral("pbData")).value<void*>(),
                       info.value(QStringLiteral("dwDataLen")).toUInt(), info.value(QStringLiteral("dwUserID")).toUInt(),
                       0);
}
