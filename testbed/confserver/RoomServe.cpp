// One meeting room for confserver: the login site, a room server, and the services the room
// advertises (media, desktop share, whiteboard, and its shared files through a file-list server with a
// transfer server behind it), wired by the room preset, so that a client can log in, list the
// room, enter it and reach its services on one machine.
//
//   confserver room [--login-port N] [--room-port N] [--entrance-app ID] [--front-app ID]
//                   [--room-app ID] [--room ID:NAME] [--password PASSWORD] [--account USER:PASSWORD]...
//                   [--files-app ID] [--store FOLDER] [--chair-password PASSWORD] [--grant TYPE:ID]...
//                   [--puppet-control] [--cameras N] [--videos N]
//
// Without --account the login site knows the accounts of testbed/conf/SiteAccounts.h, each with
// its name as password. Participants who enter see each other (each by its own account name),
// their states and their chat; whoever asks for the chair with the chair password gets it
// ("chair" unless --chair-password names another; a line of the output says which). A loopback
// participant is there (unless camera participants take its place) with its camera on (the
// synthetic camera of this process, which runs while someone receives it), so that a person
// trying the client alone sees remote video. The room
// tells its media server whenever it grants or takes back a participant's audio or video, as a
// conference server does, so that a participant given the word is heard and seen by the others
// who ask. With --puppet-control, scripted participants are driven from standard input
// (PuppetControl.h). --cameras N puts N participants in the room who each send a camera of
// their own from the start (CameraParticipants.h: user ids 5001 on, each picture marked with its
// sender's id), and the puppet control's "camera" adds more; its "cost" tells what the program
// costs per stream it forwards. --videos N lets a client show and receive N videos at once (16
// unless told; a layout of more places needs more). Each --grant has the media server let every client that logs in to it send
// that source (media type and id, as "2:0" for the first camera) from its login on, whatever the
// room says: for tests that need a grant before the room gives one.
#include "testbed/confserver/PuppetControl.h"
#include "testbed/confserver/ServeArgs.h"
#include "testbed/confserver/ServeFramework.h"
#include "testbed/confserver/ServiceBackEndProcess.h"
#include "testbed/conf/LoginTestServer.h"
#include "testbed/conf/SiteAccounts.h"
#include "testbed/media/MediaTestServer.h"
#include "testbed/file/FileStoreFolder.h"
#include "testbed/file/FileTestServer.h"
#include "testbed/filelist/FileListTestServer.h"
#include "testbed/confserver/SiteCost.h"
#include "testbed/room/CameraParticipants.h"
#include "testbed/room/LoopbackParticipant.h"
#include "testbed/room/RoomMediaGrants.h"
#include "testbed/room/RoomPreset.h"
#include "testbed/room/RoomTestServer.h"
#include "testbed/share/ShareTestServer.h"
#include "testbed/whiteboard/WBTestServer.h"
#include "framework/FrameGuid.h"
#include "platform/camera/SyntheticCamera.h"
#include "wbase/WSysUtil.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kDefaultChairPassword = "chair";
constexpr std::chrono::seconds kLostTransportGrace{10};

int RoomUsage()
{
    std::fprintf(stderr,
                 "usage: confserver room [--login-port N] [--room-port N] [--entrance-app ID] [--front-app ID]\n"
                 "                       [--room-app ID] [--room ID:NAME] [--password PASSWORD]\n"
                 "                       [--account USER:PASSWORD]... [--files-app ID] [--store FOLDER]\n"
                 "                       [--chair-password PASSWORD] [--grant TYPE:ID]... [--puppet-control]\n"
                 "                       [--cameras N] [--videos N]\n"
                 "  room   the login site with one meeting room and its room server\n"
                 "  --puppet-control   participants driven from standard input, one command a line:\n"
                 "                     join ID NAME [chair] [video] | leave ID | close ID | cut ID | mend |\n"
                 "                     datastate|markstate|audiostate ID TARGET STATE | record ID |\n"
                 "                     received ID COMMAND | heard COMMAND | camera ID NAME | cost | bye\n"
                 "  --cameras N        N participants with their cameras on in place of the loopback\n"
                 "                     participant (at most 64), user ids 5001 on\n"
                 "  --videos N         the videos a client may show and receive at once (1 to 64, 16 unless told)\n");
    return 2;
}

using confserver::kAppForm;
using confserver::kPortForm;
constexpr confserver::OptionForm kRoomOptions[] = {
    {"--login-port", kPortForm},
    {"--room-port", kPortForm},
    {"--entrance-app", kAppForm},
    {"--front-app", kAppForm},
    {"--room-app", kAppForm},
    {"--files-app", kAppForm},
    {"--room", "ID:NAME with a whole number up to 4294967295 as ID"},
    {"--password", "the room's password"},
    {"--account", "USER:PASSWORD with a user name before the colon"},
    {"--store", "a folder's name"},
    {"--chair-password", "the chair password"},
    {"--grant", "TYPE:ID with a whole number up to 255 as TYPE"},
    {"--cameras", "a number of camera participants: a whole number up to 64"},
    {"--videos", "a number of videos: a whole number from 1 to 64"},
};

// The first camera participant's user id: after the accounts', the loopback participant's and
// the ids the puppet control's users pick.
constexpr uint32_t kFirstCameraUser = 5001;
constexpr uint32_t kMaxCameras = testbed::room::CameraParticipants::kMaxCameras;
// The largest layout the clients have: eight by eight.
constexpr uint32_t kMaxVideos = 64;

int RefuseRoom(const std::string& arg, const char* value)
{
    return confserver::Refuse(arg, value, kRoomOptions, RoomUsage);
}

// Braced and lower case, as clients send it back in their media login.
std::string GuidText(const GUID& guid)
{
    char text[64] = {};
    WBASELIB::GUIDToString(&guid, text, sizeof(text));
    return text;
}

} // namespace

int ServeRoom(int argc, char** argv)
{
    uint16_t loginPort = 0;
    uint16_t roomPort = 0;
    uint16_t entranceApp = 21;
    uint16_t frontApp = 22;
    uint16_t mediaApp = 31;
    uint16_t boardApp = testbed::whiteboard::WBTestServer::kDefaultAppID;
    testbed::room::RoomPresetInput input;
    testbed::conf::FrontBehaviour front;
    uint16_t filesApp = 30;
    constexpr uint16_t kTransferApp = 4;
    std::string store; // none named: a private one
    // A person trying the client can become the chair, and so grant the rights others ask for.
    std::string chairPassword = kDefaultChairPassword;
    bool puppetControl = false;
    uint32_t cameras = 0;
    testbed::media::MediaControlBehaviour mediaControl;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--puppet-control")
        {
            puppetControl = true;
            continue;
        }
        if (i + 1 >= argc)
            return RefuseRoom(arg, nullptr);
        const std::string value = argv[++i];
        std::string first;
        std::string second;
        std::optional<uint16_t> number;
        std::optional<uint32_t> roomID;
        std::optional<uint32_t> mediaType;
        std::optional<uint32_t> count;
        if (arg == "--login-port" || arg == "--room-port" || arg == "--entrance-app" || arg == "--front-app" ||
            arg == "--room-app" || arg == "--files-app")
        {
            if (!(number = confserver::Number16(value.c_str())))
                return RefuseRoom(arg, value.c_str());
            (arg == "--login-port"     ? loginPort
             : arg == "--room-port"    ? roomPort
             : arg == "--entrance-app" ? entranceApp
             : arg == "--front-app"    ? frontApp
             : arg == "--room-app"     ? input.roomAppID
                                       : filesApp) = *number;
        }
        else if (arg == "--cameras" && (count = confserver::Number(value.c_str(), kMaxCameras)))
            cameras = *count;
        else if (arg == "--videos" && (count = confserver::Number(value.c_str(), kMaxVideos)) && *count > 0)
            input.videoCount = *count;
        else if (arg == "--password")
            input.password = value;
        else if (arg == "--store" && !value.empty())
            store = value;
        else if (arg == "--chair-password" && !value.empty())
            chairPassword = value;
        else if (arg == "--room" && confserver::SplitPair(value, first, second) &&
                 (roomID = confserver::Number(first.c_str(), UINT32_MAX)))
        {
            input.roomID = *roomID;
            input.name = second;
        }
        else if (arg == "--grant" && confserver::SplitPair(value, first, second) &&
                 (mediaType = confserver::Number(first.c_str(), 0xFF)))
            mediaControl.grantOnLogin.push_back({static_cast<uint8_t>(*mediaType), second});
        else if (arg == "--account" && confserver::SplitPair(value, first, second))
            testbed::conf::AddSiteAccount(front, first, second);
        else
            return RefuseRoom(arg, value.c_str());
    }
    // Without accounts named: "demo" and three more, so that two clients, or a person, can meet.
    if (front.accounts.empty())
        testbed::conf::AddSiteAccounts(front);
    // No store named means a private one, made below; only a named one is checked here.
    if (const std::string problem = store.empty() ? std::string() : confserver::FolderProblem(store);
        !problem.empty())
    {
        std::fprintf(stderr, "confserver: the store folder cannot be used: %s\n", problem.c_str());
        return 1;
    }

    if (store.empty() && (store = testbed::file::DefaultFileStoreFolder()).empty())
    {
        std::fprintf(stderr, "confserver: no private store folder for the file servers\n");
        return 1;
    }
    confserver::ServeFramework frame;
    if (!frame.Start())
        return 1;
    testbed::conf::LoginTestServer login;
    testbed::room::RoomTestServer room;
    testbed::file::FileTestServer transfer;
    testbed::filelist::FileListTestServer files;
    auto failed = [](const char* what, uint16_t port) {
        std::fprintf(stderr, "confserver: %s did not start: %s\n", what, confserver::WhyNotStarted(port).c_str());
        return 1;
    };
    if (!login.Start(frame.Factory(), entranceApp, frontApp, loginPort))
        return failed("the login site", loginPort);
    if (!room.Start(frame.Factory(), input.roomAppID, roomPort))
        return failed("the room server", roomPort);
    if (!transfer.Start(frame.Factory(), kTransferApp, store) ||
        !files.Start(frame.Factory(), filesApp, transfer.AppID(), transfer.AddressLink()))
        return failed("the file servers", 0);
    // A board's pictures are fetched while the presenter still sends them: the list answers a
    // download once its upload has begun, and a part not held whole yet is "not ready" to ask
    // for again rather than refused.
    files.SetTransferServer(&transfer);
    testbed::file::FileServerBehaviour fetchEarly;
    fetchEarly.notReadyWhileIncomplete = true;
    transfer.SetBehaviour(fetchEarly);
    input.roomServerLink = room.AddressLink();

    // The room's media, desktop-share and whiteboard servers, advertised in its "AVServer",
    // "VNCServer" and "WBDoc" blocks; each learns the check code the room hands out before any
    // client is told it.
    testbed::media::MediaTestServer media;
    testbed::whiteboard::WBTestServer whiteboard;
    testbed::share::ShareTestServer share;
    if (!media.Start(frame.Factory(), mediaApp) || !whiteboard.Start(frame.Factory(), boardApp) ||
        !share.Start(frame.Factory()))
    {
        std::fprintf(stderr, "confserver: the media, the desktop-share or the whiteboard server did not start\n");
        return 1;
    }
    media.Control().SetBehaviour(mediaControl);
    GUID mediaGuid{};
    GUID boardGuid{};
    GUID shareGuid{};
    FrameCreateGUID(&mediaGuid);
    FrameCreateGUID(&boardGuid);
    FrameCreateGUID(&shareGuid);
    input.services.media = testbed::room::ServiceEndpoint{
        media.AppID(), media.AddrLink(), GuidText(mediaGuid), [&](uint32_t code) {
            for (const auto& [user, account] : front.accounts)
                media.RegisterLogin(GuidText(mediaGuid), std::to_string(account.userID), code);
        }};
    input.services.desktop = testbed::room::ServiceEndpoint{
        share.AppID(), share.Link(), GuidText(shareGuid), [&](uint32_t code) { share.RegisterShare(shareGuid, code); }};
    input.services.whiteboard = testbed::room::ServiceEndpoint{
        whiteboard.AppID(), whiteboard.Link(), GuidText(boardGuid),
        [&](uint32_t code) { whiteboard.RegisterBoard(boardGuid, code); }};

    // The room's grants reach the media server as the room makes them: the participant's
    // source is let through and forwarded to whoever asks for it.
    room.SetMediaGrantHook(testbed::room::GrantsFollowedBy(media.Control()));

    input.services.files = testbed::room::ServiceEndpoint{filesApp, files.AddressLink(), "", nullptr};
    for (const auto& [user, account] : front.accounts)
        files.AddAccount(account.nodeID, account.password);
    if (!input.password.empty())
        files.SetRoomPassword(input.roomNodeID, input.password);
    const testbed::room::RoomPreset preset = testbed::room::MakeRoomPreset(input);
    testbed::room::AddToFront(preset, front);
    login.SetFront(front);
    confserver::ServiceBackEndProcess backEnd;
    const std::string backEndLine = confserver::NameServiceBackEnd(login, backEnd);
    room.SetRoom(preset.room);
    room.SetChairPassword(chairPassword);
    // A client that ends without a goodbye (killed) leaves the room's list soon, not when the
    // session layer gives up on it minutes later; on this loopback a live client is back long
    // before.
    room.SetLostTransportGrace(kLostTransportGrace);
    // A participant the room takes out on its own shows in the server's output: a test whose
    // client left the room unasked reads there whether the server ended it, and why.
    room.SetDropNotice([](uint32_t userID, const std::string& why)
                       { std::fprintf(stderr, "room: participant %u taken out: %s\n", userID, why.c_str()); });

    // The loopback participant takes the user id after the accounts', and camera 0 of this
    // process is the synthetic one whatever cameras the machine has.
    const std::shared_ptr<platform::ICamera> camera = std::make_shared<platform::SyntheticCamera>();
    const testbed::room::LoopbackMedia loopbackMedia{mediaGuid, preset.checkCodes.at("AVServer"), 1};
    testbed::room::CameraParticipants cameraParticipants(room, media, frame.Factory(), loopbackMedia, {camera});
    testbed::room::ParticipantRecord loopbackRecord;
    loopbackRecord.userID = static_cast<uint32_t>(1001 + front.accounts.size());
    loopbackRecord.name = "loopback";
    loopbackRecord.displayName = "Loopback camera";
    testbed::room::LoopbackParticipant loopback(room, media, loopbackRecord);
    std::string problem;
    // Camera participants take its place: a meeting measured with N cameras has N.
    if (cameras == 0 && !loopback.Start(frame.Factory(), loopbackMedia, &problem))
    {
        std::fprintf(stderr, "confserver: the loopback participant did not start: %s\n", problem.c_str());
        return 1;
    }
    const auto addCamera = [&cameraParticipants](uint32_t userID, const std::string& name) {
        testbed::room::ParticipantRecord record;
        record.userID = userID;
        record.name = name;
        record.displayName = name;
        std::string why;
        return cameraParticipants.Add(record, &why) ? std::string() : why;
    };
    for (uint32_t i = 0; i < cameras; ++i)
        if (const std::string why = addCamera(kFirstCameraUser + i, "Camera" + std::to_string(i + 1)); !why.empty())
        {
            std::fprintf(stderr, "confserver: camera participant %u did not start: %s\n", i + 1, why.c_str());
            return 1;
        }
    // One block on standard output: the media threads print lines of their own, and a line or a
    // flush of theirs must not land inside it.
    flockfile(stdout);
    std::printf("login site: %s entrance application %u front application %u accounts", login.AddressLink().c_str(),
                entranceApp, frontApp);
    for (const auto& [user, account] : front.accounts)
        std::printf(" %s", user.c_str());
    std::printf("\nroom server: %s application %u room %u \"%s\"%s\n", room.AddressLink().c_str(), room.AppID(),
                input.roomID, input.name.c_str(), input.password.empty() ? "" : " (password required)");
    // Only the default is shown: a password named on the command line is its owner's to know.
    if (chairPassword == kDefaultChairPassword)
        std::printf("chair: ask for the chair with the password \"%s\"\n", chairPassword.c_str());
    else
        std::printf("chair: ask for the chair with the password given by --chair-password\n");
    std::printf("media server: %s application %u\nwhiteboard server: %s application %u\n", media.AddrLink().c_str(),
                media.AppID(), whiteboard.Link().c_str(), whiteboard.AppID());
    std::printf("desktop-share server: %s application %u\n", share.Link().c_str(), share.AppID());
    if (cameras == 0)
        std::printf("loopback participant: user %u \"%s\", video channel %u from the synthetic camera\n",
                    loopback.UserID(), loopbackRecord.displayName.c_str(),
                    testbed::room::LoopbackParticipant::kVideoChannel);
    if (cameras > 0)
        std::printf("camera participants: %u, users %u to %u, each picture marked with its sender's id\n", cameras,
                    kFirstCameraUser, kFirstCameraUser + cameras - 1);
    std::printf("file-list server: %s application %u, transfers %s store %s\n", files.AddressLink().c_str(),
                files.AppID(), transfer.AddressLink().c_str(), store.c_str());
    std::printf("%s", backEndLine.c_str());
    std::fflush(stdout);
    funlockfile(stdout);

    confserver::SiteCost siteCost(media);
    std::unique_ptr<confserver::PuppetControl> control;
    if (puppetControl)
    {
        control = std::make_unique<confserver::PuppetControl>(
            room, confserver::PuppetSite{addCamera, [&siteCost] { return siteCost.Since(); }});
        control->Start();
    }
    frame.WaitForStop();
    control.reset();
    cameraParticipants.Stop();
    loopback.Stop();
    files.Stop();
    transfer.Stop();
    whiteboard.Stop();
    share.Stop();
    room.SetMediaGrantHook(nullptr); // the media server goes first
    media.Stop();
    room.Stop();
    login.Stop();
    return 0;
}
