// Scripted participants of "confserver room", driven one line at a time from standard input
// (with --puppet-control), so that a test program of its own can let people join, leave, close
// the room, have the server say goodbye to the clients, or ask what the room server has heard.
// Each line is answered with one line on standard output that starts with "puppet: ":
//
//   join ID NAME [chair] [video]
//                          a participant with that user id enters and is ready ("joined ID"),
//                          as the chair, and with its video channel 0 open (a channel that
//                          sends no picture: the clients show its tile with the name alone)
//   leave ID               it leaves as a client does ("left ID")
//   datastate ID TARGET STATE
//                          it announces TARGET's data state (2 the main speaker, 0 none); the
//                          server takes it only from the chair or the main speaker
//                          ("datastate TARGET STATE")
//   markstate ID TARGET STATE
//                          it announces TARGET's whiteboard mark state (2 may mark, 0 may not),
//                          taken from the chair or the main speaker ("markstate TARGET STATE")
//   audiostate ID TARGET STATE
//                          it announces the state of TARGET's audio channel: its own 1 asks to
//                          speak, the chair's 2 lets TARGET speak (a request granted), 0 ends
//                          it; another's is taken from the chair or the main speaker
//                          ("audiostate TARGET STATE")
//   record ID              what the room holds of participant ID, puppet or client: its right
//                          (3 the chair), its audio state and its data state
//                          ("record ID right R audio A data D")
//   received ID COMMAND    how many pushes of that command id the room server has delivered to
//                          puppet ID ("received ID COMMAND N"; of the pushes it keeps,
//                          RoomBehaviour::keepAtMost)
//   close ID               it asks to close the room (6507); only a chair's is taken ("closed ID")
//   bye                    the server closes every client's session ("bye N", N sessions)
//   heard COMMAND          how many requests of that command id the room server has had, from
//                          clients and participants alike ("heard COMMAND N"; of the requests
//                          it keeps, RoomBehaviour::keepAtMost)
//   layout ID SPLIT        it lays the meeting out for everyone: the video area alone in SPLIT
//                          places (the clients take it from the chair or the main speaker, up to
//                          the room's limit of videos; "layout ID SPLIT")
//   camera ID NAME         a participant with its own camera and media session enters and
//                          sends its camera to whoever receives it ("camera ID"; of the program
//                          that offers them, CameraParticipants.h)
//   cost                   what the program has cost since the last "cost" (or its start): its
//                          share of one core and per stream it forwards ("cost ...", of the
//                          program that tells it)
//
// Anything else, an id that is no number or not a puppet's, and a line longer than
// kMaxLineLength are answered "error ..." and change nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace testbed::room {
class RoomPuppet;
class RoomTestServer;
} // namespace testbed::room

namespace confserver {

// What the program behind the control offers beyond the room's puppets; a part left empty is
// answered "error".
struct PuppetSite
{
    // Lets a camera participant join; empty when it did, else why not.
    std::function<std::string(uint32_t userID, const std::string& name)> addCamera;
    // The program's cost since the last ask, the words after "cost ".
    std::function<std::string()> cost;
};

class PuppetControl
{
public:
    static constexpr size_t kMaxLineLength = 256;
    // Most puppets one run may hold: the input cannot make the server hold without bound.
    static constexpr size_t kMaxPuppets = 64;

    explicit PuppetControl(testbed::room::RoomTestServer& room, PuppetSite site = {});
    ~PuppetControl(); // stops reading
    PuppetControl(const PuppetControl&) = delete;
    PuppetControl& operator=(const PuppetControl&) = delete;

    // Reads standard input on a thread of its own until the end of input or destruction.
    void Start();
    // One command line (without its line end); the answer, without "puppet: " and line end.
    std::string Handle(const std::string& line);

private:
    void Read();

    testbed::room::RoomTestServer& m_room;
    const PuppetSite m_site;
    std::map<uint32_t, testbed::room::RoomPuppet> m_puppets;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

} // namespace confserver
