// Everything a media server sends reaches a media session's data handler: classic frames and,
// in stream-server mode, TLV packets. The first input byte picks the mode; the session has no
// session layer, so replies it would send are only logged.
#include "wmultiavmp/session/MediaSession.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <vector>

namespace {

class FuzzSession final : public wmultiavmp::CMediaSession
{
public:
    FuzzSession() : CMediaSession(1, wmultiavmp::MEDIA_SESSION_TYPE_TCP) {}
    using CMediaSession::OnSessionData;

protected:
    void OnAVData(const uint8_t* data, uint32_t length) override { Touch(data, length); }
    void OnQosMsg(const uint8_t* data, uint32_t length) override { Touch(data, length); }

private:
    static void Touch(const uint8_t* data, uint32_t length)
    {
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i)
            sum = sum + data[i];
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static FuzzSession* session = [] {
        auto* s = new FuzzSession();
        s->SetLoginInfo("stream", "token", "user", "", 1, 2);
        return s;
    }();
    session->SetStreamServerMode(data[0] & 1);
    // Several messages per input, split by a length byte, so state carried from one message to
    // the next (the parse area, the login flags) is exercised too.
    size_t pos = 1;
    while (pos < size)
    {
        const size_t length = std::min<size_t>(data[pos], size - pos - 1);
        ++pos;
        session->OnSessionData(length ? data + pos : nullptr, static_cast<uint32_t>(length), 1);
        // The same bytes through a copy that ends exactly at the message's end.
        std::vector<uint8_t> exact(data + pos, data + pos + length);
        session->OnSessionData(exact.data(), static_cast<uint32_t>(exact.size()), 1);
        pos += length;
    }
    return 0;
}
