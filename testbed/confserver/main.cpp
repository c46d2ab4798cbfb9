// Starts the loopback test servers a person names on the command line, prints how to reach
// each, and serves until interrupted (Ctrl-C or SIGTERM):
//
//   confserver [file] [conf] [--port N] [--app ID] [--store DIR]
//              [--login-port N] [--entrance-app ID] [--front-app ID]
//              [--account USER:PASSWORD]... [--room ID:NAME]...
//   confserver media|whiteboard|share|room …   (one server or one room; their own usage)
#include "testbed/conf/LoginTestServer.h"
#include "testbed/conf/SiteAccounts.h"
#include "testbed/confserver/ServeArgs.h"
#include "testbed/confserver/ServeFramework.h"
#include "testbed/confserver/ServiceBackEndProcess.h"
#include "testbed/file/FileStoreFolder.h"
#include "testbed/file/FileTestServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: confserver [file] [conf] [--port N] [--app ID] [--store DIR]\n"
                 "                  [--login-port N] [--entrance-app ID] [--front-app ID]\n"
                 "                  [--account USER:PASSWORD]... [--room ID:NAME]...\n"
                 "       confserver media [--app ID] [--channel ID:CODE]... [--stream ID:TOKEN]...\n"
                 "                        [--login GUID:USER:CODE]... [--cp-version V] [--grant TYPE:ID]...\n"
                 "       confserver whiteboard [--app ID] [--port N] [--board {GUID}:CODE]...\n"
                 "       confserver share [--app ID] [--share {GUID}:CODE]... [--server-version V]\n"
                 "       confserver room [--login-port N] [--room-port N] [--entrance-app ID] [--front-app ID]\n"
                 "                       [--room-app ID] [--room ID:NAME] [--password PASSWORD]\n"
                 "                       [--account USER:PASSWORD]... [--files-app ID] [--store FOLDER]\n"
                 "                       [--chair-password PASSWORD] [--puppet-control]\n"
                 "  file        the file-transfer server (uploads stored per file GUID below DIR)\n"
                 "  conf        the login site: entrance, front (accounts, room list) and update servers\n"
                 "  media       the media server: control side and stream side\n"
                 "  whiteboard  the whiteboard server: one tree per whiteboard id\n"
                 "  share       the desktop-share relay: hosts and their viewers\n"
                 "  room        the login site with one meeting room, its room server and its services\n"
                 "Ports and ids are whole numbers up to 65535 (port 0: a free one).\n");
    return 2;
}

using confserver::kAppForm;
using confserver::kPortForm;
// The refusal texts for the options read in main itself; the whiteboard and share modes bring
// their own tables.
constexpr confserver::OptionForm kOptions[] = {
    {"--port", kPortForm},
    {"--login-port", kPortForm},
    {"--app", kAppForm},
    {"--entrance-app", kAppForm},
    {"--front-app", kAppForm},
    {"--account", "USER:PASSWORD with a user name before the colon"},
    {"--room", "ID:NAME with a whole number up to 4294967295 as ID"},
    {"--store", "a folder's name"},
};

int Refuse(const std::string& arg, const char* value)
{
    return confserver::Refuse(arg, value, kOptions, Usage);
}

} // namespace

// confserver media …: the media server, started on its own (MediaServe.cpp).
int ServeMedia(int argc, char** argv);
// confserver whiteboard …: the whiteboard server, started on its own (WhiteboardServe.cpp).
int ServeWhiteboard(int argc, char** argv);
// confserver share …: the desktop-share relay, started on its own (ShareServe.cpp).
int ServeShare(int argc, char** argv);
// confserver room …: the login site with one meeting room and its room server (RoomServe.cpp).
int ServeRoom(int argc, char** argv);

// A mode named as the first argument takes over with argc and argv unchanged, which is why
// ServeShare and ServeWhiteboard read from index 2. Otherwise main reads the whole line, checks a
// named store folder, starts the file server and then the login site, and sleeps until a signal.
// The servers' settings are gathered before anything starts, so a bad argument late in the line
// leaves nothing to undo.
int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "media") == 0)
        return ServeMedia(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "whiteboard") == 0)
        return ServeWhiteboard(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "share") == 0)
        return ServeShare(argc, argv);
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
        // Server names take no value and may stand anywhere among the options. An option consumes
        // the argument after it, so "--store file" names a folder and does not ask for the file
        // server.
        if (arg == "file" || arg == "conf")
        {
            (arg == "file" ? file : conf) = true;
            continue;
        }
        // Null when the option is the last argument; RefusalReason uses that to tell a missing
        // value from a bad one.
        const char* value = i + 1 < argc ? argv[++i] : nullptr;
        if (!value)
            return Refuse(arg, value);
        std::optional<uint16_t> number;
        std::string first;
        std::string second;
        // These five share one parse. The chain of conditionals below yields the variable itself
        // to assign to, and its last branch stands for --app, the one name left over. A name added
        // to this test needs its own branch there, or its number would land in app.
        if (arg == "--login-port" || arg == "--entrance-app" || arg == "--front-app" || arg == "--port" ||
            arg == "--app")
        {
            if (!(number = confserver::Number16(value)))
                return Refuse(arg, value);
            (arg == "--login-port"     ? loginPort
             : arg == "--entrance-app" ? entranceApp
             : arg == "--front-app"    ? frontApp
             : arg == "--port"         ? port
                                       : app) = *number;
        }
        else if (arg == "--account" && confserver::SplitPair(value, first, second))
            testbed::conf::AddSiteAccount(front, first, second);
        else if (arg == "--room" && confserver::SplitPair(value, first, second))
        {
            // SplitPair checks no more than the colon and a part before it, so "x:Blue" gets this
            // far and is refused here, while "7:Blue" becomes room 7 named Blue.
            const std::optional<uint32_t> id = confserver::Number(first.c_str(), UINT32_MAX);
            if (!id)
                return Refuse(arg, value);
            testbed::conf::TestRoom room;
            room.roomID = *id;
            room.name = second;
            room.maxUsers = 100;
            front.rooms.push_back(room);
        }
        else if (arg == "--store" && *value)
            store = value;
        else
            return Refuse(arg, value);
    }
    if (!file && !conf)
    {
        // Without any argument the usage says enough; with options but no server name, this line
        // tells what was left out.
        if (argc > 1)
            std::fprintf(stderr, "confserver: no server named: file, conf, media, whiteboard, share or room\n");
        return Usage();
    }
    // Decided after the whole line is read, so the default account appears just when no --account
    // was given, wherever that option stood.
    if (conf && front.accounts.empty())
        testbed::conf::AddSiteAccount(front, "demo", "demo");
    // Checked before the framework starts, so an unusable folder ends the run with its own reason
    // and not as a server that failed to start. With conf alone, --store is not looked at.
    if (file && !store.empty()) // none named: a private one is made below
    {
        const std::string problem = confserver::FolderProblem(store);
        if (!problem.empty())
        {
            std::fprintf(stderr, "confserver: the store folder cannot be used: %s\n", problem.c_str());
            return 1;
        }
    }

    // The order of these declarations matters. Locals are destroyed in reverse, so on an early
    // return the back end's child is ended first, then the login site and the file server go, and
    // the framework they run on is left last.
    confserver::ServeFramework frame;
    if (!frame.Start())
        return 1;
    IComponentFactory* factory = frame.Factory();
    std::unique_ptr<testbed::file::FileTestServer> server;
    std::unique_ptr<testbed::conf::LoginTestServer> login;
    confserver::ServiceBackEndProcess backEnd;
    // Captures by reference, so it sees whichever servers exist at the time of the call. The
    // reason is worked out before anything is stopped: if --port and --login-port name the same
    // port, the file server still holds it during the probe, and the message can say that it is in
    // use. Stopping first would free the port and lose that reason.
    auto fail = [&](const char* what, uint16_t p) {
        std::fprintf(stderr, "confserver: the %s did not start: %s\n", what, confserver::WhyNotStarted(p).c_str());
        if (server)
            server->Stop();
        if (login)
            login->Stop();
        return 1;
    };
    if (file)
    {
        // The default folder is asked for when none was named, and the assignment inside the
        // condition keeps it in store for Start and for the printed line. An empty result means
        // there is no folder to serve from.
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
        // The accounts and rooms from the command line reach the site here, once it has started.
        login->SetFront(front);
        std::printf("login site: %s entrance application %u front application %u accounts", login->AddressLink().c_str(),
                    entranceApp, frontApp);
        // Prints the user names alone, so the passwords given with --account do not show up in the
        // output.
        for (const auto& [user, account] : front.accounts)
            std::printf(" %s", user.c_str());
        std::printf("\n");
        // A back end that does not start is no failure of the program: the returned line says why
        // and the login site serves on. The call can hold up the start for ten seconds when the
        // script stays silent. The text goes through %s because it may contain a path or a system
        // message, which must not be read as a format.
        std::printf("%s", confserver::NameServiceBackEnd(*login, backEnd).c_str());
    }
    // Flushed once for both servers, before the process goes to sleep, so that a reader on a pipe
    // gets the addresses now.
    std::fflush(stdout);

    // Both servers are stopped and destroyed by hand while the framework is still up. The back end
    // is left to its destructor, which runs on return, after the login site that names it is gone
    // and before the framework is left.
    frame.WaitForStop();
    if (server)
        server->Stop();
    server.reset();
    if (login)
        login->Stop();
    login.reset();
    return 0;
}
