// The desktop-share relay for confserver:
//
//   confserver share [--app ID] [--share {GUID}:CODE]... [--server-version V]
#include "testbed/confserver/ServeArgs.h"
#include "testbed/confserver/ServeFramework.h"
#include "testbed/share/ShareTestServer.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

int ShareUsage()
{
    std::fprintf(stderr, "usage: confserver share [--app ID] [--share {GUID}:CODE]... [--server-version V]\n"
                         "  share  the desktop-share relay; logins need the share identifier and its check code\n");
    // A wrong command line ends with 2, while a framework or server that did not start ends with
    // 1.
    return 2;
}

// Serves the wording of refusals. ServeShare compares the names itself, so an option added there
// needs an entry here too, or a bad value for it is reported as an unknown argument.
constexpr confserver::OptionForm kShareOptions[] = {
    {"--app", confserver::kAppForm},
    {"--share", "{GUID}:CODE with a whole number up to 4294967295 as CODE"},
    {"--server-version", "a whole number up to 255"},
};

int RefuseShare(const std::string& arg, const char* value)
{
    return confserver::Refuse(arg, value, kShareOptions, ShareUsage);
}

} // namespace

int ServeShare(int argc, char** argv)
{
    uint16_t app = testbed::share::ShareTestServer::kDefaultAppID;
    testbed::share::ShareBehaviour behaviour;
    std::vector<std::pair<GUID, uint32_t>> shares;
    // argv[1] is the mode's name, so the options begin at 2 and are taken as pairs of name and
    // value.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return RefuseShare(arg, nullptr);
        const char* value = argv[++i];
        GUID id{};
        uint32_t code = 0;
        std::optional<uint16_t> number;
        std::optional<uint32_t> version;
        // The value is parsed inside the condition, so a known name with a bad value falls through
        // to the last branch: "--server-version 256" exceeds 0xFF and is refused there.
        if (arg == "--app" && (number = confserver::Number16(value)))
            app = *number;
        else if (arg == "--share" && confserver::GuidAndNumber(value, id, code))
            shares.emplace_back(id, code);
        else if (arg == "--server-version" && (version = confserver::Number(value, 0xFF)))
            behaviour.serverVersion = static_cast<uint8_t>(*version);
        else
            return RefuseShare(arg, value);
    }

    // Built after the arguments are checked, so a refusal returns without starting the framework.
    // Being declared before the server, it is also destroyed after it on the early return below.
    confserver::ServeFramework frame;
    if (!frame.Start())
        return 1;
    auto server = std::make_unique<testbed::share::ShareTestServer>();
    if (!server->Start(frame.Factory(), app)) {
        // This mode has no port option; the 0 makes WhyNotStarted skip the probe and point to the
        // log.
        std::fprintf(stderr, "confserver: the desktop-share server did not start: %s\n",
                     confserver::WhyNotStarted(0).c_str());
        return 1;
    }
    server->SetBehaviour(behaviour);
    for (const auto& [id, code] : shares)
        server->RegisterShare(id, code);
    std::printf("desktop-share server: %s application %u, %zu share(s)\n", server->Link().c_str(), server->AppID(),
                shares.size());
    // Output to a pipe or a file is held in a buffer, and the process is about to sleep: without
    // the flush, a program waiting for this line would not see it until the exit.
    std::fflush(stdout);

    frame.WaitForStop();
    server->Stop();
    server.reset();
    return 0;
}
