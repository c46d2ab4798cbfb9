// Arbitrary bytes as a payload a client sends the room server: unpacked and parsed as the
// server does, then kept as a request and read back by the values the server and the tests
// look at. Nothing may crash or read past the payload, and a kept request must parse again.
#include "testbed/conf/ConfWire.h"
#include "testbed/room/RoomReply.h"
#include "testbed/room/RoomRequest.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<testbed::conf::ReceivedCommand> command = testbed::conf::UnpackCommand(data, size);
    if (!command)
        return 0;
    for (const char* name : {"RoomID", "UserID", "Token", "RoomPassword"})
    {
        const std::optional<std::string> text = command->Value(name);
        const std::optional<uint32_t> number = command->Number(name);
        Check(text || !number);
    }
    const testbed::room::RoomRequest request = testbed::room::RecordRequest(1, *command);
    Check(request.id == command->id);
    Check(request.msgID == 0 || request.id == testbed::room::kRelay);
    for (const char* path : {"Token", "Capability/Mode", "msg/Guid", "a/b/c/d", "/", ""})
        request.Value(path);
    std::vector<uint8_t> again{0};
    again.insert(again.end(), request.text.begin(), request.text.end());
    if (request.text.size() <= 65535)
    {
        std::optional<testbed::conf::ReceivedCommand> reread = testbed::conf::UnpackCommand(again.data(), again.size());
        Check(reread && reread->id == command->id);
    }
    return 0;
}
