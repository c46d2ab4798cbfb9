// Starts the loopback test servers a person names on the command line, prints how to reach
// each, and serves until interrupted (Ctrl-C or SIGTERM):
//
//   confserver file [--port N] [--app ID] [--store DIR]
#include "testbed/file/FileTestServer.h"

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <pthread.h>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: confserver file [--port N] [--app ID] [--store DIR]\n"
                 "  file   the file-transfer server (uploads stored per file GUID below DIR)\n");
    return 2;
}

} // namespace

// confserver media …: the media server, started on its own (MediaServe.cpp).
int ServeMedia(int argc, char** argv);

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "media") == 0)
        return ServeMedia(argc, argv);
    bool file = false;
    uint16_t port = 0;
    uint16_t app = 4; // the application id a file-transfer client dials unless told otherwise
    std::string store = "/tmp/kestrune-filestore";
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "file")
            file = true;
        else if (arg == "--port" || arg == "--app" || arg == "--store")
        {
            const char* value = next();
            if (!value)
                return Usage();
            if (arg == "--port")
                port = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
            else if (arg == "--app")
                app = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
            else
                store = value;
        }
        else
            return Usage();
    }
    if (!file)
        return Usage();

    // Signals are taken by sigwait below: every thread started from here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    FrameSetComponentModules(ComponentModuleList());
    IComponentFactory* factory = nullptr;
    if (FrameClient_Start(true, L"", nullptr, &factory) != S_OK || !factory)
    {
        std::fprintf(stderr, "confserver: the framework did not start\n");
        return 1;
    }
    auto server = std::make_unique<testbed::file::FileTestServer>();
    if (!server->Start(factory, app, store, port))
    {
        std::fprintf(stderr, "confserver: the file server did not start (port %u)\n", port);
        factory->Release();
        FrameClient_Exit();
        return 1;
    }
    std::printf("file server: %s application %u store %s\n", server->AddressLink().c_str(), server->AppID(),
                store.c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server->Stop();
    server.reset();
    factory->Release();
    FrameClient_Exit();
    return 0;
}
