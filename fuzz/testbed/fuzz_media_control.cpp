// What a media processor sends the media test server: control commands (XML) through the
// server's control side, and stream packets in TLV form through the stream side's reader.
// Byte 0 sets the control side's behaviour (bit 0 stream-server mode, bit 1 receive requests
// refused, bits 2-3 how logins are answered); then the messages of one client session, each a
// 16-bit little-endian length and its bytes. Every control message is kept as a command or
// counted as malformed, and every TLV item lies within its packet.
#include "FuzzCheck.h"
#include "FuzzFrames.h"

#include "testbed/media/MediaControlSide.h"
#include "testbed/media/StreamWire.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using namespace testbed::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t sent = 0;
    MediaControlSide side(StreamAdmission{[](uint32_t, uint32_t) {}, [](const std::string&, const std::string&) {},
                                          [&sent](uint16_t, const std::string& bytes) {
                                              sent += bytes.size();
                                              return true;
                                          },
                                          "TCP:127.0.0.1:5000;"});
    side.RegisterLogin("{00000000-0000-0000-0000-000000000001}", "1001", 77);
    MediaControlBehaviour behaviour;
    behaviour.cpVersion = (data[0] & 1) ? "2.0" : "";
    behaviour.refuseRecv = data[0] & 2;
    behaviour.reply = static_cast<ControlReply>(((data[0] >> 2) & 3) % 3);
    behaviour.grantOnLogin = {{1, "audio"}, {2, "video"}};
    side.SetBehaviour(behaviour);

    size_t control = 0;
    ForEachFrame<2>(data + 1, size - 1, [&](const uint8_t* message, uint32_t length) {
        if (MediaControlSide::IsControl(message, length))
        {
            ++control;
            side.HandleCommand(1, message, length);
            return;
        }
        std::map<uint8_t, std::vector<uint8_t>> items;
        if (!ReadTlv(message, length, items))
            return;
        size_t total = 0;
        for (const auto& [type, value] : items)
            total += 5 + value.size();
        FUZZ_CHECK(total <= length);
        TextOf(items[20]);
    });
    FUZZ_CHECK(side.Commands().size() + side.MalformedCount() == control);
    // The server's own commands to the logged-in user, made from what the input left.
    side.Grant("1001", 2, "video", true);
    side.Grant("1001", 2, "video", false);
    side.SendBye("1001");
    return 0;
}
