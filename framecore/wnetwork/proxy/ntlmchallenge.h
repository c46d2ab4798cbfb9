// Reader of the NTLM challenge message (type 2) that a proxy sends back: the fields the client
// needs to answer it, each checked to lie within the received bytes. A target name outside the
// message counts as absent; target information outside it fails the message.
#pragma once

#include <cstddef>
#include <cstdint>

namespace WNET_NETWORK {

class CNtlmChallenge
{
public:
    static constexpr size_t kServerChallengeSize = 8;
    static constexpr uint32_t kFlagNegotiateUnicode = 0x1;
    static constexpr uint32_t kFlagNegotiateTargetInfo = 0x00800000;

    // Reads a decoded challenge message. The views stay valid while message lives. On failure
    // answers false and sets error to a short reason.
    bool Parse(const uint8_t* message, size_t length, const char** error);

    const uint8_t* ServerChallenge() const { return m_serverChallenge; }
    uint32_t Flags() const { return m_flags; }
    const uint8_t* TargetName() const { return m_targetName; }
    size_t TargetNameLength() const { return m_targetNameLength; }
    // The AV pair list, unchanged, as the version 2 response must echo it.
    const uint8_t* TargetInfo() const { return m_targetInfo; }
    size_t TargetInfoLength() const { return m_targetInfoLength; }
    // The server's time (MsvAvTimestamp, 100 ns units since 1601) when the list carries one.
    bool HasTimestamp() const { return m_hasTimestamp; }
    uint64_t Timestamp() const { return m_timestamp; }

private:
    bool ReadTargetInfo(const char** error);

    uint8_t m_serverChallenge[kServerChallengeSize] = {};
    uint32_t m_flags = 0;
    const uint8_t* m_targetName = nullptr;
    size_t m_targetNameLength = 0;
    const uint8_t* m_targetInfo = nullptr;
    size_t m_targetInfoLength = 0;
    bool m_hasTimestamp = false;
    uint64_t m_timestamp = 0;
};

} // namespace WNET_NETWORK
