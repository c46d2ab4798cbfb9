// The conference data container started once for a fuzz run, as the application starts it: its
// configuration in a private home folder, the fake meeting components of the tests in place of
// the real ones, and every kind of media and data switched on, so that each handler reaches its
// component. Starting it reads and writes its configuration files, which would cost far more
// than an input.
#pragma once

#include "FuzzCheck.h"
#include "ScratchFolder.h"

#include "fakes/FakeComponentModule.h"
#include "frameclient/FrameClient.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "modules/ModuleList.h"

#include <cstdint>
#include <string>

class StartedContainer
{
public:
    // folderPrefix names the private home folder; productRoot is the product file's root
    // element's content.
    StartedContainer(const char* folderPrefix, const std::string& productRoot)
    {
        const std::string& folder = fuzzscratch::HomeFolder(folderPrefix);
        const std::string product = folder + "config.xml";
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>" + productRoot + "</root>";
        fuzzscratch::WriteFile(product, reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
        DefaultMainLoop().BindToCurrentThread();
        FrameSetComponentModules(fakes::FakeModuleFirst(ComponentModuleList()));
        FUZZ_CHECK(container.InitConfig(product.c_str(), folder.c_str()) && container.Init("", folder.c_str()));
        ClientConfig config;
        container.m_pConfConfig->ReadClientConfig(config);
        config.config.bEnableAudio = true;
        config.config.bEnableVideo = true;
        config.config.bEnableWB = true;
        config.config.bEnableApp = true;
        config.config.bEnableMultiVideo = true;
        config.config.dwVideoWidth = 640;
        config.config.dwVideoHeight = 480;
        config.config.dwVideoFrameRate = 25;
        config.config.dwVideoBitrate = 800;
        container.m_pConfConfig->WriteClientConfig(config);
    }

    fakes::FakeComponentSet components;
    CConfDataContainer container{nullptr};
};
