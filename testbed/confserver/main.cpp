// Starts the loopback test servers a person names on the command line, prints how to reach
// each, and serves until interrupted (Ctrl-C or SIGTERM):
//
//   confserver [file] [conf] [--port N] [--app ID] [--store DIR]
//              [--login-port N] [--entrance-app ID] [--front-app ID]
//              [--account USER:PASSWORD]... [--room ID:NAME]...
#include "testbed/conf/LoginTestServer.h"
#include "testbed/confserver/ServeFramework.h"
#include "testbed/file/FileStoreFolder.h"
#include "testbed/file/FileTestServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: confserver [file] [conf] [--port N] [--app ID] [--store DIR]\n"
                 "                  [--login-port N] [--entrance-app ID] [--front-app ID]\n"
                 "                  [--account USER:PASSWORD]... [--room ID:NAME]...\n"
                 "  file   the file-transfer server (uploads stored per file GUID below DIR)\n"
                 "  conf   the login site: entrance, front (accounts, room list) and update servers\n");
    return 2;
}

} // namespace

// confserver media …: the media server, started on its own (MediaServe.cpp).
int ServeMedia(int argc, char** argv);
// confserver whiteboard …: the whiteboard server, started on its own (WhiteboardServe.cpp).
int ServeWhiteboard(int argc, char** argv);
// confserver room …: the login site with one meeting room and its room server (RoomServe.cpp).
int ServeRoom(int argc, char** argv);

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "media") == 0)
        return ServeMedia(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "whiteboard") == 0)
        return ServeWhiteboard(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "room") == 0)
        return ServeRoom(argc, argv);
    bool file = false;
    bool conf = false;
    uint16_t loginPort = 0;
    uint16_t entranceApp = 21;
    uint16_t frontApp = 22;
    testbed::conf::FrontBehaviour front;
    uint16_t port = 0;
    uint16_t app = 4; // the application id a file-transfer client dials unless told otherwise
    std::string store; // none named: a private one
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "file")
            file = true;
        else if (arg == "conf")
            conf = true;
        else if (arg == "--login-port" || arg == "--entrance-app" || arg == "--front-app" || arg == "--account" ||
                 arg == "--room")
        {
            const char* value = next();
            if (!value)
                return Usage();
            const std::string text = value;
            const size_t colon = text.find(':');
            if (arg == "--login-port")
                loginPort = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
            else if (arg == "--entrance-app")
                entranceApp = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
            else if (arg == "--front-app")
                frontApp = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
            else if (colon == std::string::npos)
                return Usage();
            else if (arg == "--account")
            {
                const std::string user = text.substr(0, colon);
                front.accounts[user] = {text.substr(colon + 1), static_cast<uint32_t>(1001 + front.accounts.size()),
                                        "node-" + user};
            }
            else
            {
                testbed::conf::TestRoom room;
                room.roomID = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
                room.name = text.substr(colon + 1);
                room.maxUsers = 100;
                front.rooms.push_back(room);
            }
        }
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
    if (!file && !conf)
        return Usage();
    if (conf && front.accounts.empty())
        front.accounts["demo"] = {"demo", 1001, "node-demo"};

    confserver::ServeFramework frame;
    if (!frame.Start())
        return 1;
    IComponentFactory* factory = frame.Factory();
    std::unique_ptr<testbed::file::FileTestServer> server;
    std::unique_ptr<testbed::conf::LoginTestServer> login;
    auto fail = [&](const char* what, uint16_t p) {
        std::fprintf(stderr, "confserver: the %s did not start (port %u)\n", what, p);
        if (server)
            server->Stop();
        if (login)
            login->Stop();
        return 1;
    };
    if (file)
    {
        if (store.empty() && (store = testbed::file::DefaultFileStoreFolder()).empty())
            return fail("file server (no private store folder)", port);
        server = std::make_unique<testbed::file::FileTestServer>();
        if (!server->Start(factory, app, store, port))
            return fail("file server", port);
        std::printf("file server: %s application %u store %s\n", server->AddressLink().c_str(), server->AppID(),
                    store.c_str());
    }
    if (conf)
    {
        login = std::make_unique<testbed::conf::LoginTestServer>();
        if (!login->Start(factory, entranceApp, frontApp, loginPort))
            return fail("login site", loginPort);
        login->SetFront(front);
        std::printf("login site: %s entrance application %u front application %u accounts", login->AddressLink().c_str(),
                    entranceApp, frontApp);
        for (const auto& [user, account] : front.accounts)
            std::printf(" %s", user.c_str());
        std::printf("\n");
    }
    std::fflush(stdout);

    frame.WaitForStop();
    if (server)
        server->Stop();
    server.reset();
    if (login)
        login->Stop();
    login.reset();
    return 0;
}
