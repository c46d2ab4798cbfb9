// The media server's stream side for confserver:
//
//   confserver media [--app ID] [--channel ID:CODE]... [--stream ID:TOKEN]...
//                    [--login GUID:USER:CODE]... [--cp-version V] [--grant TYPE:ID]...
#include "testbed/confserver/ServeFramework.h"
#include "testbed/media/MediaTestServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: confserver media [--app ID] [--channel ID:CODE]... [--stream ID:TOKEN]...\n"
                         "                        [--login GUID:USER:CODE]... [--cp-version V] [--grant TYPE:ID]...\n"
                         "  media  the media server: control side (admits the logins given; with --cp-version in\n"
                         "         stream-server mode; grants the sources given at login) and stream side\n"
                         "         (accepts the channels and streams given or handed out)\n");
    return 2;
}

// "A:B" split at the first colon; false without one.
bool SplitPair(const char* text, std::string& first, std::string& second)
{
    const char* colon = std::strchr(text, ':');
    if (!colon)
        return false;
    first.assign(text, colon);
    second.assign(colon + 1);
    return true;
}

} // namespace

int ServeMedia(int argc, char** argv)
{
    uint16_t app = 31;
    std::vector<std::pair<uint32_t, uint32_t>> channels;
    std::vector<std::pair<std::string, std::string>> streams;
    std::vector<std::tuple<std::string, std::string, uint32_t>> logins;
    testbed::media::MediaControlBehaviour control;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        std::string first;
        std::string second;
        if (arg == "--app")
            app = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
        else if (arg == "--channel" && SplitPair(value, first, second))
            channels.emplace_back(std::strtoul(first.c_str(), nullptr, 10), std::strtoul(second.c_str(), nullptr, 10));
        else if (arg == "--stream" && SplitPair(value, first, second))
            streams.emplace_back(first, second);
        else if (arg == "--cp-version")
            control.cpVersion = value;
        else if (arg == "--grant" && SplitPair(value, first, second))
            control.grantOnLogin.push_back({static_cast<uint8_t>(std::strtoul(first.c_str(), nullptr, 10)), second});
        else if (arg == "--login" && SplitPair(value, first, second))
        {
            // The Guid is braced text without colons; the user and code follow it.
            std::string user;
            std::string code;
            if (!SplitPair(second.c_str(), user, code))
                return Usage();
            logins.emplace_back(first, user, static_cast<uint32_t>(std::strtoul(code.c_str(), nullptr, 10)));
        }
        else
            return Usage();
    }

    confserver::ServeFramework frame;
    if (!frame.Start())
        return 1;
    auto server = std::make_unique<testbed::media::MediaTestServer>();
    if (!server->Start(frame.Factory(), app))
    {
        std::fprintf(stderr, "confserver: the media server did not start\n");
        return 1;
    }
    for (const auto& [id, code] : channels)
        server->RegisterChannel(id, code);
    for (const auto& [id, token] : streams)
        server->RegisterStream(id, token);
    for (const auto& [guid, user, code] : logins)
        server->RegisterLogin(guid, user, code);
    server->Control().SetBehaviour(control);
    std::printf("media server: %s application %u\n", server->AddrLink().c_str(), server->AppID());
    std::fflush(stdout);

    frame.WaitForStop();
    server->Stop();
    server.reset();
    return 0;
}

