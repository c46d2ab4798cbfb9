// The product file "config.xml" as a hostile byte string: loading it must neither crash nor
// read past a bound, and every text it leaves in the client's record keeps its field's limit.
#include "FuzzCheck.h"
#include "ScratchFolder.h"

#include "meetingcore/config/ConfConfig.h"
#include "meetingcore/config/XmlPersist.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = fuzzscratch::HomeFolder("kes-fuzz-product");
    const std::string file = folder + "config.xml";
    fuzzscratch::WriteFile(file, data, size);
    CConfConfig config;
    config.SetConfigPath(file.c_str(), folder.c_str());
    if (!config.LoadClientConfig())
        return 0;
    ClientConfig client;
    config.ReadClientConfig(client);
    for (const std::string* text : {&client.strClientVersion, &client.strGroupName, &client.strProductName,
                                    &client.strProductID, &client.strAdConfigLink})
        FUZZ_CHECK(text->size() <= CXmlPersist::kMaxText);
    for (const std::string& server : client.lsDefServer)
        FUZZ_CHECK(server.size() <= CXmlPersist::kMaxText);
    for (const auto& [name, value] : client.mapAppCustomParam)
    {
        std::string read;
        FUZZ_CHECK(config.ReadAppCustomParam(name.c_str(), read) && read == value);
    }
    config.IsHardwareClient();
    RoomConfig room;
    room.bEnableWB = room.bEnableAudio = room.bEnableVideo = 1;
    room.dwVideoWidth = 640;
    room.dwVideoHeight = 480;
    config.AdjustByRoomConfig(room);
    // Without a server list the user must give an address.
    LoginParam login;
    config.ReadLoginParam(login);
    FUZZ_CHECK(!client.lsDefServer.empty() || login.bSetServerAddr);
    return 0;
}
