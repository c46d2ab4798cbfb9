// Seeds of both ends of the media server conversation: the media processor's own writer makes
// its control commands, login frames and packets (recorded by the tests' session manager), and
// the test server's control side answers the commands, as a media server does. The client's
// messages seed the server's readers, the server's answers the client's.
#include "FuzzFrames.h"
#include "SeedCorpus.h"
#include "RecordingSessionManager.h"

#include "testbed/media/MediaControlSide.h"
#include "testbed/media/StreamWire.h"
#include "wmultiavmp/commands/MsgWriter.h"
#include "wmultiavmp/commands/TlvPacket.h"

#include <functional>
#include <string>
#include <vector>

using fuzzseed::Bytes;
using fuzzseed::BytesOf;
using fuzzseed::SeedCorpus;
using namespace wmultiavmp;

namespace {

// The login command and the server's RegisterLogin take the same three values, so change them here
// and not at one of the two calls.
constexpr const char* kGuid = "{00000000-0000-0000-0000-000000000001}";
constexpr const char* kUser = "1001";
constexpr int32_t kCheckCode = 77;

// Byte i is i * 7 + 3 cut to eight bits: 3, 10, 17 and so on, wrapping at i = 37, where 262
// becomes 6. As 7 is odd, no value repeats within 256 bytes, and each run makes the same bytes.
Bytes Payload(uint32_t size)
{
    Bytes p(size);
    for (uint32_t i = 0; i < size; ++i)
        p[i] = static_cast<uint8_t>(i * 7 + 3);
    return p;
}

// What the client's writer puts on a session, message by message.
std::vector<Bytes> Written(const std::function<void(CMsgWriter&)>& write)
{
    // Declared before the writer, which is given a pointer to it, so it is destroyed after the
    // writer.
    avmptest::RecordingSessionManager sessions;
    CMsgWriter writer;
    writer.SetSessionManager(&sessions);
    write(writer);
    // The write calls in both callers pass 1 as their last argument, which matches the 1 asked for
    // here.
    return sessions.Sent(1);
}

// The commands are in the order of a session, since ServerCommands feeds them one by one to a
// single control side: login first, then receiving audio and video, the pause flag set and
// cleared, two replies, and the end of receiving video. The mode changes only the WriteRecvCmd
// calls.
std::vector<Bytes> ControlCommands(bool streamServer)
{
    return Written([streamServer](CMsgWriter& w) {
        w.WriteLoginCmd(true, kGuid, kUser, kCheckCode, 1);
        w.WriteRecvCmd(streamServer, 1, "audio", kGuid, kUser, true, "1002", 1);
        w.WriteRecvCmd(streamServer, 2, "video", kGuid, kUser, true, "1002", 1);
        w.WritePauseCmd(2, "video", kGuid, kUser, "1002", true, 1);
        w.WritePauseCmd(2, "video", kGuid, kUser, "1002", false, 1);
        w.WriteSendRepCmd(1, "audio", kGuid, kUser, true, 1);
        w.WriteStreamRepCmd(0, "7", true, 1);
        w.WriteRecvCmd(streamServer, 2, "video", kGuid, kUser, false, "1002", 1);
    });
}

std::vector<Bytes> StreamMessages(bool tlv)
{
    // The larger payload, 120 bytes, leaves room for the writer's own framing below 255, the most
    // that the media session input's one-byte length can state.
    const Bytes media = Payload(120), qos = Payload(30);
    return Written([&](CMsgWriter& w) {
        if (tlv)
        {
            w.WriteSendLoginTlv("7", "token-7", "user-token", 1);
            w.WriteRecvLoginTlv("8", "token-8", "user-token", 1);
            w.WriteAVDataTlv(media.data(), static_cast<uint32_t>(media.size()), 1);
            w.WriteQosDataTlv(qos.data(), static_cast<uint32_t>(qos.size()), 1);
        }
        else
        {
            w.WriteSendLogin(0x100, 0x1234, 1);
            w.WriteRecvLogin(0x101, 0x1235, 1);
            w.WriteAVData(media.data(), static_cast<uint32_t>(media.size()), 1);
            w.WriteQosData(qos.data(), static_cast<uint32_t>(qos.size()), 1);
            w.WriteSendStop(1);
            w.WriteRecvStop(1);
        }
    });
}

// Builds one server reply from a command item and a result item. The bytes are copied out because
// the packet is a local and ends with this function.
Bytes TlvReply(uint8_t command, uint8_t result)
{
    CTlvPacket packet;
    packet.AddByte(TLV_TYPE_COMMAND, command);
    packet.AddByte(TLV_TYPE_RESULT, result);
    packet.Serialize();
    return Bytes(packet.GetBuffer(), packet.GetBuffer() + packet.GetLength());
}

// The test server's control side answering the client's commands, with grants on login.
std::vector<Bytes> ServerCommands(const std::vector<Bytes>& commands, bool streamServer)
{
    // The send callback below holds a reference to this list, so it is declared before the control
    // side and outlives it.
    std::vector<Bytes> answers;
    testbed::media::MediaControlSide side(testbed::media::StreamAdmission{
        [](uint32_t, uint32_t) {}, [](const std::string&, const std::string&) {},
        [&answers](uint16_t, const std::string& bytes) {
            // Returning true reports the answer as sent, though it is only kept in the list.
            answers.push_back(BytesOf(bytes));
            return true;
        },
        "TCP:127.0.0.1:5000;"});
    // Registered before any command is handled, so the login command that comes first meets a
    // login already known to the side.
    side.RegisterLogin(kGuid, kUser, kCheckCode);
    testbed::media::MediaControlBehaviour behaviour;
    behaviour.cpVersion = streamServer ? "2.0" : "";
    // The numbers and names are those the client's receive commands use: 1 with audio, 2 with
    // video.
    behaviour.grantOnLogin = {{1, "audio"}, {2, "video"}};
    side.SetBehaviour(behaviour);
    for (const Bytes& command : commands)
        side.HandleCommand(1, command.data(), static_cast<uint32_t>(command.size()));
    // The last three messages answer no client command: a change of the video grant, a command
    // with an unknown element, and the bye. The bye goes last because it closes the conversation.
    side.Grant(kUser, 2, "video", false);
    side.SendRaw(kUser, "<cmd id=\"8799\"><Unknown val=\"1\"/></cmd>");
    side.SendBye(kUser);
    return answers;
}

} // namespace

// Runs the client's writer and the test server against each other once per mode and sorts the
// messages by the target that reads them. A target that takes one message per input gets each
// message as its own seed; one that carries state between messages gets them framed together in
// one seed.
int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    for (bool streamServer : {false, true})
    {
        const std::vector<Bytes> commands = ControlCommands(streamServer);
        for (const Bytes& answer : ServerCommands(commands, streamServer))
            corpus.Add("fuzz_control_commands", answer);
        // The server's reader gets the whole conversation of one session, then its stream
        // packets.
        Bytes conversation = {static_cast<uint8_t>(streamServer ? 1 : 0)};
        // Commands come before packets, so the login is the first thing the reader meets in either
        // mode. The packets are TLV ones in both modes; only the leading mode byte and the
        // commands differ.
        for (const Bytes& command : commands)
            AppendFrame<2>(conversation, command);
        for (const Bytes& packet : StreamMessages(true))
            AppendFrame<2>(conversation, packet);
        corpus.Add("fuzz_media_control", conversation);
    }
    // The media session's input: byte 0 the mode, then messages of up to 255 bytes.
    Bytes classic = {0}, tlv = {1};
    // The target reads a length byte before each message, so this six-byte reply goes in as 6 and
    // then its bytes. Both modes start with one reply whose result is 0 and one whose result is
    // not, so accepted and refused logins are both seeded.
    AppendFrame<1>(classic, {MEDIA_FRAME_SEND_LOGIN_REP, 0, 0, 0, 0, 0});
    AppendFrame<1>(classic, {MEDIA_FRAME_RECV_LOGIN_REP, 5, 0, 0, 0, 0});
    AppendFrame<1>(tlv, TlvReply(TLV_CMD_PUBLISH_REP, 0));
    AppendFrame<1>(tlv, TlvReply(TLV_CMD_SUBSCRIBE_REP, 3));
    for (bool isTlv : {false, true})
    {
        // The client's own messages follow the replies in the same input, so they arrive after the
        // login replies have been handled. A TLV message is also added alone and unframed, because
        // the packet target hands its whole input to Parse.
        for (const Bytes& message : StreamMessages(isTlv))
        {
            AppendFrame<1>(isTlv ? tlv : classic, message);
            if (isTlv)
                corpus.Add("fuzz_tlv_packet", message);
        }
    }
    corpus.Add("fuzz_media_session_input", classic);
    corpus.Add("fuzz_media_session_input", tlv);
    corpus.Add("fuzz_tlv_packet", TlvReply(TLV_CMD_PUBLISH_REP, 0));
    // The first link has all three kinds in capitals. The second has lower case, a kind that is
    // none of the three, and a last item without its semicolon. The third starts with empty items.
    for (const char* link : {"TCP:192.0.2.1:1089;UDP:192.0.2.1:1089;KCP:192.0.2.2:1090;",
                             "udp:10.0.0.1:5;HTTP:10.0.0.1:80;tcp:host.example:443", ";;;KCP:x:1;"})
        corpus.Add("fuzz_addr_link_filter", std::string(link));
    // "qos.data" naming every value of both media types.
    corpus.Add("fuzz_qos_data",
               std::string("<?xml version=\"1.0\"?>\n<root>"
                           "<audio><autoadjust>1</autoadjust><goodcond><fecplr>0</fecplr><plr>10</plr><bovr>0</bovr>"
                           "<bfecplr>2</bfecplr><bplr>15</bplr><goodcount>5</goodcount><cpu>90</cpu>"
                           "<upscale>1.1</upscale></goodcond><badcond><bovr>25</bovr><badcount>2</badcount>"
                           "<downscale>0.5</downscale></badcond></audio>"
                           "<video><autoadjust>0</autoadjust><goodcond><fecplr>4</fecplr><plr>8</plr><bovr>1</bovr>"
                           "<bfecplr>3</bfecplr><bplr>20</bplr><goodcount>3</goodcount><cpu>80</cpu>"
                           "<upscale>1.25</upscale></goodcond><badcond><bovr>30</bovr><badcount>1</badcount>"
                           "<downscale>0.75</downscale></badcond></video></root>\n"));
    // The result of writing the corpus becomes the exit status of the program.
    return corpus.Write();
}
