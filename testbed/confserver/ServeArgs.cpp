/*
 * Turns command-line text into checked values, and failures into sentences a person can act on.
 * Number16 and GuidAndNumber hand their decimal part to Number, so one digit and range check
 * covers ports, ids and codes. Refuse prints what RefusalReason picks from a mode's option table
 * and passes on the usage function's status. PortProblem and FolderProblem try the real system
 * calls and return an empty string when nothing stands in the way.
 */
#include "testbed/confserver/ServeArgs.h"

#include "wbase/WSysUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace confserver {

std::optional<uint32_t> Number(const char* text, uint32_t max)
{
    // The first character is tested by hand, which also turns away an empty string, since its
    // terminator is no digit.
    if (!text || *text < '0' || *text > '9')
        return std::nullopt;
    const char* end = text + std::strlen(text);
    // Parsed in 64 bits, so 4294967296 is read whole and then fails the comparison with max; a
    // number too long even for 64 bits comes back as an error from from_chars.
    uint64_t value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || value > max)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<uint16_t> Number16(const char* text)
{
    const std::optional<uint32_t> value = Number(text, 0xFFFF);
    return value ? std::optional<uint16_t>(static_cast<uint16_t>(*value)) : std::nullopt;
}

bool GuidAndNumber(const char* text, GUID& id, uint32_t& code)
{
    unsigned int d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    int used = 0;
    // The %n stores the offset just past the colon and does not count among the 11 conversions.
    // When the closing brace or the colon is missing, used stays 0, which the count alone would
    // not show.
    if (std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}:%n", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                    &b[4], &b[5], &b[6], &b[7], &used) != 11 ||
        used == 0)
        return false;
    const std::optional<uint32_t> number = confserver::Number(text + used, UINT32_MAX);
    if (!number)
        return false;
    // The outputs are written after both halves have parsed, so a false return leaves the caller's
    // id and code as they were.
    id.Data1 = d1;
    id.Data2 = static_cast<uint16_t>(d2);
    id.Data3 = static_cast<uint16_t>(d3);
    for (int i = 0; i < 8; ++i)
        id.Data4[i] = static_cast<uint8_t>(b[i]);
    code = *number;
    return true;
}

bool SplitPair(const std::string& text, std::string& first, std::string& second)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    // "7:a:b" gives "7" and "a:b"; "demo:" gives an empty second part and still succeeds.
    first = text.substr(0, colon);
    second = text.substr(colon + 1);
    return true;
}

std::string RefusalReason(const std::string& arg, const char* value, std::span<const OptionForm> options)
{
    for (const OptionForm& option : options)
    {
        if (arg != option.name)
            continue;
        if (!value)
            return arg + " needs a value: " + option.form;
        return arg + " \"" + value + "\" is refused: the value must be " + option.form;
    }
    return "unknown argument \"" + arg + "\"";
}

int Refuse(const std::string& arg, const char* value, std::span<const OptionForm> options, int (*usage)())
{
    std::fprintf(stderr, "confserver: %s\n", RefusalReason(arg, value, options).c_str());
    return usage();
}

std::string PortProblem(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("no socket: ") + std::strerror(errno);
    // As a listen of the network's opens it: an address still in TIME_WAIT is no obstacle.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    address.sin_port = htons(port);
    std::string problem;
    // The bind is the whole test. The socket is closed again at once, so the answer holds for this
    // moment and reserves nothing.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        problem = errno == EADDRINUSE ? "port " + std::to_string(port) + " is in use"
                                      : "port " + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return problem;
}

std::string WhyNotStarted(uint16_t port)
{
    // Port 0 leaves the choice to the system, so there is no particular port to probe.
    const std::string problem = port != 0 ? PortProblem(port) : std::string();
    return problem.empty() ? "see its log" : problem;
}

std::string FolderProblem(const std::string& folder)
{
    if (folder.empty())
        return "no folder given";
    // Made when missing, as the file server would make it.
    errno = 0;
    // The creation's error is kept because stat sets errno anew: for a missing folder, why it
    // could not be made says more than that it is missing. A failed creation does not matter when
    // stat then finds a folder.
    const int madeError = FrameCreateDirectory(folder.c_str()) ? 0 : errno;
    struct stat info{};
    if (stat(folder.c_str(), &info) != 0)
        return folder + ": " + std::strerror(madeError != 0 ? madeError : errno);
    if (!S_ISDIR(info.st_mode))
        return folder + " is not a folder";
    // Adding a file to a folder takes both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return folder + ": " + std::strerror(errno);
    return {};
}

} // namespace confserver
