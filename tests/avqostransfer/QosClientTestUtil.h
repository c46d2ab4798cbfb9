// Fakes of the media sender and receiver for the QoS client tests: a transport that records
// every datagram, a state callback that records what the send client reports, and a sink of
// delivered frames.
#pragma once

#include "avqostransfer/AVQosMsgParser.h"
#include "avqostransfer/IAVQosClient.h"
#include "avqostransfer/QosByteOrder.h"

#include <mutex>
#include <string>
#include <vector>

namespace avqostest {

using Bytes = std::vector<uint8_t>;

struct Datagram
{
    bool data = false; // SendDataUnit, else SendQosMsg
    Bytes bytes;
    std::string channelId;
    std::string sessionId;
};

class RecordingTransport final : public IAVQosMsgCallback
{
public:
    int SendQosMsg(const uint8_t* d, uint32_t n, const char* channelId, const char* sessionId) override
    {
        return Add(false, d, n, channelId, sessionId);
    }
    int SendDataUnit(uint8_t, const uint8_t* d, uint32_t n, const char* channelId,
                     const char* sessionId) override
    {
        return Add(true, d, n, channelId, sessionId);
    }
    std::vector<Datagram> Take()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<Datagram> out;
        out.swap(m_sent);
        return out;
    }

private:
    int Add(bool data, const uint8_t* d, uint32_t n, const char* channelId, const char* sessionId)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sent.push_back(Datagram{data, Bytes(d, d + n), channelId ? channelId : "",
                                  sessionId ? sessionId : ""});
        return 0;
    }
    std::mutex m_mutex;
    std::vector<Datagram> m_sent;
};

class RecordingState final : public IAVQosStateCallback
{
public:
    void OnQosState(const AVQosState& state, const char*, const char*) override
    {
        states.push_back(state);
    }
    void OnResolutionRequest(uint16_t w, uint16_t h, const char*, const char*) override
    {
        resolutions.emplace_back(w, h);
    }
    int GetEncodeParam(int* rate, int* frameRate) override
    {
        if (rate)
            *rate = bitrate;
        if (frameRate)
            *frameRate = 25;
        return 0;
    }
    void OnRequestReduce(uint32_t a, uint32_t b) override { reduces.emplace_back(a, b); }

    int bitrate = 1000000;
    std::vector<AVQosState> states;
    std::vector<std::pair<uint16_t, uint16_t>> resolutions;
    std::vector<std::pair<uint32_t, uint32_t>> reduces;
};

class FrameSink final : public IAVQosSampleCallback
{
public:
    void OnAudioSample(const uint8_t* d, uint32_t n, const char*, const char*) override
    {
        frames.emplace_back(d, d + n);
    }
    void OnVideoSample(const uint8_t* d, uint32_t n, const char*, const char*) override
    {
        frames.emplace_back(d, d + n);
    }
    std::vector<Bytes> frames;
};

// Datagram builders for what a peer would send.
inline Bytes RttMsg(uint8_t kind, uint32_t tick)
{
    Bytes b(8);
    b[0] = 0x33;
    avqos_transfer::PutLE16(&b[1], 8);
    b[3] = kind;
    avqos_transfer::PutLE32(&b[4], tick);
    return b;
}

inline Bytes NackMsg(const std::vector<avqos_transfer::NackEntry>& entries)
{
    Bytes b(4 + 4 * entries.size());
    b[0] = 0x23;
    avqos_transfer::PutLE16(&b[1], static_cast<uint32_t>(b.size()));
    b[3] = static_cast<uint8_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        avqos_transfer::PutLE16(&b[4 + 4 * i], entries[i].groupSeq);
        avqos_transfer::PutLE16(&b[6 + 4 * i], entries[i].mask);
    }
    return b;
}

// A receiver report: plr, pld, fplr, receive rate, sequence; the round trip when not 0.
inline Bytes Report(uint8_t plr, uint8_t pld, uint8_t fplr, uint16_t rate, uint16_t seq, uint32_t rtt)
{
    Bytes b(rtt ? 20 : 16, 0);
    b[0] = rtt ? 0x12 : 0x02;
    b[1] = plr;
    b[2] = pld;
    b[3] = fplr;
    avqos_transfer::PutLE16(&b[10], rate);
    avqos_transfer::PutLE16(&b[12], seq);
    if (rtt)
        avqos_transfer::PutLE32(&b[14], rtt);
    return b;
}

// The keys of a flat JSON record, in order.
inline std::vector<std::string> JsonKeys(const std::string& text)
{
    std::vector<std::string> keys;
    size_t at = 0;
    while ((at = text.find('"', at)) != std::string::npos)
    {
        const size_t end = text.find('"', at + 1);
        if (end == std::string::npos)
            break;
        if (end + 1 < text.size() && text[end + 1] == ':')
            keys.push_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
        // Skip a string value so its text is not read as a key.
        if (at < text.size() && text[at] == ':' && at + 1 < text.size() && text[at + 1] == '"')
            at = text.find('"', at + 2) + 1;
    }
    return keys;
}

} // namespace avqostest
