// The data container as the local recorder sees it: the meeting's components, the record
// parameters, the screen and the local user.
#pragma once

#include "meetingcore/recording/ConfRecorderHost.h"

#include <memory>

class CConfDataContainer;

class ContainerRecorderHost final : public IConfRecorderHost
{
public:
    explicit ContainerRecorderHost(CConfDataContainer& container);
    ~ContainerRecorderHost();

    IComponentFactory* RecorderComponentFactory() override;
    IMultiAVMP* RecorderMediaProcessor() override;
    IAudioDevice* RecorderAudioDevice() override;
    bool ReadRecorderParam(RecordParam& param) override;
    platform::IScreenGeometry* RecorderScreenGeometry() override;
    uint32_t RecorderLocalUserID() override;

private:
    CConfDataContainer& m_container;
    std::unique_ptr<platform::IScreenGeometry> m_screen; // made on first use
};
