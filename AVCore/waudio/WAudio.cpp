/*
 * Offers an audio manager, chosen at run time, as a flat set of functions. WAudio_Initialize sets
 * the module-wide log route and configuration centre, WAudio_Create picks the manager, and the
 * caller passes that pointer to the later calls until WAudio_Destroy ends it. The forwarding
 * functions add null checks and otherwise hand back the manager's own answer. The handle is a
 * plain owning pointer, so it must not be used again once destroyed.
 */
#include "waudio/WAudio.h"

#include "platform/audio/ISoundServer.h"
#include "waudio/AlsaAudioManager.h"
#include "waudio/PulseAudioManager.h"

#include <atomic>
#include <memory>

namespace {

std::atomic<void*> g_module{nullptr};
// Null means the normal choice of manager. WAudio_Create loads it once and calls the loaded copy,
// so a change between its test and its call does no harm.
std::atomic<WAudioCreateFunction> g_create{nullptr};

} // namespace

void WAudio_Initialize(void* module, WAudioLogFunction log, IUnknown* framework)
{
    g_module.store(module);
    // Set before the centre is looked up, so that a failure below is already written to the new
    // log.
    WAudioSetLogFunction(log);
    IConfigCenter* centre = nullptr;
    if (!framework || framework->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&centre)) != 0 || !centre)
    {
        // Lets go of a centre kept from an earlier initialisation, so a failed one does not leave
        // the old keys in use.
        WAudioSetConfigCenter(nullptr);
        WAUDIO_LOG("WAudio_Initialize QueryInterface ConfigCenter Component failed.\n");
        return;
    }
    WAudioSetConfigCenter(centre);
    // Gives back the reference QueryInterface handed out, after the module has been given the
    // centre.
    centre->Release();
}

void WAudioSetCreateForTesting(WAudioCreateFunction create)
{
    g_create.store(create);
}

WAudioHandle WAudio_Create()
{
    WAUDIO_LOG("WAudio_Create.\n");
    if (const WAudioCreateFunction create = g_create.load())
        return create();
    // The server's own streams whenever a server answers; PortAudio (ALSA's devices) only
    // without one.
    if (const std::unique_ptr<platform::ISoundServer> server = platform::CreatePulseSoundServer())
    {
        // The server object lives only until this if ends, while a released manager lives on, so
        // the manager must not hold on to this reference.
        auto pulse = std::make_unique<waudio::PulseAudioManager>(*server);
        // Without an answer the unique_ptr destroys this manager and control falls through to
        // PortAudio.
        if (pulse->ServerAnswered())
            return pulse.release();
    }
    WAUDIO_LOG("WAudio_Create: no sound server answers; the streams go through PortAudio.\n");
    return new waudio::AlsaAudioManager();
}

void WAudio_Destroy(WAudioHandle manager)
{
    if (!manager)
        return;
    // Both stops run even if nothing was started, so a manager has to accept a stop without a
    // start.
    manager->StopPlay();
    manager->StopCapture();
    delete manager;
}

bool WAudio_Init(WAudioHandle manager, const WaveFormatEx* format)
{
    // The format is checked here because Init takes it by reference.
    return manager && format && manager->Init(*format);
}

bool WAudio_StartCapture(WAudioHandle manager, int index, void* user, waudio::ManagerCaptureFunction function)
{
    return manager && manager->StartCapture(index, user, function);
}

void WAudio_StopCapture(WAudioHandle manager)
{
    if (manager)
        manager->StopCapture();
}

bool WAudio_StartPlay(WAudioHandle manager, int index, void* user, waudio::ManagerPlayFunction function)
{
    return manager && manager->StartPlay(index, user, function);
}

void WAudio_StopPlay(WAudioHandle manager)
{
    if (manager)
        manager->StopPlay();
}

bool WAudio_SetParam(WAudioHandle manager, int type, const int* value, uint32_t size)
{
    return manager && manager->SetParam(type, value, size);
}

bool WAudio_GetParam(WAudioHandle manager, int type, int* value, uint32_t size)
{
    return manager && manager->GetParam(type, value, size);
}

int WAudio_GetCapDevCount(WAudioHandle manager)
{
    // Zero lets a loop over the devices run no times; the default-device calls answer -1, which
    // cannot be taken for an index.
    return manager ? manager->GetCapDevCount() : 0;
}

int WAudio_GetDefaultCapDev(WAudioHandle manager)
{
    return manager ? manager->GetDefaultCapDev() : -1;
}

int WAudio_GetCapDevName(WAudioHandle manager, int index, wchar_t* name, int length)
{
    return manager ? manager->GetCapDevName(index, name, length) : -1;
}

int WAudio_GetPlayDevCount(WAudioHandle manager)
{
    return manager ? manager->GetPlayDevCount() : 0;
}

int WAudio_GetDefaultPlayDev(WAudioHandle manager)
{
    return manager ? manager->GetDefaultPlayDev() : -1;
}

int WAudio_GetPlayDevName(WAudioHandle manager, int index, wchar_t* name, int length)
{
    return manager ? manager->GetPlayDevName(index, name, length) : -1;
}

bool WAudio_GetCapFormat(WAudioHandle manager, WaveFormatEx* format)
{
    return manager && manager->GetCapFormat(format);
}

void WAudio_StartDelayDetect(WAudioHandle manager, const char* fileName, int nameLength, void* user,
                             waudio::ManagerDelayFunction function)
{
    WAUDIO_LOG("WAudio_StartDelayDetect \n");
    if (manager)
        manager->StartDelayDetect(fileName, nameLength, user, function);
}

void WAudio_StopDelayDetect(WAudioHandle manager)
{
    WAUDIO_LOG("WAudio_StopDelayDetect \n");
    if (manager)
        manager->StopDelayDetect();
}

void WAudio_SetEchoDelayTime(WAudioHandle manager, int ms)
{
    WAUDIO_LOG("WAudio_SetEchoDelayTime %d\n", ms);
    if (manager)
        manager->SetEchoDelayTime(ms);
}

int WAudio_GetCapEnergy(WAudioHandle manager)
{
    return manager ? manager->GetCapEnergy() : 0;
}

int WAudio_GetPlayEnergy(WAudioHandle manager)
{
    return manager ? manager->GetPlayEnergy() : 0;
}
