/*
 * Plays a sound server from lists in memory, with one mutex taken by every public call here. The
 * setup calls and Peek work whether or not the server is down, while the sound server calls fail
 * as long as m_down is set. Going down loses nothing: the devices and defaults are there again
 * afterwards.
 */
#include "platform/audio/MemorySoundServer.h"

namespace platform {

void MemorySoundServer::AddDevice(SoundSide side, SoundDevice device)
{
    std::lock_guard lock(m_mutex);
    m_devices[side].push_back(std::move(device));
}

void MemorySoundServer::SetDefault(SoundSide side, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    // The name is not checked against the devices, so a default may name a missing one; an empty
    // name means no default.
    m_defaults[side] = name;
}

void MemorySoundServer::SetDown(bool down)
{
    std::lock_guard lock(m_mutex);
    m_down = down;
}

bool MemorySoundServer::Peek(SoundSide side, const std::string& name, SoundDevice& device)
{
    std::lock_guard lock(m_mutex);
    // Skips m_down on purpose, unlike GetDevice, and so shows what the server holds even while it
    // refuses calls.
    const SoundDevice* found = Find(side, name);
    if (found)
        device = *found;
    return found != nullptr;
}

int MemorySoundServer::ChangeCount()
{
    std::lock_guard lock(m_mutex);
    return m_changes;
}

bool MemorySoundServer::ListDevices(SoundSide side, std::vector<SoundDevice>& devices)
{
    std::lock_guard lock(m_mutex);
    if (m_down)
        return false;
    devices = m_devices[side];
    return true;
}

bool MemorySoundServer::DefaultDeviceName(SoundSide side, std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (m_down || m_defaults[side].empty())
        return false;
    name = m_defaults[side];
    return true;
}

bool MemorySoundServer::GetDevice(SoundSide side, const std::string& name, SoundDevice& device)
{
    std::lock_guard lock(m_mutex);
    const SoundDevice* found = m_down ? nullptr : Find(side, name);
    if (found)
        device = *found;
    return found != nullptr;
}

bool MemorySoundServer::SetVolumes(SoundSide side, const std::string& name, const std::vector<uint32_t>& volumes)
{
    std::lock_guard lock(m_mutex);
    SoundDevice* found = m_down ? nullptr : Find(side, name);
    if (!found || volumes.size() != found->volumes.size())
        return false;
    found->volumes = volumes;
    // Counts accepted writes, also those that set the value already held; refused writes and the
    // setup calls leave it alone.
    ++m_changes;
    return true;
}

bool MemorySoundServer::SetMute(SoundSide side, const std::string& name, bool muted)
{
    std::lock_guard lock(m_mutex);
    SoundDevice* found = m_down ? nullptr : Find(side, name);
    if (!found)
        return false;
    found->muted = muted;
    ++m_changes;
    return true;
}

// Needs m_mutex held by the caller, for as long as the pointer is used: AddDevice may move the
// list's elements. Of two devices with one name, the first added is found.
SoundDevice* MemorySoundServer::Find(SoundSide side, const std::string& name)
{
    for (SoundDevice& device : m_devices[side])
        if (device.name == name)
            return &device;
    return nullptr;
}

} // namespace platform
