// What the media adaptors ask of the application objects handed to them: the core interface an
// object stands for (a video data sink, a media data sink, a play clock), and the receivers of
// audio and media data.
#pragma once

#include <QtGlobal>

class IMediaDataSink;
class IPlaySyncTime;
class IVideoDataSink;

// An object that gives the core a video data sink (VideoDeviceAdaptor::addDataSink).
class IVideoDataSinkAdaptor
{
public:
    virtual IVideoDataSink* getVideoDataSink() = 0;

protected:
    ~IVideoDataSinkAdaptor() = default;
};

// An object that gives the core a play clock (the setSyncTime methods).
class IPlaySyncTimeAdaptor
{
public:
    virtual IPlaySyncTime* getPlaySyncTimePtr() = 0;

protected:
    ~IPlaySyncTimeAdaptor() = default;
};

// The receiver of a user's media data on the main thread (the participant panel), and the core
// media data sink it registers with the media processor (MultiAVMPAdaptor::setDataSink).
class IMediaDataSinkAdaptor
{
public:
    virtual IMediaDataSink* getMediaDataSink() = 0;
    // `data` is valid only during the call.
    virtual void OnMediaData(quint8 mediaType, quint8 mediaID, const void* data, quint32 dataLen, quint32 userID,
                             quint64 userData) = 0;

protected:
    ~IMediaDataSinkAdaptor() = default;
};

// The receiver of an audio data sink's blocks (AudioDataSinkAdaptor): called on the audio
// device's capture or playback thread, so it must be safe there and copy what it keeps, as the
// block belongs to the caller. Its answer is the sink's.
class IAudioDataSinkAdaptor
{
public:
    virtual quint32 onAudioData(const void* data, quint32 dataLen, quint64 userData) = 0;

protected:
    ~IAudioDataSinkAdaptor() = default;
};
