#include "wnetwork/proxy/ntlmchallenge.h"

#include "wnetwork/proxy/ntlmwire.h"

#include <cstring>

namespace WNET_NETWORK {

namespace {

// Offsets of the challenge message.
constexpr size_t kTargetNameField = 12;
constexpr size_t kChallengeFlagsField = 20;
constexpr size_t kServerChallengeField = 24;
constexpr size_t kMinimumLength = kServerChallengeField + CNtlmChallenge::kServerChallengeSize;
constexpr size_t kTargetInfoField = 40;
constexpr size_t kTargetInfoEnd = kTargetInfoField + 8;

constexpr uint16_t kAvEol = 0;
constexpr uint16_t kAvTimestamp = 7;
constexpr size_t kAvHeaderSize = 4;

// A security buffer names length bytes at offset; true when they lie within the message.
bool ResolveBuffer(const uint8_t* message, size_t length, size_t field, const uint8_t** data,
                   size_t* size)
{
    const size_t bufferLength = GetLe16(message + field);
    const size_t bufferOffset = GetLe32(message + field + 4);
    *data = nullptr;
    *size = 0;
    if (bufferLength == 0)
        return true;
    if (bufferOffset > length || bufferLength > length - bufferOffset)
        return false;
    *data = message + bufferOffset;
    *size = bufferLength;
    return true;
}

} // namespace

bool CNtlmChallenge::Parse(const uint8_t* message, size_t length, const char** error)
{
    *this = CNtlmChallenge();
    if (message == nullptr || length < kMinimumLength)
    {
        *error = "challenge message too short";
        return false;
    }
    m_flags = GetLe32(message + kChallengeFlagsField);
    std::memcpy(m_serverChallenge, message + kServerChallengeField, kServerChallengeSize);
    // Some servers leave the target name's offset unset (squid's test helper sends 0xAAAAAAAE):
    // such a name is treated as absent rather than failing the exchange, since nothing in the
    // answer depends on it once the domain is taken as empty.
    if (!ResolveBuffer(message, length, kTargetNameField, &m_targetName, &m_targetNameLength))
    {
        m_targetName = nullptr;
        m_targetNameLength = 0;
    }
    // The target information field exists only when the flag says so; older servers put
    // payload where it would be.
    if ((m_flags & kFlagNegotiateTargetInfo) == 0)
        return true;
    if (length < kTargetInfoEnd)
    {
        *error = "challenge announces target information but is too short for it";
        return false;
    }
    if (!ResolveBuffer(message, length, kTargetInfoField, &m_targetInfo, &m_targetInfoLength))
    {
        *error = "challenge target information lies outside the message";
        return false;
    }
    return ReadTargetInfo(error);
}

bool CNtlmChallenge::ReadTargetInfo(const char** error)
{
    size_t pos = 0;
    while (pos < m_targetInfoLength)
    {
        if (m_targetInfoLength - pos < kAvHeaderSize)
        {
            *error = "challenge target information ends inside a pair header";
            return false;
        }
        const uint16_t id = GetLe16(m_targetInfo + pos);
        const size_t valueLength = GetLe16(m_targetInfo + pos + 2);
        pos += kAvHeaderSize;
        if (valueLength > m_targetInfoLength - pos)
        {
            *error = "challenge target information pair runs past its end";
            return false;
        }
        if (id == kAvEol)
            break;
        if (id == kAvTimestamp)
        {
            if (valueLength != 8)
            {
                *error = "challenge timestamp pair is not 8 bytes";
                return false;
            }
            m_hasTimestamp = true;
            m_timestamp = GetLe64(m_targetInfo + pos);
        }
        pos += valueLength;
    }
    return true;
}

} // namespace WNET_NETWORK
