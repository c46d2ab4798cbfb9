/*
 * Forwards the application's audio calls to the core's audio device: device lists, capture and
 * playback, sinks, sources, volumes, mutes and parameters. An adaptor is made by init for the
 * device the data container holds at that moment, and each later call first asks Device() whether
 * the container still holds that same one. If not, the call reaches nothing and answers 0 or
 * false, leaving its output arguments as they were. Otherwise arguments are cast to the core's
 * widths and the device's result codes are widened to 64 bits.
 */
#include "bridge/media/AudioDeviceAdaptor.h"

#include "bridge/container/BridgeDataContainer.h"
#include "bridge/media/AudioDataSinkAdaptor.h"
#include "bridge/media/DeviceText.h"

#include "WAVDevice/IAudioDevice.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "waudiofilter/conversion/WaveFormat.h"

namespace {

// The device's 32-bit result, sign kept.
qint64 Widen(HRESULT result)
{
    // A failure code therefore stays negative: 0x80004005 comes out as -2147467259, not as
    // 2147500037.
    return result;
}

// A null adaptor becomes a null sink, which is still passed on, so the device decides what to
// answer.
IAudioDataSink* AudioSinkOf(const AudioDataSinkAdaptor* sink)
{
    return sink ? sink->getAudioDataSinkPtr() : nullptr;
}

} // namespace

// Answers null when there is no container or it holds no device, so callers must check before
// using the result. The adaptor stays tied to this device; if the container later holds another, a
// new adaptor has to be made.
std::shared_ptr<AudioDeviceAdaptor> AudioDeviceAdaptor::init()
{
    CConfDataContainer* container = BridgeDataContainer();
    IAudioDevice* device = container ? container->GetAudioDevice() : nullptr;
    if (!device)
        return nullptr;
    return std::shared_ptr<AudioDeviceAdaptor>(new AudioDeviceAdaptor(device));
}

// The stored pointer is only compared here, never followed, because the device may have been
// released since init. Callers must go through this method on each call and not keep its answer or
// use the member directly.
IAudioDevice* AudioDeviceAdaptor::Device() const
{
    CConfDataContainer* container = BridgeDataContainer();
    return m_vptr_audioDevice && container && container->GetAudioDevice() == m_vptr_audioDevice ? m_vptr_audioDevice
                                                                                                : nullptr;
}

int AudioDeviceAdaptor::getCapDevicesCount()
{
    IAudioDevice* device = Device();
    return device ? device->GetCapDevicesCount() : 0;
}

// The caller's size is ignored: ReadDeviceName supplies the buffer and its length to the lambda
// and fills devName. The index is cast unchecked, so -1 reaches the device as 4294967295.
qint64 AudioDeviceAdaptor::getCapDeviceInfo(int index, QString* devName, int /*size*/)
{
    IAudioDevice* device = Device();
    if (!device)
        return 0;
    return Widen(ReadDeviceName(
        [&](wchar_t* name, uint32_t size) { return device->GetCapDeviceInfo(static_cast<uint32_t>(index), name, size); },
        devName));
}

int AudioDeviceAdaptor::getPlayDevicesCount()
{
    IAudioDevice* device = Device();
    return device ? device->GetPlayDevicesCount() : 0;
}

// Works as getCapDeviceInfo does, but the index counts in the playback list, so it must come from
// getPlayDevicesCount.
qint64 AudioDeviceAdaptor::getPlayDeviceInfo(int index, QString* devName, int /*size*/)
{
    IAudioDevice* device = Device();
    if (!device)
        return 0;
    return Widen(ReadDeviceName(
        [&](wchar_t* name, uint32_t size) { return device->GetPlayDeviceInfo(static_cast<uint32_t>(index), name, size); },
        devName));
}

int AudioDeviceAdaptor::getEncoderCount()
{
    IAudioDevice* device = Device();
    return device ? device->GetEncoderCount() : 0;
}

// Only the name passes through ReadDeviceName's buffer; encoderID and bitrate are the caller's own
// pointers, handed to the device as they are.
qint64 AudioDeviceAdaptor::getEncoderInfo(int index, int* encoderID, int* bitrate, QString* encoderName, int /*size*/)
{
    IAudioDevice* device = Device();
    if (!device)
        return 0;
    return Widen(ReadDeviceName(
        [&](wchar_t* name, uint32_t size) {
            return device->GetEncoderInfo(static_cast<uint32_t>(index), encoderID, bitrate, name, size);
        },
        encoderName));
}

qint64 AudioDeviceAdaptor::startCapture(int index)
{
    IAudioDevice* device = Device();
    if (!device)
        return 0;
    // Any running capture is ended first, so a call can switch devices. The stop's result is
    // dropped and only the start's is answered; a start that fails therefore leaves the earlier
    // capture stopped.
    device->StopCapture();
    return Widen(device->StartCapture(static_cast<uint32_t>(index)));
}

qint64 AudioDeviceAdaptor::stopCapture()
{
    IAudioDevice* device = Device();
    return device ? Widen(device->StopCapture()) : 0;
}

// Unlike startCapture, this does not stop what is playing first.
qint64 AudioDeviceAdaptor::startPlay(int index)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->StartPlay(static_cast<uint32_t>(index))) : 0;
}

qint64 AudioDeviceAdaptor::stopPlay()
{
    IAudioDevice* device = Device();
    return device ? Widen(device->StopPlay()) : 0;
}

qint64 AudioDeviceAdaptor::addCapDataSink(const AudioDataSinkAdaptor* sink, quint64 dwUserData)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->AddCapDataSink(AudioSinkOf(sink), dwUserData)) : 0;
}

// An AudioDataSinkAdaptor keeps one sink for its whole life, so passing the same adaptor here
// names the sink that addCapDataSink registered.
qint64 AudioDeviceAdaptor::removeCapDataSink(const AudioDataSinkAdaptor* sink)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->RemoveCapDataSink(AudioSinkOf(sink))) : 0;
}

qint64 AudioDeviceAdaptor::addPlayDataSink(const AudioDataSinkAdaptor* sink, quint64 dwUserData)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->AddPlayDataSink(AudioSinkOf(sink), dwUserData)) : 0;
}

qint64 AudioDeviceAdaptor::removePlayDataSink(const AudioDataSinkAdaptor* sink)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->RemovePlayDataSink(AudioSinkOf(sink))) : 0;
}

qint64 AudioDeviceAdaptor::getPlayDataFormat(const std::shared_ptr<WaveFormatExObj>& format)
{
    IAudioDevice* device = Device();
    if (!device)
        return 0;
    // Zeroed first, so a call that fails without writing gives zeros and not leftover memory. The
    // fields are copied whatever the result, so callers should look at the result before using
    // them. With a null format the device is still asked and only its result comes back.
    WaveFormatEx record{};
    const HRESULT result = device->GetPlayDataFormat(&record);
    if (format)
    {
        format->wFormatTag = record.wFormatTag;
        format->nChannels = record.nChannels;
        format->nSamplesPerSec = record.nSamplesPerSec;
        format->nAvgBytesPerSec = record.nAvgBytesPerSec;
        format->nBlockAlign = record.nBlockAlign;
        format->wBitsPerSample = record.wBitsPerSample;
        format->cbSize = record.cbSize;
    }
    return Widen(result);
}

// The value goes to the device as a raw pointer with its size, neither read nor checked here. The
// size must not be negative: -1 would arrive as 4294967295.
qint64 AudioDeviceAdaptor::setParam(int type, void* value, int valueSize)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->SetParam(static_cast<uint32_t>(type), value, static_cast<uint32_t>(valueSize))) : 0;
}

qint64 AudioDeviceAdaptor::getParam(int type, void* value, int valueSize)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->GetParam(static_cast<uint32_t>(type), value, static_cast<uint32_t>(valueSize))) : 0;
}

// The answer is the device's source number, which the source methods below take as sourceID; it is
// not a result code. Without a device it is 0.
quint32 AudioDeviceAdaptor::addSource()
{
    IAudioDevice* device = Device();
    return device ? device->AddSource(1, nullptr) : 0;
}

// A null syncTime is passed on as a null pointer, not skipped.
qint64 AudioDeviceAdaptor::setSyncTime(quint32 sourceID, IPlaySyncTimeAdaptor* syncTime)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->SetSyncTime(sourceID, syncTime ? syncTime->getPlaySyncTimePtr() : nullptr)) : 0;
}

qint64 AudioDeviceAdaptor::removeSource(quint32 sourceID)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->RemoveSource(sourceID)) : 0;
}

// Turns the device's number into a bool: whatever is not 0 counts as existing.
bool AudioDeviceAdaptor::sourceIsExist(quint32 sourceID)
{
    IAudioDevice* device = Device();
    return device && device->SourceIsExist(sourceID) != 0;
}

// The block is passed on without a copy, so data must hold dataLen valid for the length of the
// call; dataLen must not be negative, as it is cast to unsigned.
qint64 AudioDeviceAdaptor::writeSource(quint32 sourceID, const void* data, int dataLen)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->WriteSource(sourceID, data, static_cast<uint32_t>(dataLen))) : 0;
}

qint64 AudioDeviceAdaptor::setSourceVolume(quint32 sourceID, int volume)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->SetSourceVolume(sourceID, volume)) : 0;
}

// The three pointers go straight to the device. Without one they are not written, though the
// answer is 0, so callers should set starting values.
qint64 AudioDeviceAdaptor::getSourceVolume(quint32 sourceID, int* volume, int* maxVolume, int* minVolume)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->GetSourceVolume(sourceID, volume, maxVolume, minVolume)) : 0;
}

qint64 AudioDeviceAdaptor::getSourceEnergy(quint32 sourceID, int* energy, int* maxEnergy, int* minEnergy)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->GetSourceEnergy(sourceID, energy, maxEnergy, minEnergy)) : 0;
}

qint64 AudioDeviceAdaptor::getCapEnergy(int* energy, int* maxEnergy, int* minEnergy)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->GetCapEnergy(energy, maxEnergy, minEnergy)) : 0;
}

qint64 AudioDeviceAdaptor::getPlayEnergy(int* energy, int* maxEnergy, int* minEnergy)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->GetPlayEnergy(energy, maxEnergy, minEnergy)) : 0;
}

qint64 AudioDeviceAdaptor::setCapVolume(int volume)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->SetCapVolume(volume)) : 0;
}

qint64 AudioDeviceAdaptor::getCapVolume(int* volume, int* maxVolume, int* minVolume)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->GetCapVolume(volume, maxVolume, minVolume)) : 0;
}

qint64 AudioDeviceAdaptor::setPlayVolume(int volume)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->SetPlayVolume(volume)) : 0;
}

qint64 AudioDeviceAdaptor::getPlayVolume(int* volume, int* maxVolume, int* minVolume)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->GetPlayVolume(volume, maxVolume, minVolume)) : 0;
}

qint64 AudioDeviceAdaptor::setCapMute(bool mute)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->SetCapMute(mute)) : 0;
}

qint64 AudioDeviceAdaptor::getCapMute(bool* mute)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->GetCapMute(mute)) : 0;
}

qint64 AudioDeviceAdaptor::setPlayMute(bool mute)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->SetPlayMute(mute)) : 0;
}

qint64 AudioDeviceAdaptor::getPlayMute(bool* mute)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->GetPlayMute(mute)) : 0;
}

qint64 AudioDeviceAdaptor::setCapInputType(quint32 inputType)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->SetCapInputType(inputType)) : 0;
}

// The device works on a 32-bit value and the caller holds 64 bits, so a local carries it in and
// out. An input of 4294967298 goes in as 2.
qint64 AudioDeviceAdaptor::getCapInputType(quint64* inputType)
{
    IAudioDevice* device = Device();
    if (!device)
        return 0;
    uint32_t type = inputType ? static_cast<uint32_t>(*inputType) : 0;
    const HRESULT result = device->GetCapInputType(&type);
    // Written back even when the call failed; if the device left the local alone, the caller gets
    // its own value back, cut to 32 bits.
    if (inputType)
        *inputType = type;
    return Widen(result);
}

qint64 AudioDeviceAdaptor::setPlayLocal(bool local)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->SetPlayLocal(local)) : 0;
}

qint64 AudioDeviceAdaptor::getPlayLocal(bool* local)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->GetPlayLocal(local)) : 0;
}

qint64 AudioDeviceAdaptor::setPlaySoftMute(bool mute)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->SetPlaySoftMute(mute)) : 0;
}

qint64 AudioDeviceAdaptor::getPlaySoftMute(bool* mute)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->GetPlaySoftMute(mute)) : 0;
}

qint64 AudioDeviceAdaptor::setAudioEngine(int engine)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->SetAudioEngine(static_cast<uint32_t>(engine))) : 0;
}

// Both indexes are cast unchecked, so -1 arrives as 4294967295. Nothing is stopped here
// beforehand.
qint64 AudioDeviceAdaptor::startAudioDevice(int capDev, int playDev)
{
    IAudioDevice* device = Device();
    return device ? Widen(device->StartAudioDevice(static_cast<uint32_t>(capDev), static_cast<uint32_t>(playDev))) : 0;
}

qint64 AudioDeviceAdaptor::stopAudioDevice()
{
    IAudioDevice* device = Device();
    return device ? Widen(device->StopAudioDevice()) : 0;
}

// Called to tell the device that the hardware changed; the work is left to its UpdateAudioDevice.
qint64 AudioDeviceAdaptor::audioDeviceChanged()
{
    IAudioDevice* device = Device();
    return device ? Widen(device->UpdateAudioDevice()) : 0;
}
