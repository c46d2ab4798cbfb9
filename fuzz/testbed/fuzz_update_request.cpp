// What a client sends the update server: a byte stream cut into reads of a size byte 0 picks,
// framed as the update exchange ("UPDT", a u32 length, the XML) and read as the login test
// server reads it. A request is handed on only whole and within the limit, and a stream that
// can never frame one is refused.
#include "FuzzCheck.h"

#include "testbed/conf/ConfWire.h"
#include "testbed/conf/LoginTestServer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace testbed::conf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t step = 1 + data[0] % 64;
    std::vector<uint8_t> buffer;
    for (size_t at = 1; at < size; at += step)
    {
        buffer.insert(buffer.end(), data + at, data + std::min(size, at + step));
        bool bad = false;
        while (std::optional<std::string> xml = TakeUpdateRequest(buffer, bad))
        {
            FUZZ_CHECK(!bad && xml->size() + 8 <= 4096);
            const UpdateRequest request = ReadUpdateRequest(*xml);
            FUZZ_CHECK(request.productID.size() < xml->size() + 1 && request.version.size() < xml->size() + 1);
        }
        if (bad)
            return 0; // the server closes the connection
    }
    return 0;
}
