// A sound server held in memory, for tests: devices are added by the test, every call is
// counted, and a switch makes the server stop answering.
#pragma once

#include "platform/audio/ISoundServer.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform {

class MemorySoundServer final : public ISoundServer
{
public:
    void AddDevice(SoundSide side, SoundDevice device);
    void SetDefault(SoundSide side, const std::string& name);
    // While down, every call fails as with no server.
    void SetDown(bool down);
    // The device as the server holds it now; false when there is none of that name.
    bool Peek(SoundSide side, const std::string& name, SoundDevice& device);
    // Calls that changed a device.
    int ChangeCount();

    bool ListDevices(SoundSide side, std::vector<SoundDevice>& devices) override;
    bool DefaultDeviceName(SoundSide side, std::string& name) override;
    bool GetDevice(SoundSide side, const std::string& name, SoundDevice& device) override;
    bool SetVolumes(SoundSide side, const std::string& name, const std::vector<uint32_t>& volumes) override;
    bool SetMute(SoundSide side, const std::string& name, bool muted) override;

private:
    SoundDevice* Find(SoundSide side, const std::string& name);

    std::mutex m_mutex;
    std::map<SoundSide, std::vector<SoundDevice>> m_devices;
    std::map<SoundSide, std::string> m_defaults;
    bool m_down = false;
    int m_changes = 0;
};

} // namespace platform
