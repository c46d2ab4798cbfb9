// The messages a viewer sends once connected, through the server's protocol-3 reader: the
// ClientInit byte, then any run of messages. Each must stop at the end of the bytes with an
// exception, and hand its handler only values that lie in what was read: an encoding list of
// the announced length, a terminated cut text within the "MaxCutText" limit.
#include "FuzzCheck.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemInStream.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/messages/SMsgHandler.h"
#include "WVncMP/rfb/messages/SMsgReaderV3.h"
#include "WVncMP/rfb/server/ServerCore.h"

#include <cstring>
#include <vector>

namespace {

class CheckingHandler final : public rfb::SMsgHandler
{
public:
    void setEncodings(int count, const int32_t* encodings) override
    {
        FUZZ_CHECK(count >= 0 && count <= 65535 && (count == 0 || encodings));
        volatile uint32_t sum = 0;
        for (int i = 0; i < count; ++i)
            sum = sum + static_cast<uint32_t>(encodings[i]);
        SMsgHandler::setEncodings(count, encodings);
    }
    void clientCutText(const char* text, int length) override
    {
        FUZZ_CHECK(length >= 0 && length <= rfb::Server::maxCutText && text[length] == '\0');
        FUZZ_CHECK(std::memchr(text, '\0', static_cast<size_t>(length) + 1) != nullptr);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = rfb::LogWriter::setLogParams("*::0");
    (void)quiet;
    // An exact-size copy, so that a read past the bytes is a heap overflow.
    const std::vector<uint8_t> bytes(data, data + size);
    rdr::MemInStream in(bytes.data(), bytes.size());
    CheckingHandler handler;
    rfb::SMsgReaderV3 reader(&handler, &in);
    try
    {
        reader.readClientInit();
        while (true)
            reader.readMsg();
    }
    catch (const rdr::Exception&)
    {
    }
    return 0;
}
