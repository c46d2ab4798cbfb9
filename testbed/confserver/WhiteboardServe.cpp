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

int WhiteboardUsage()
{
    std::fprintf(stderr, "usage: confserver whiteboard [--app ID] [--port N] [--board {GUID}:CODE]...\n"
                         "  whiteboard  one tree per whiteboard id; logins need the id and its check code\n");
    return 2;
}

// Names and forms for the refusal text. The loop in ServeWhiteboard does not read this table, so
// both must be kept in step.
constexpr confserver::OptionForm kWhiteboardOptions[] = {
    {"--app", confserver::kAppForm},
    {"--port", confserver::kPortForm},
    {"--board", "{GUID}:CODE with a whole number up to 4294967295 as CODE"},
};

int RefuseWhiteboard(const std::string& arg, const char* value)
{
    return confserver::Refuse(arg, value, kWhiteboardOptions, WhiteboardUsage);
}

} // namespace

// Collects the options first, then starts one server and registers the boards on it while it runs.
// A repeated --app or --port keeps the last value, while each --board adds an entry.
int ServeWhiteboard(int argc, char** argv)
{
    uint16_t app = testbed::whiteboard::WBTestServer::kDefaultAppID;
    uint16_t port = 0;
    std::vector<std::pair<GUID, uint32_t>> boards;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Each option here takes a value, so an argument with nothing after it is refused, whether
        // its name is known or not.
        if (i + 1 >= argc)
            return RefuseWhiteboard(arg, nullptr);
        const char* value = argv[++i];
        GUID id{};
        uint32_t code = 0;
        std::optional<uint16_t> number;
        // The test asks whether a number was parsed, not whether it is nonzero, so "--port 0" is
        // accepted and "--port 65536" is refused.
        if (arg == "--app" && (number = confserver::Number16(value)))
            app = *number;
        else if (arg == "--port" && (number = confserver::Number16(value)))
            port = *number;
        else if (arg == "--board" && confserver::GuidAndNumber(value, id, code))
            boards.emplace_back(id, code);
        else
            return RefuseWhiteboard(arg, value);
    }

    // Must stay above the server: locals are destroyed in reverse order, and the server was
    // started with this object's factory.
    confserver::ServeFramework frame;
    if (!frame.Start())
        return 1;
    auto server = std::make_unique<testbed::whiteboard::WBTestServer>();
    if (!server->Start(frame.Factory(), app, port))
    {
        // With a port given, WhyNotStarted tries to bind it and can say that it is in use. The
        // probe runs after the failure, so a port that has come free meanwhile leads to the hint
        // at the log instead.
        std::fprintf(stderr, "confserver: the whiteboard server did not start: %s\n",
                     confserver::WhyNotStarted(port).c_str());
        return 1;
    }
    // An id given twice is passed on twice and also counts twice in the line printed below.
    for (const auto& [id, code] : boards)
        server->RegisterBoard(id, code);
    std::printf("whiteboard server: %s application %u, %zu whiteboard(s)\n", server->Link().c_str(), server->AppID(),
                boards.size());
    std::fflush(stdout);

    // The signals have been blocked since frame was built, so a Ctrl-C pressed during the start
    // stays pending and is taken here at once.
    frame.WaitForStop();
    server->Stop();
    server.reset();
    return 0;
}
