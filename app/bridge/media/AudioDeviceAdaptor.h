// The windows' access to the meeting's audio device component (IAudioDevice): device lists,
// capture and playback, volumes, mutes, energies, playback sources for received streams and data
// sinks. Each method is one call of the device, whose 32-bit result comes back widened.
//
// The adaptor is bound to the device the data container holds when it is made. At every call it
// checks that the container still holds that device (the container releases it when the meeting's
// components go); without it every method answers 0 (counts 0, no source, false) and leaves its
// out-arguments as they were. Main thread only.
#pragma once

#include "bridge/media/MediaSinkProtocols.h"
#include "bridge/objects/MediaValueObjects.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class AudioDataSinkAdaptor;
class IAudioDevice;

class AudioDeviceAdaptor
{
public:
    // Null when the container has no audio device.
    static std::shared_ptr<AudioDeviceAdaptor> init();
    ~AudioDeviceAdaptor() { m_vptr_audioDevice = nullptr; }
    AudioDeviceAdaptor(const AudioDeviceAdaptor&) = delete;
    AudioDeviceAdaptor& operator=(const AudioDeviceAdaptor&) = delete;

    // The device bound; not owned.
    IAudioDevice* vptr_audioDevice() const { return m_vptr_audioDevice; }

    int getCapDevicesCount();
    // The device's name of that index replaces the text (UTF-8 of at most 255 bytes); `size` is
    // not used.
    qint64 getCapDeviceInfo(int index, QString* devName, int size);
    int getPlayDevicesCount();
    qint64 getPlayDeviceInfo(int index, QString* devName, int size);
    int getEncoderCount();
    qint64 getEncoderInfo(int index, int* encoderID, int* bitrate, QString* encoderName, int size);
    // Capture is stopped first, so a running capture moves to the new device; StartCapture's
    // result.
    qint64 startCapture(int index);
    qint64 stopCapture();
    qint64 startPlay(int index);
    qint64 stopPlay();
    // The sink given to the device is the adaptor's IAudioDataSinkCppToOc; a null adaptor
    // passes none.
    qint64 addCapDataSink(const AudioDataSinkAdaptor* sink, quint64 dwUserData);
    qint64 removeCapDataSink(const AudioDataSinkAdaptor* sink);
    qint64 addPlayDataSink(const AudioDataSinkAdaptor* sink, quint64 dwUserData);
    qint64 removePlayDataSink(const AudioDataSinkAdaptor* sink);
    // The device fills a zeroed record, which is copied field by field into the object.
    qint64 getPlayDataFormat(const std::shared_ptr<WaveFormatExObj>& format);
    qint64 setParam(int type, void* value, int valueSize);
    qint64 getParam(int type, void* value, int valueSize);
    // A playback source for a received stream; 0 (no source) without a device.
    quint32 addSource();
    // The object's play clock for the source; a null object unbinds it.
    qint64 setSyncTime(quint32 sourceID, IPlaySyncTimeAdaptor* syncTime);
    qint64 removeSource(quint32 sourceID);
    bool sourceIsExist(quint32 sourceID);
    qint64 writeSource(quint32 sourceID, const void* data, int dataLen);
    qint64 setSourceVolume(quint32 sourceID, int volume);
    qint64 getSourceVolume(quint32 sourceID, int* volume, int* maxVolume, int* minVolume);
    qint64 getSourceEnergy(quint32 sourceID, int* energy, int* maxEnergy, int* minEnergy);
    qint64 getCapEnergy(int* energy, int* maxEnergy, int* minEnergy);
    qint64 getPlayEnergy(int* energy, int* maxEnergy, int* minEnergy);
    qint64 setCapVolume(int volume);
    qint64 getCapVolume(int* volume, int* maxVolume, int* minVolume);
    qint64 setPlayVolume(int volume);
    qint64 getPlayVolume(int* volume, int* maxVolume, int* minVolume);
    qint64 setCapMute(bool mute);
    qint64 getCapMute(bool* mute);
    qint64 setPlayMute(bool mute);
    qint64 getPlayMute(bool* mute);
    qint64 setCapInputType(quint32 inputType);
    // The low 32 bits of *inputType go in; the device's answer comes back zero-extended.
    qint64 getCapInputType(quint64* inputType);
    qint64 setPlayLocal(bool local);
    qint64 getPlayLocal(bool* local);
    qint64 setPlaySoftMute(bool mute);
    qint64 getPlaySoftMute(bool* mute);
    qint64 setAudioEngine(int engine);
    qint64 startAudioDevice(int capDev, int playDev);
    qint64 stopAudioDevice();
    // Tells the engine that the system's devices changed.
    qint64 audioDeviceChanged();

private:
    explicit AudioDeviceAdaptor(IAudioDevice* device) : m_vptr_audioDevice(device) {}
    // The device while the container still holds it, else null.
    IAudioDevice* Device() const;

    IAudioDevice* m_vptr_audioDevice;
};
