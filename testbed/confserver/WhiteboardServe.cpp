// The whiteboard server for confserver:
//
//   confserver whiteboard [--app ID] [--port N] [--board {GUID}:CODE]...
#include "testbed/confserver/ServeArgs.h"
#include "testbed/confserver/ServeFramework.h"
#include "testbed/whiteboard/WBTestServer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: confserver whiteboard [--app ID] [--port N] [--board {GUID}:CODE]...\n"
                         "  whiteboard  one tree per whiteboard id; logins need the id and its check code\n");
    return 2;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:code"; false for anything else.
bool ParseBoard(const char* text, GUID& id, uint32_t& code)
{
    unsigned int d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    int used = 0;
    if (std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}:%n", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                    &b[4], &b[5], &b[6], &b[7], &used) != 11 ||
        used == 0)
        return false;
    const std::optional<uint32_t> number = confserver::Number(text + used, UINT32_MAX);
    if (!number)
        return false;
    id.Data1 = d1;
    id.Data2 = static_cast<uint16_t>(d2);
    id.Data3 = static_cast<uint16_t>(d3);
    for (int i = 0; i < 8; ++i)
        id.Data4[i] = static_cast<uint8_t>(b[i]);
    code = *number;
    return true;
}

} // namespace

int ServeWhiteboard(int argc, char** argv)
{
    uint16_t app = testbed::whiteboard::WBTestServer::kDefaultAppID;
    uint16_t port = 0;
    std::vector<std::pair<GUID, uint32_t>> boards;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        GUID id{};
        uint32_t code = 0;
        std::optional<uint16_t> number;
        if (arg == "--app" && (number = confserver::Number16(value)))
            app = *number;
        else if (arg == "--port" && (number = confserver::Number16(value)))
            port = *number;
        else if (arg == "--board" && ParseBoard(value, id, code))
            boards.emplace_back(id, code);
        else
            return Usage();
    }

    confserver::ServeFramework frame;
    if (!frame.Start())
        return 1;
    auto server = std::make_unique<testbed::whiteboard::WBTestServer>();
    if (!server->Start(frame.Factory(), app, port))
    {
        std::fprintf(stderr, "confserver: the whiteboard server did not start: %s\n",
                     confserver::WhyNotStarted(port).c_str());
        return 1;
    }
    for (const auto& [id, code] : boards)
        server->RegisterBoard(id, code);
    std::printf("whiteboard server: %s application %u, %zu whiteboard(s)\n", server->Link().c_str(), server->AppID(),
                boards.size());
    std::fflush(stdout);

    frame.WaitForStop();
    server->Stop();
    server.reset();
    return 0;
}
