// The room server's handling of the in-meeting requests: who may ask, what it changes in the
// participants' records and which pushes go to whom.
//
//   6517 ready          6602 with the others to the sender (and a 6609 for each audio state
//                       without a device), 6602 with the sender to the others
//   6503 members        6603 with the members who are not in, to the sender
//   6505 logout         6605 to the others (so does a session that ends)
//   6506 kick           chair only; 6606 to the kicked participant alone
//   6507 close room     chair only; 6607 to everybody
//   6508 channels       own, or the chair's; 6608 to everybody, the sender included
//   6509 states         own; others' states by the chair or the main speaker, their right, chat
//                       and details by the chair alone, and a right only ever by the chair;
//                       its own audio, camera or data state 2 (a grant) only by the chair,
//                       its own camera also by the main speaker;
//                       6609 to everybody, the sender included; the room has one main
//                       speaker, so a new one's data state 2 ends the former one's (a 6609
//                       with its data state 0 first)
//   6510 room settings  chair only; 6610 to everybody, the sender included
//   6511 chair right    the chair password the test set; 6611 to the sender, and the new right
//                       as a 6609 to everybody
//   6512 chat           6612 to the destination (0: everybody else), from the sender's own id
//   6513 layout         chair or main speaker; 6613 to the others
//   6528 departments    6628 with the room's departments to the sender
//   6700 relay          to DstUserID or each of DstUserList, SrcUserID set to the sender's id
//
// A client's request changes nothing on its side: it waits for the push, which is why the
// sender gets its own announcements back. "Everybody" is every participant that is ready. A
// session admitted without a user id (0 names everybody) takes no part in the meeting.
#include "testbed/room/RoomReply.h"
#include "testbed/room/RoomTestServer.h"

#include <set>

namespace testbed::room {

namespace {

using tinyxml2::XMLElement;

std::vector<uint8_t> PackText(const std::string& text)
{
    std::vector<uint8_t> payload{0};
    // Room made first, as in ConfWire's Pack (GCC 12's -Warray-bounds false positive).
    payload.reserve(1 + text.size());
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

std::vector<uint8_t> Pack(conf::Command& command)
{
    return command.Pack(command.Text().size() > conf::kCompressAbove);
}

// Sets the "val" of the first child of that name, adding the child when missing.
void SetVal(XMLElement* parent, const char* name, const std::string& value)
{
    XMLElement* child = parent->FirstChildElement(name);
    if (!child)
    {
        child = parent->GetDocument()->NewElement(name);
        parent->InsertFirstChild(child);
    }
    child->SetAttribute("val", value.c_str());
}

// The request's values under the push's id, after `edit`.
std::vector<uint8_t> Repack(const XMLElement& cmd, uint16_t id, const std::function<void(XMLElement*)>& edit = {})
{
    tinyxml2::XMLDocument doc;
    XMLElement* copy = cmd.DeepClone(&doc)->ToElement();
    doc.InsertEndChild(copy);
    copy->SetAttribute("id", static_cast<unsigned>(id));
    if (edit)
        edit(copy);
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    return PackText(printer.CStr());
}

std::string Id(uint32_t user)
{
    return std::to_string(static_cast<int32_t>(user));
}

bool SaysGranted(const XMLElement* parent, const char* name)
{
    const XMLElement* child = parent ? parent->FirstChildElement(name) : nullptr;
    return child && child->IntAttribute("val", 0) == kStateDone;
}

// Whether the states would grant the participant its audio, a camera or the main speaker's turn.
// The main speaker switches broadcasts on for the others, so also for its own camera.
bool GrantsSpeech(const XMLElement& cmd, bool mainSpeaker)
{
    if (SaysGranted(&cmd, "DataState") || SaysGranted(cmd.FirstChildElement("Audio"), "State"))
        return true;
    if (mainSpeaker)
        return false;
    for (const XMLElement* video = cmd.FirstChildElement("Video"); video; video = video->NextSiblingElement("Video"))
        if (SaysGranted(video, "State"))
            return true;
    return false;
}

} // namespace

const std::map<uint16_t, RoomTestServer::Handler>& RoomTestServer::Handlers()
{
    static const std::map<uint16_t, Handler> handlers = {
        {kMeetingLogin, &RoomTestServer::OnLogin},
        {6503, &RoomTestServer::OnMembers},
        {kMeetingLogout, &RoomTestServer::OnLogout},
        {6506, &RoomTestServer::OnKick},
        {6507, &RoomTestServer::OnCloseRoom},
        {6508, &RoomTestServer::OnChannels},
        {6509, &RoomTestServer::OnStates},
        {6510, &RoomTestServer::OnRoomSettings},
        {6511, &RoomTestServer::OnChairRight},
        {6512, &RoomTestServer::OnChat},
        {6513, &RoomTestServer::OnLayout},
        {6517, &RoomTestServer::OnReady},
        {6528, &RoomTestServer::OnDepartments},
        {kRelay, &RoomTestServer::OnRelay},
    };
    return handlers;
}

void RoomTestServer::Depart(uint32_t userID, Outbox& outbox)
{
    auto it = m_users.find(userID);
    if (it == m_users.end())
        return;
    const bool announced = it->second.ready;
    m_users.erase(it);
    // Only a participant the room was told of is told to have left.
    if (announced)
        AddToRoom(conf::Command(6605).Add("UserID", userID).Pack(), 0, outbox);
}

void RoomTestServer::AddToRoomAndSender(const std::vector<uint8_t>& payload, uint32_t sender, Outbox& outbox)
{
    AddToRoom(payload, 0, outbox);
    const Participant* participant = ByUser(sender);
    if (participant && !participant->ready)
        outbox.emplace_back(sender, payload);
}

void RoomTestServer::OnReady(const RoomSender& sender, const conf::ReceivedCommand&, const std::vector<uint8_t>&)
{
    Outbox outbox;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        Participant* newcomer = ByUser(sender.userID);
        if (!newcomer)
            return;
        conf::Command others(6602);
        for (const auto& [id, participant] : m_users)
            if (participant.ready && id != sender.userID)
                WriteRoomUser(others.Element(), participant.record);
        outbox.emplace_back(sender.userID, Pack(others));
        // What those present learnt of a participant's audio by state pushes alone, the
        // newcomer learns so too.
        for (const auto& [id, participant] : m_users)
            if (participant.ready && id != sender.userID)
                if (std::optional<std::vector<uint8_t>> state = UnlistedAudioState(participant.record))
                    outbox.emplace_back(sender.userID, std::move(*state));
        if (!newcomer->ready)
        {
            conf::Command arrival(6602);
            WriteRoomUser(arrival.Element(), newcomer->record);
            AddToRoom(Pack(arrival), sender.userID, outbox);
        }
        newcomer->ready = true;
    }
    Deliver(outbox);
}

void RoomTestServer::OnMembers(const RoomSender& sender, const conf::ReceivedCommand&, const std::vector<uint8_t>&)
{
    conf::Command list(6603);
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        for (const ParticipantRecord& member : m_members)
            if (!ByUser(member.userID))
                WriteMember(list.Element(), member);
    }
    Reply(sender, Pack(list));
}

void RoomTestServer::OnLogout(const RoomSender& sender, const conf::ReceivedCommand&, const std::vector<uint8_t>&)
{
    // Only the participant of this session: a 6505 naming another user ends nobody else.
    if (sender.userID == 0)
        return;
    Outbox outbox;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_log.ended.push_back(sender.userID);
        Depart(sender.userID, outbox);
    }
    Deliver(outbox);
}

void RoomTestServer::OnKick(const RoomSender& sender, const conf::ReceivedCommand& command,
                            const std::vector<uint8_t>&)
{
    const uint32_t target = command.Number("UserID").value_or(0);
    std::string why;
    Outbox outbox;
    bool puppet = false;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        const Participant* kicked = ByUser(target);
        if (!ByUser(sender.userID)->record.IsChair())
            why = "not the chair";
        else if (!kicked)
            why = "no such participant";
        else
        {
            outbox.emplace_back(target, conf::Command(6606).Add("KickID", sender.userID).Add("UserID", target).Pack());
            // A client leaves by closing its session; a puppet is taken out at once, after it
            // got the kick.
            puppet = kicked->session == 0;
            if (puppet)
            {
                Outbox departure;
                Depart(target, departure);
                outbox.insert(outbox.end(), departure.begin(), departure.end());
            }
        }
    }
    if (!why.empty())
        return Refuse(sender, 6506, why);
    for (const auto& [user, payload] : outbox)
    {
        if (user == target && puppet)
            RecordDelivery(target, payload); // gone from the table already
        else
            Deliver(user, payload);
    }
}

void RoomTestServer::OnCloseRoom(const RoomSender& sender, const conf::ReceivedCommand& command,
                                 const std::vector<uint8_t>&)
{
    Outbox outbox;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        if (ByUser(sender.userID)->record.IsChair())
            AddToRoomAndSender(Repack(*command.cmd, 6607), sender.userID, outbox);
    }
    if (outbox.empty())
        return Refuse(sender, 6507, "not the chair");
    Deliver(outbox);
}

void RoomTestServer::OnChannels(const RoomSender& sender, const conf::ReceivedCommand& command,
                                const std::vector<uint8_t>&)
{
    const uint32_t target = command.Number("UserID").value_or(0);
    std::string why;
    Outbox outbox;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        Participant* user = ByUser(target);
        if (!user)
            why = "no such participant";
        else if (target != sender.userID && !ByUser(sender.userID)->record.IsChair())
            why = "not the chair";
        else
        {
            ApplyChannels(*command.cmd, user->record);
            AddToRoomAndSender(Repack(*command.cmd, 6608), sender.userID, outbox);
        }
    }
    if (!why.empty())
        return Refuse(sender, 6508, why);
    Deliver(outbox);
}

void RoomTestServer::OnStates(const RoomSender& sender, const conf::ReceivedCommand& command,
                              const std::vector<uint8_t>&)
{
    const uint32_t target = command.Number("UserID").value_or(0);
    const XMLElement& cmd = *command.cmd;
    // A participant cannot make itself chair by announcing a right.
    const bool right = cmd.FirstChildElement("Right") != nullptr;
    const bool personal = cmd.FirstChildElement("EnableChat") || cmd.FirstChildElement("Info");
    std::string why;
    Outbox outbox;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        Participant* user = ByUser(target);
        const ParticipantRecord& from = ByUser(sender.userID)->record;
        const bool own = target == sender.userID;
        if (!user)
            why = "no such participant";
        else if (right && !from.IsChair())
            why = "a right only the chair gives";
        // A participant asks (1) or gives up (0) for itself; the grant (2) is the chair's.
        else if (own && !from.IsChair() && GrantsSpeech(cmd, from.IsMainSpeaker()))
            why = "a grant only the chair gives";
        else if (!own && personal && !from.IsChair())
            why = "not the chair";
        else if (!own && !from.IsChair() && !from.IsMainSpeaker())
            why = "neither the chair nor the main speaker";
        else
        {
            const bool wasMain = user->record.IsMainSpeaker();
            ApplyStates(cmd, user->record);
            // One main speaker at a time, as the clients expect: two would each answer the
            // other's layout with their own, without end.
            if (!wasMain && user->record.IsMainSpeaker())
                for (auto& [id, other] : m_users)
                    if (id != target && other.record.IsMainSpeaker())
                    {
                        other.record.dataState = 0;
                        AddToRoomAndSender(conf::Command(6609).Add("UserID", id).Add("DataState", 0).Pack(),
                                           sender.userID, outbox);
                    }
            // The push names who started or ended a private talk.
            AddToRoomAndSender(Repack(cmd, 6609,
                                      [&](XMLElement* copy) {
                                          if (XMLElement* talk = copy->FirstChildElement("PrivateTalk"))
                                              SetVal(talk, "OptUserID", Id(sender.userID));
                                      }),
                               sender.userID, outbox);
        }
    }
    if (!why.empty())
        return Refuse(sender, 6509, why);
    Deliver(outbox);
}

void RoomTestServer::OnRoomSettings(const RoomSender& sender, const conf::ReceivedCommand& command,
                                    const std::vector<uint8_t>&)
{
    Outbox outbox;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        if (ByUser(sender.userID)->record.IsChair())
        {
            // Later arrivals find the room as it is now.
            for (const XMLElement* value = command.cmd->FirstChildElement(); value; value = value->NextSiblingElement())
                if (const char* text = value->Attribute("val"))
                    m_room.room.Set(value->Name(), std::string(text));
            AddToRoomAndSender(Repack(*command.cmd, 6610), sender.userID, outbox);
        }
    }
    if (outbox.empty())
        return Refuse(sender, 6510, "not the chair");
    Deliver(outbox);
}

void RoomTestServer::OnChairRight(const RoomSender& sender, const conf::ReceivedCommand& command,
                                  const std::vector<uint8_t>&)
{
    const uint32_t asked = command.Number("ChairRight").value_or(0);
    const std::string password = command.Value("ChairPwd").value_or("");
    Outbox outbox;
    int32_t result = 0;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        ParticipantRecord& record = ByUser(sender.userID)->record;
        const uint8_t before = record.right;
        if (asked == 0)
        {
            if (record.IsChair())
                record.right = kRightAttender;
        }
        else if (!m_chairPassword.empty() && password == m_chairPassword)
            record.right = kRightChair;
        else
            result = kResultWrongChairPassword;
        outbox.emplace_back(sender.userID,
                            conf::Command(6611).Add("ChairRight", asked).Add("Result", result).Pack());
        if (record.right != before)
            AddToRoomAndSender(conf::Command(6609).Add("UserID", sender.userID).Add("Right", record.right).Pack(),
                               sender.userID, outbox);
    }
    if (result != 0)
        Refuse(sender, 6511, "wrong chair password");
    Deliver(outbox);
}

void RoomTestServer::OnChat(const RoomSender& sender, const conf::ReceivedCommand& command,
                            const std::vector<uint8_t>&)
{
    const uint32_t dst = command.Number("DstUserID").value_or(0);
    // The source is the sender, whatever the request says.
    const std::vector<uint8_t> push =
        Repack(*command.cmd, 6612, [&](XMLElement* copy) { SetVal(copy, "SrcUserID", Id(sender.userID)); });
    Outbox outbox;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        if (dst == 0)
            AddToRoom(push, sender.userID, outbox);
        else if (ByUser(dst))
            outbox.emplace_back(dst, push);
    }
    if (outbox.empty() && dst != 0)
        return Refuse(sender, 6512, "no such participant");
    Deliver(outbox);
}

void RoomTestServer::OnLayout(const RoomSender& sender, const conf::ReceivedCommand& command,
                              const std::vector<uint8_t>&)
{
    bool allowed = false;
    Outbox outbox;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        const ParticipantRecord& from = ByUser(sender.userID)->record;
        allowed = from.IsChair() || from.IsMainSpeaker();
        if (allowed)
            AddToRoom(Repack(*command.cmd, 6613), sender.userID, outbox);
    }
    if (!allowed)
        return Refuse(sender, 6513, "neither the chair nor the main speaker");
    Deliver(outbox);
}

void RoomTestServer::OnDepartments(const RoomSender& sender, const conf::ReceivedCommand&,
                                   const std::vector<uint8_t>&)
{
    conf::Command list(6628);
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        for (const NodeEntry& department : m_room.departments)
        {
            XMLElement* dept = list.Group("Dept");
            conf::Command::AddTo(dept, "NodeID", department.id);
            conf::Command::AddTo(dept, "DeptName", department.name);
            conf::Command::AddTo(dept, "ParentDeptID", department.parentID);
        }
    }
    list.Add("DeptEnd", 1);
    Reply(sender, Pack(list));
}

void RoomTestServer::OnRelay(const RoomSender& sender, const conf::ReceivedCommand& command,
                             const std::vector<uint8_t>&)
{
    // Each destination once, however often a list names it.
    std::set<uint32_t> destinations;
    if (const std::optional<uint32_t> dst = command.Number("DstUserID"))
        destinations.insert(*dst);
    else if (const XMLElement* list = command.cmd->FirstChildElement("DstUserList"))
    {
        for (const XMLElement* user = list->FirstChildElement("UserID"); user; user = user->NextSiblingElement("UserID"))
        {
            unsigned id = 0;
            int signedID = 0;
            if (user->QueryUnsignedAttribute("val", &id) == tinyxml2::XML_SUCCESS)
                destinations.insert(id);
            else if (user->QueryIntAttribute("val", &signedID) == tinyxml2::XML_SUCCESS)
                destinations.insert(static_cast<uint32_t>(signedID));
        }
    }
    Outbox outbox;
    std::vector<uint32_t> unknown;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        for (uint32_t dst : destinations)
        {
            if (ByUser(dst))
                outbox.emplace_back(dst, std::vector<uint8_t>());
            else
                unknown.push_back(dst);
        }
    }
    // Whatever source the sender wrote, the addressee learns who really sent it. Every source
    // written goes, so that no reader can take a second one for the sender.
    const std::vector<uint8_t> relay = Repack(*command.cmd, kRelay, [&](XMLElement* copy) {
        while (XMLElement* written = copy->FirstChildElement("SrcUserID"))
            copy->DeleteChild(written);
        SetVal(copy, "SrcUserID", Id(sender.userID));
    });
    for (auto& [user, bytes] : outbox)
        bytes = relay;
    for (uint32_t dst : unknown)
        Refuse(sender, kRelay, "no participant " + std::to_string(dst));
    if (destinations.empty())
        Refuse(sender, kRelay, "no destination");
    Deliver(outbox);
}

} // namespace testbed::room
