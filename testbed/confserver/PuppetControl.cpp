/*
 * Turns text commands into actions on a room server and gives one line of answer for each. A
 * reader thread polls standard input, cuts the bytes into lines, passes each to Handle and prints
 * what comes back. Handle splits a line into words and tries the verbs in turn: first those
 * without an ID, then the rest, whose ID is parsed once for all of them. Puppets made by "join"
 * stay in m_puppets under their user id until "leave" erases them. That map has no lock, so Handle
 * is to be called from one thread at a time, which is the reader's once Start has run.
 */
#include "testbed/confserver/PuppetControl.h"

#include "testbed/common/Words.h"
#include "testbed/confserver/ServeArgs.h"
#include "testbed/room/RoomPuppet.h"
#include "testbed/room/RoomTestServer.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace confserver {

namespace {

const char* const kUsage = "error usage: join ID NAME [chair] [video] | leave ID | close ID | cut ID | mend | "
                           "datastate ID TARGET STATE | markstate ID TARGET STATE | audiostate ID TARGET STATE | "
                           "record ID | received ID COMMAND | heard COMMAND | layout ID SPLIT | camera ID NAME | cost | "
                           "bye";
constexpr uint8_t kVideoChannel = 0;
// The largest layout the clients have: eight by eight.
constexpr uint32_t kMaxSplit = 64;

} // namespace

PuppetControl::PuppetControl(testbed::room::RoomTestServer& room, PuppetSite site)
    : m_room(room), m_site(std::move(site))
{
}

PuppetControl::~PuppetControl()
{
    // The flag has to be set before the join, as Read only ends on it or at the end of input.
    // Joining here also keeps the thread from using members already destroyed.
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
}

// To be called once at most: assigning to a std::thread that is still joinable ends the program.
void PuppetControl::Start()
{
    m_reader = std::thread([this] { Read(); });
}

// A verb counts only with its right number of words, so "leave 5 now" passes every branch and gets
// the usage line.
std::string PuppetControl::Handle(const std::string& line)
{
    const std::vector<std::string> words = testbed::common::Words(line);
    if (words.empty())
        return "error empty line";
    const std::string& verb = words[0];
    if (verb == "bye" && words.size() == 1)
    {
        // Only calls of Bye that return true are counted, so N can be lower than the number of
        // participants.
        size_t closed = 0;
        for (const auto& [session, userID] : m_room.Participants())
            closed += m_room.Bye(userID) ? 1 : 0;
        return "bye " + std::to_string(closed);
    }
    // The path to the server goes down under the participant's session until "mend".
    if (verb == "mend" && words.size() == 1)
    {
        m_room.RefuseConnections(false);
        return "mended";
    }
    if (verb == "heard" && words.size() == 2)
    {
        // The limit keeps the cast below from changing the value: 65536 is answered with the usage
        // line and not counted as command 0.
        const std::optional<uint32_t> command = Number(words[1].c_str(), UINT16_MAX);
        if (!command)
            return kUsage;
        return "heard " + words[1] + " " + std::to_string(m_room.Log().Of(static_cast<uint16_t>(*command)).size());
    }
    if (verb == "cost" && words.size() == 1)
        return m_site.cost ? "cost " + m_site.cost() : "error no cost to tell";
    // Verbs without an ID must be handled above this point, since a missing ID, or 0, ends here
    // with the usage line.
    const std::optional<uint32_t> id = words.size() >= 2 ? Number(words[1].c_str(), UINT32_MAX) : std::nullopt;
    if (!id || *id == 0)
        return kUsage;
    if (verb == "camera" && words.size() == 3)
    {
        if (!m_site.addCamera)
            return "error no cameras here";
        if (m_puppets.count(*id) != 0)
            return "error " + words[1] + " is in the room";
        const std::string problem = m_site.addCamera(*id, words[2]);
        return problem.empty() ? "camera " + words[1] : "error " + problem;
    }
    if (verb == "received" && words.size() == 3)
    {
        const std::optional<uint32_t> command = Number(words[2].c_str(), UINT16_MAX);
        if (!command)
            return kUsage;
        if (m_puppets.count(*id) == 0)
            return "error no participant " + words[1];
        const testbed::room::RoomServerLog log = m_room.Log();
        // A puppet may have no entry in the log; the count then stays 0, while an unknown ID was
        // already answered with an error.
        const auto delivered = log.delivered.find(*id);
        size_t count = 0;
        if (delivered != log.delivered.end())
            for (const testbed::room::RoomRequest& request : delivered->second)
                count += request.id == *command ? 1 : 0;
        return "received " + words[1] + " " + words[2] + " " + std::to_string(count);
    }
    if (verb == "record" && words.size() == 2)
    {
        const std::optional<testbed::room::ParticipantRecord> record = m_room.Record(*id);
        if (!record)
            return "error no participant " + words[1];
        // An audio state of 0 is also what a participant without an audio record shows.
        return "record " + words[1] + " right " + std::to_string(record->right) + " audio " +
               std::to_string(record->audio ? record->audio->state : 0) + " data " +
               std::to_string(record->dataState);
    }
    // "chair" is looked for only as the fourth word and "video" only as the last, and each one
    // found raises the expected word count by one. "join 7 Ann chair video" gives 3 + 1 + 1 = 5
    // and matches; with the two swapped neither is found, 3 is not 5, and the usage line follows.
    const bool chair = words.size() >= 4 && words[3] == "chair";
    const bool video = words.size() >= 4 && words.back() == "video";
    if (verb == "join" && words.size() >= 3 && words.size() == 3u + chair + video)
    {
        // Both are asked: the room also knows clients, and the map keeps a puppet's id until
        // "leave", whatever the room holds.
        if (m_puppets.count(*id) != 0 || m_room.Record(*id))
            return "error " + words[1] + " is in the room";
        if (m_puppets.size() >= kMaxPuppets)
            return "error too many participants";
        testbed::room::ParticipantRecord record;
        record.userID = *id;
        record.name = words[2];
        record.displayName = words[2];
        record.right = chair ? testbed::room::kRightChair : testbed::room::kRightAttender;
        // Open from the start, so that every client learns of it with the participant.
        if (video)
            record.videos[kVideoChannel] = testbed::room::VideoChannelRecord{"Camera", testbed::room::kStateDone};
        auto it = m_puppets.emplace(*id, m_room.AddPuppet(record)).first;
        it->second.Join();
        return "joined " + words[1];
    }
    if (verb == "layout" && words.size() == 3)
    {
        const std::optional<uint32_t> split = Number(words[2].c_str(), kMaxSplit);
        if (!split || *split == 0)
            return kUsage;
        auto puppet = m_puppets.find(*id);
        if (puppet == m_puppets.end())
            return "error no participant " + words[1];
        puppet->second.SetVideoLayout(*split);
        return "layout " + words[1] + " " + words[2];
    }
    if (verb == "cut" && words.size() == 2)
    {
        // Refusing starts before the cut, so that the client cannot connect again in between; it
        // is lifted when there was no connection to cut.
        m_room.RefuseConnections(true);
        if (m_room.CutTransport(*id))
            return "cut " + words[1];
        m_room.RefuseConnections(false);
        return "error no connection of " + words[1];
    }
    auto it = m_puppets.find(*id);
    if ((verb == "datastate" || verb == "markstate" || verb == "audiostate") && words.size() == 4)
    {
        // ID is the puppet that sends, TARGET the participant it speaks about, who need not be a
        // puppet. The answer names TARGET: "audiostate 7 9 2" gives "audiostate 9 2".
        const std::optional<uint32_t> target = Number(words[2].c_str(), UINT32_MAX);
        const std::optional<uint32_t> state = Number(words[3].c_str(), UINT8_MAX);
        if (!target || !state)
            return kUsage;
        if (it == m_puppets.end())
            return "error no participant " + words[1];
        if (verb == "audiostate")
        {
            // The target's own audio channel: a client announces it as it enters.
            const std::optional<testbed::room::ParticipantRecord> record = m_room.Record(*target);
            if (!record)
                return "error no participant " + words[2];
            const uint8_t channel = record->audio ? record->audio->id : 0;
            it->second.States(*target, [channel, state](testbed::conf::Command& command) {
                tinyxml2::XMLElement* audio = command.Group("Audio");
                testbed::conf::Command::AddTo(audio, "ID", std::to_string(channel));
                testbed::conf::Command::AddTo(audio, "State", std::to_string(*state));
            });
            return verb + " " + words[2] + " " + words[3];
        }
        const char* const field = verb == "datastate" ? "DataState" : "WBMarkState";
        it->second.States(*target, [field, state](testbed::conf::Command& command) {
            command.Add(field, static_cast<uint8_t>(*state));
        });
        return verb + " " + words[2] + " " + words[3];
    }
    // Whatever no branch above has taken ends here, so a new verb belongs before this check.
    if ((verb != "leave" && verb != "close") || words.size() != 2)
        return kUsage;
    if (it == m_puppets.end())
        return "error no participant " + words[1];
    if (verb == "leave")
    {
        // Leave comes first because erasing destroys the puppet and makes the iterator invalid.
        it->second.Leave();
        m_puppets.erase(it);
        return "left " + words[1];
    }
    // This only sends the request, and the answer does not tell whether the room closed. The
    // puppet stays in the map and counts towards kMaxPuppets until "leave".
    it->second.Request(testbed::conf::Command(6507).Add("Reason", 0));
    return "closed " + words[1];
}

void PuppetControl::Read()
{
    std::string pending;
    bool overlong = false;
    while (!m_stop)
    {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        // The wait ends after 100 ms so that m_stop is seen without input; a timeout or an
        // interrupted poll just goes round again.
        if (poll(&in, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got <= 0)
            return;
        // One read can bring several lines or part of one, so pending and overlong live outside
        // the loop. A line of exactly 256 characters is still handled; the 257th marks it
        // overlong.
        for (ssize_t i = 0; i < got; ++i)
        {
            if (buffer[i] != '\n')
            {
                // A line too long is dropped whole; its end is still looked for.
                if (pending.size() < kMaxLineLength)
                    pending.push_back(buffer[i]);
                else
                    overlong = true;
                continue;
            }
            // Handle runs before standard output is locked, so other threads can print while a
            // command is at work.
            const std::string answer = overlong ? "error line too long" : Handle(pending);
            // One whole line: the media threads print lines of their own.
            flockfile(stdout);
            std::printf("puppet: %s\n", answer.c_str());
            // Output to a pipe is buffered, so without the flush a program waiting for the answer
            // might not see it.
            std::fflush(stdout);
            funlockfile(stdout);
            pending.clear();
            overlong = false;
        }
    }
}

} // namespace confserver
