/*
 * Brings up a room server and a client logged in to it, and talks to the server through text
 * commands on its input. The order is fixed: the server's announcements give the login port, a
 * first count of ready participants is taken, and only then is the client started, so that a rise
 * in the count shows it has arrived. Both processes belong to the caller's objects, which also
 * stop them when a start fails halfway.
 */
#include "MeetingProcess.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace idlebench {

std::string TcpPortOf(const std::string& link)
{
    const std::string tcp = "TCP:127.0.0.1:";
    const size_t at = link.find(tcp);
    if (at == std::string::npos)
        return {};
    const size_t end = link.find(';', at);
    return link.substr(at + tcp.size(), end == std::string::npos ? std::string::npos : end - at - tcp.size());
}

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

std::string Puppet(ChildProcess& room, const std::string& command)
{
    if (!room.WriteLine(command))
        return {};
    // Answers carry no command number, so commands must go one at a time. Other output read on the
    // way is skipped, but stays in Lines().
    const std::string answer =
        room.ReadLineUntil([](const std::string& line) { return StartsWith(line, "puppet: "); }, kStartTimeoutMs);
    // 8 is the length of "puppet: ".
    return answer.empty() ? answer : answer.substr(8);
}

int Heard(ChildProcess& room, int command)
{
    // The trailing space makes the whole number match. For command 6517 the answer "heard 6517 3"
    // yields 3.
    const std::string asked = "heard " + std::to_string(command) + " ";
    const std::string answer = Puppet(room, "heard " + std::to_string(command));
    return StartsWith(answer, asked.c_str()) ? std::atoi(answer.c_str() + asked.size()) : -1;
}

std::string StartMeeting(const TempHome& home, ChildProcess& room, ChildProcess& client,
                         const std::vector<std::string>& roomArgs, const std::vector<std::string>& clientEnv)
{
    std::vector<std::string> argv = {KES_CONFSERVER, "room",    "--puppet-control",
                                     "--login-port", "0",       "--store",
                                     home.Path() + "/store"};
    argv.insert(argv.end(), roomArgs.begin(), roomArgs.end());
    // The input pipe asked for here is what Puppet writes to. The login line must be awaited
    // before the file-list line, because ReadLineUntil uses up all it passes.
    const std::string loginLine =
        room.Spawn(argv, home.Path(), true)
            ? room.ReadLineUntil([](const std::string& line) { return StartsWith(line, "login site:"); },
                                 kStartTimeoutMs)
            : std::string();
    const std::string loginPort = TcpPortOf(loginLine);
    if (loginPort.empty() ||
        room.ReadLineUntil([](const std::string& line) { return StartsWith(line, "file-list server:"); },
                           kStartTimeoutMs)
            .empty())
        return "confserver room did not start";
    // A home, configuration, data and runtime folder of its own (the runtime folder also keeps
    // a client already running on the machine from taking the link over), no display and no
    // sound server.
    const std::string clientHome = home.Path() + "/client";
    std::filesystem::create_directories(clientHome);
    // The runtime folder is for its owner alone, as the XDG rules demand; its parent has to exist
    // first.
    mkdir((clientHome + "/run").c_str(), 0700);
    std::vector<std::string> env = {
        "XDG_RUNTIME_DIR=" + clientHome + "/run", "XDG_CONFIG_HOME=" + clientHome + "/config",
        "XDG_DATA_HOME=" + clientHome + "/data",  "XDG_CACHE_HOME=" + clientHome + "/cache",
        "QT_QPA_PLATFORM=offscreen",              "PULSE_SERVER=unix:" + clientHome + "/no-sound-server"};
    env.insert(env.end(), clientEnv.begin(), clientEnv.end());
    // Participants the site seats itself (camera participants) said ready before the program.
    const int readyBefore = Heard(room, 6517);
    if (readyBefore < 0)
        return "confserver room does not answer";
    const std::string link = "launcher.tqent://userName(demo)userPwd(demo)roomID(101)userType(1)"
                             "svrAddress(127.0.0.1)svrPort(" + loginPort + ")";
    if (!client.Spawn({KES_KESTRUNE, link}, clientHome, false, env))
        return "the client did not start";
    // In the meeting once the room server heard the client ready (6517).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    int ready = readyBefore;
    // A failed answer (-1) also differs from the first count, so it ends the loop and is caught by
    // the comparison below. With 4 seated beforehand, 5 means the client is in.
    while ((ready = Heard(room, 6517)) == readyBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return ready <= readyBefore ? "the client did not enter the meeting" : "";
}

} // namespace idlebench
