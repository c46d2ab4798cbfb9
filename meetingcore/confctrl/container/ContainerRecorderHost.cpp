/*
 * Answers the recorder's requests from the container's members at the moment of each call, so a
 * component created or released in between shows up at the next request, and may be null. The
 * screen geometry alone is made and kept here.
 */
#include "meetingcore/confctrl/container/ContainerRecorderHost.h"

#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "platform/x11/ScreenGeometry.h"

ContainerRecorderHost::ContainerRecorderHost(CConfDataContainer& container) : m_container(container) {}

ContainerRecorderHost::~ContainerRecorderHost() = default;

IComponentFactory* ContainerRecorderHost::RecorderComponentFactory()
{
    return m_container.m_pComponentFactory;
}

IMultiAVMP* ContainerRecorderHost::RecorderMediaProcessor()
{
    return m_container.m_pMultiAVMP;
}

IAudioDevice* ContainerRecorderHost::RecorderAudioDevice()
{
    return m_container.GetAudioDevice();
}

// Without a configuration the result is false and param stays untouched.
bool ContainerRecorderHost::ReadRecorderParam(RecordParam& param)
{
    return m_container.m_pConfConfig && m_container.m_pConfConfig->ReadRecordParam(param);
}

platform::IScreenGeometry* ContainerRecorderHost::RecorderScreenGeometry()
{
    if (!m_screen)
        m_screen = platform::CreateX11ScreenGeometry();
    return m_screen.get();
}

uint32_t ContainerRecorderHost::RecorderLocalUserID()
{
    return m_container.m_userManager.GetLocalUserID();
}
