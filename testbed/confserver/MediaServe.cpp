// The media server's stream side for confserver:
//
//   confserver media [--app ID] [--channel ID:CODE]... [--stream ID:TOKEN]...
//                    [--login GUID:USER:CODE]... [--cp-version V] [--grant TYPE:ID]...
#include "testbed/confserver/ServeArgs.h"
#include "testbed/confserver/ServeFramework.h"
#include "testbed/media/MediaTestServer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Returns 2, so a caller can pass the result on as an exit status distinct from the 1 of a failed
// start.
int MediaUsage()
{
    std::fprintf(stderr, "usage: confserver media [--app ID] [--channel ID:CODE]... [--stream ID:TOKEN]...\n"
                         "                        [--login GUID:USER:CODE]... [--cp-version V] [--grant TYPE:ID]...\n"
                         "  media  the media server: control side (admits the logins given; with --cp-version in\n"
                         "         stream-server mode; grants the sources given at login) and stream side\n"
                         "         (accepts the channels and streams given or handed out)\n");
    return 2;
}

// These texts describe the checks made in ServeMedia's loop, so a limit changed there has to be
// changed here too.
constexpr confserver::OptionForm kMediaOptions[] = {
    {"--app", confserver::kAppForm},
    {"--channel", "ID:CODE, two whole numbers up to 4294967295"},
    {"--stream", "ID:TOKEN with a stream id before the colon"},
    {"--cp-version", "a version"},
    {"--grant", "TYPE:ID with a whole number up to 255 as TYPE"},
    {"--login", "GUID:USER:CODE with a whole number up to 4294967295 as CODE"},
};

// `value` is null when the option was the last argument and had nothing after it.
int RefuseMedia(const std::string& arg, const char* value)
{
    return confserver::Refuse(arg, value, kMediaOptions, MediaUsage);
}

} // namespace

// Reads the whole command line before starting anything, so a bad argument is refused with no
// server opened. Returns 1 when the framework or the server does not start and 0 after an ordinary
// stop.
int ServeMedia(int argc, char** argv)
{
    uint16_t app = 31;
    std::vector<std::pair<uint32_t, uint32_t>> channels;
    std::vector<std::pair<std::string, std::string>> streams;
    std::vector<std::tuple<std::string, std::string, uint32_t>> logins;
    testbed::media::MediaControlBehaviour control;
    using confserver::Number;
    using confserver::SplitPair;
    // Starts after the program name and the "media" word. Each option takes one value; repeated
    // lists add up, while a repeated --app or --cp-version keeps the last.
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return RefuseMedia(arg, nullptr);
        const char* value = argv[++i];
        std::string first;
        std::string second;
        std::optional<uint32_t> a;
        std::optional<uint32_t> b;
        // The number is parsed inside the condition, so a known option with a bad value, such as
        // --app 70000, matches no branch and ends in the refusal at the bottom.
        if (arg == "--app" && (a = Number(value, 0xFFFF)))
            app = static_cast<uint16_t>(*a);
        else if (arg == "--channel" && SplitPair(value, first, second) && (a = Number(first.c_str(), UINT32_MAX)) &&
                 (b = Number(second.c_str(), UINT32_MAX)))
            channels.emplace_back(*a, *b);
        else if (arg == "--stream" && SplitPair(value, first, second))
            streams.emplace_back(first, second);
        else if (arg == "--cp-version")
            control.cpVersion = value;
        else if (arg == "--grant" && SplitPair(value, first, second) && (a = Number(first.c_str(), 0xFF)))
            control.grantOnLogin.push_back({static_cast<uint8_t>(*a), second});
        else if (arg == "--login" && SplitPair(value, first, second))
        {
            // The Guid is braced text without colons; the user and code follow it.
            std::string user;
            std::string code;
            // Splits a second time: "{G}:ann:7" first gives "{G}" and "ann:7", then user "ann" and
            // code 7.
            if (!SplitPair(second, user, code) || !(a = Number(code.c_str(), UINT32_MAX)))
                return RefuseMedia(arg, value);
            logins.emplace_back(first, user, *a);
        }
        else
            return RefuseMedia(arg, value);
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
    // Everything is registered before the address is printed, so a client started on seeing that
    // line finds its channels, streams and logins known.
    for (const auto& [id, code] : channels)
        server->RegisterChannel(id, code);
    for (const auto& [id, token] : streams)
        server->RegisterStream(id, token);
    for (const auto& [guid, user, code] : logins)
        server->RegisterLogin(guid, user, code);
    server->Control().SetBehaviour(control);
    std::printf("media server: %s application %u\n", server->AddrLink().c_str(), server->AppID());
    // Output to a pipe is buffered, and without the flush the address could stay unseen while
    // WaitForStop blocks.
    std::fflush(stdout);

    frame.WaitForStop();
    // The server is stopped and destroyed while `frame`, whose factory it was started with, still
    // exists.
    server->Stop();
    server.reset();
    return 0;
}

