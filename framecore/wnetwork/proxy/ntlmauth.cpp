/*
 * Builds the client's two NTLM messages in fixed stack buffers and encodes them as Base64.
 * GetNegotiateMsg needs only the names; GetAuthenticateMsg decodes and parses the challenge,
 * appends the domain, user, workstation and both responses behind the header, and completes the
 * header last. Security buffers in the header tell where each payload lies. The response key is
 * computed over the domain bytes as they stand in the message, so the domain has to be written
 * before the key is formed. A failed check logs its reason and answers 0.
 */
#include "wnetwork/proxy/ntlmauth.h"

#include "wnetwork/proxy/ntlmchallenge.h"
#include "wnetwork/proxy/ntlmwire.h"
#include "wnetwork/proxy/proxylog.h"

#include <cstring>

namespace WNET_NETWORK {

namespace {

constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr uint32_t kNegotiateType = 1;
constexpr uint32_t kAuthenticateType = 3;
// UNICODE | OEM | REQUEST_TARGET | NTLM | OEM_DOMAIN_SUPPLIED | OEM_WORKSTATION_SUPPLIED |
// ALWAYS_SIGN.
constexpr uint32_t kNegotiateFlags = 0xB207;
// UNICODE | REQUEST_TARGET | NTLM | ALWAYS_SIGN | TARGET_INFO | VERSION | 128 | 56.
constexpr uint32_t kAuthenticateFlags = 0xA2808205;
// 8 signature bytes, 4 for the type, 4 for the flags and two security buffers of 8 make 32.
constexpr size_t kNegotiateHeader = 32;
// 12 bytes of signature and type, six security buffers of 8 and 4 flag bytes make 64; the payload
// starts there.
constexpr size_t kAuthenticateHeader = 64;

// Security buffer fields of the authenticate message.
constexpr size_t kLmField = 12;
constexpr size_t kNtField = 20;
constexpr size_t kDomainField = 28;
constexpr size_t kUserField = 36;
constexpr size_t kWorkstationField = 44;
constexpr size_t kSessionKeyField = 52;
constexpr size_t kAuthenticateFlagsField = 60;

// The length goes in twice, as used and as allocated size, and the offset counts from the start of
// the message. The narrowing casts lose nothing while messages stay within 2048 bytes.
void PutSecurityBuffer(uint8_t* message, size_t field, size_t length, size_t offset)
{
    PutLe16(message + field, static_cast<uint16_t>(length));
    PutLe16(message + field + 2, static_cast<uint16_t>(length));
    PutLe32(message + field + 4, static_cast<uint32_t>(offset));
}

// The authenticate message under construction: payload appended behind the 64-byte header,
// never past the buffer.
class CAuthenticateWriter
{
public:
    // Zeroing up front means that header bytes nobody fills in are sent as 0.
    CAuthenticateWriter() { std::memset(m_message, 0, sizeof(m_message)); }
    // explicit_bzero is used because a plain memset just before the object dies may be optimized
    // away.
    ~CAuthenticateWriter() { explicit_bzero(m_message, sizeof(m_message)); }

    uint8_t* Message() { return m_message; }
    size_t Position() const { return m_position; }
    size_t Room() const { return sizeof(m_message) - m_position; }
    uint8_t* Cursor() { return m_message + m_position; }

    // Records that count bytes were written at the cursor under the given field.
    void Commit(size_t field, size_t count)
    {
        // The caller writes at Cursor() first, within Room(); this only records it. With the
        // position at 64, ten bytes give length 10 and offset 64, and the next payload starts at
        // 74. An empty payload gets offset 0.
        PutSecurityBuffer(m_message, field, count, count > 0 ? m_position : 0);
        m_position += count;
    }

private:
    uint8_t m_message[CNtlmAuth::kMaxMessageBytes];
    size_t m_position = kAuthenticateHeader;
};

// Converts a caller's name into the field; false (with a log line) when it does not fit.
bool AppendName(CAuthenticateWriter& writer, size_t field, const char* text, int length,
                const char* what)
{
    // The text is converted straight into the message. A negative result leaves the position where
    // it was, and the callers then give up the whole message.
    const int bytes =
        NtlmToUnicode(text, length, kNtlmMaxNameChars, writer.Cursor(), writer.Room());
    if (bytes < 0)
    {
        WNET_PROXY_LOGE("NTLM: the %s cannot be converted or is too long\n", what);
        return false;
    }
    writer.Commit(field, static_cast<size_t>(bytes));
    return true;
}

// The domain field takes the challenge's target name when the caller names no domain. The
// message is sent as Unicode, so an OEM target name is widened to match.
bool AppendTargetName(CAuthenticateWriter& writer, const CNtlmChallenge& challenge)
{
    const size_t length = challenge.TargetNameLength();
    const bool unicode = (challenge.Flags() & CNtlmChallenge::kFlagNegotiateUnicode) != 0;
    // An OEM name of 6 bytes becomes 12 bytes when widened, so the room is checked against the
    // widened size before anything is written.
    const size_t bytes = unicode ? length : 2 * length;
    if (bytes > writer.Room())
    {
        WNET_PROXY_LOGE("NTLM: the challenge's target name is too long\n");
        return false;
    }
    // An absent name comes with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (length == 0)
        ; // nothing to copy
    else if (unicode)
        std::memcpy(writer.Cursor(), challenge.TargetName(), length);
    else
        for (size_t i = 0; i < length; ++i)
            PutLe16(writer.Cursor() + 2 * i, challenge.TargetName()[i]);
    writer.Commit(kDomainField, bytes);
    return true;
}

} // namespace

int CNtlmAuth::GetNegotiateMsg(const char* domain, int domainLength, const char* workstation,
                               int workstationLength, char* output, int capacity) const
{
    // A null pointer or a negative length counts as an empty name; a negative value would turn
    // into a huge size in the casts below.
    domainLength = domain == nullptr ? 0 : domainLength < 0 ? 0 : domainLength;
    workstationLength = workstation == nullptr ? 0 : workstationLength < 0 ? 0 : workstationLength;
    const size_t total = kNegotiateHeader + static_cast<size_t>(domainLength) +
                         static_cast<size_t>(workstationLength);
    // Checked before any copy: the 32-byte header leaves 224 bytes for both names together.
    if (total > static_cast<size_t>(kMaxNegotiateBytes))
    {
        WNET_PROXY_LOGE("NTLM: negotiate message of %zu bytes exceeds %d\n", total,
                 kMaxNegotiateBytes);
        return 0;
    }

    uint8_t message[kMaxNegotiateBytes] = {};
    std::memcpy(message, kSignature, sizeof(kSignature));
    PutLe32(message + 8, kNegotiateType);
    PutLe32(message + 12, kNegotiateFlags);
    size_t position = kNegotiateHeader;
    // The names follow the header back to back: a 4-byte domain lies at 32 and the workstation
    // then at 36. An empty name leaves its security buffer zero from the initializer.
    if (domainLength > 0)
    {
        std::memcpy(message + position, domain, static_cast<size_t>(domainLength));
        PutSecurityBuffer(message, 16, static_cast<size_t>(domainLength), position);
        position += static_cast<size_t>(domainLength);
    }
    if (workstationLength > 0)
    {
        std::memcpy(message + position, workstation, static_cast<size_t>(workstationLength));
        PutSecurityBuffer(message, 24, static_cast<size_t>(workstationLength), position);
        position += static_cast<size_t>(workstationLength);
    }

    CBase64 base64;
    if (capacity < CBase64::GetEncodedLength(static_cast<int>(position)))
    {
        WNET_PROXY_LOGE("NTLM: negotiate message does not fit its header\n");
        return 0;
    }
    return base64.Encode(message, static_cast<int>(position), output, capacity);
}

// Draws a fresh client challenge and time, then leaves the work to the overload that takes them as
// an argument, whose answer therefore depends on its arguments alone.
int CNtlmAuth::GetAuthenticateMsg(const char* user, int userLength, const char* password,
                                  int passwordLength, const char* domain, int domainLength,
                                  const char* workstation, int workstationLength,
                                  const char* challenge, int challengeLength, char* output,
                                  int capacity) const
{
    NtlmClientNonce nonce{};
    if (!DrawNtlmClientNonce(&nonce))
    {
        WNET_PROXY_LOGE("NTLM: no random bytes for the client challenge\n");
        return 0;
    }
    return GetAuthenticateMsg(user, userLength, password, passwordLength, domain, domainLength,
                              workstation, workstationLength, challenge, challengeLength, output,
                              capacity, nonce);
}

int CNtlmAuth::GetAuthenticateMsg(const char* user, int userLength, const char* password,
                                  int passwordLength, const char* domain, int domainLength,
                                  const char* workstation, int workstationLength,
                                  const char* challenge, int challengeLength, char* output,
                                  int capacity, const NtlmClientNonce& nonce) const
{
    // parsed keeps pointers into this buffer for the target name and target information, so it
    // must stay in scope until the responses are computed.
    uint8_t challengeBytes[kMaxMessageBytes] = {};
    CBase64 base64;
    const int decoded = base64.Decode(challenge, challengeLength, challengeBytes,
                                      static_cast<int>(sizeof(challengeBytes)));
    if (decoded < 0)
    {
        WNET_PROXY_LOGE("NTLM: challenge of %d characters exceeds %d bytes\n",
                 challengeLength, kMaxMessageBytes);
        return 0;
    }
    if (decoded == 0)
    {
        WNET_PROXY_LOGE("NTLM: challenge is empty or not Base64\n");
        return 0;
    }
    CNtlmChallenge parsed;
    const char* reason = nullptr;
    if (!parsed.Parse(challengeBytes, static_cast<size_t>(decoded), &reason))
    {
        WNET_PROXY_LOGE("NTLM: %s\n", reason);
        return 0;
    }
    // Tested after the challenge, so a malformed challenge is what gets logged when both are at
    // fault.
    if (password == nullptr || passwordLength <= 0)
    {
        WNET_PROXY_LOGE("NTLM: no password to answer the challenge with\n");
        return 0;
    }

    CAuthenticateWriter writer;
    uint8_t* message = writer.Message();
    const size_t domainOffset = writer.Position();
    if (domain != nullptr && domainLength > 0)
    {
        if (!AppendName(writer, kDomainField, domain, domainLength, "domain"))
            return 0;
    }
    else if (!AppendTargetName(writer, parsed))
        return 0;
    // The domain buffer names offset 64 even when it is empty.
    const size_t domainBytes = writer.Position() - domainOffset;
    // Overwrites what Commit recorded. For an empty domain Commit stored offset 0 and this
    // restores 64; otherwise both writes agree.
    PutSecurityBuffer(message, kDomainField, domainBytes, domainOffset);
    if (!AppendName(writer, kUserField, user, userLength, "user name") ||
        !AppendName(writer, kWorkstationField, workstation, workstationLength, "workstation"))
        return 0;

    uint8_t key[kNtlmKeySize];
    // The domain is taken from the message itself, so the key covers exactly the bytes that are
    // sent, whether they came from the caller or from the challenge.
    const bool keyed = NtlmV2ResponseKey(user, userLength, password, passwordLength,
                                         message + domainOffset, domainBytes, key);
    if (!keyed)
    {
        // Wiped on failure as well, since the key may be partly written.
        explicit_bzero(key, sizeof(key));
        WNET_PROXY_LOGE("NTLM: the response key cannot be formed\n");
        return 0;
    }
    // The server's own time takes precedence, so the answer does not depend on the local clock
    // when the challenge carries one.
    const uint64_t timestamp = parsed.HasTimestamp() ? parsed.Timestamp() : nonce.timestamp;

    // Both space checks end in this one flag instead of returning early, so the key is wiped in a
    // single place whatever the outcome.
    bool fits = writer.Room() >= kNtlmLmResponseSize;
    if (fits)
    {
        // A server that sends its time checks the NT response only and expects no LMv2.
        if (parsed.HasTimestamp())
            std::memset(writer.Cursor(), 0, kNtlmLmResponseSize);
        else
            NtlmV2LmResponse(key, parsed.ServerChallenge(), nonce.clientChallenge,
                             writer.Cursor());
        // Has to come before the NT response, which is written at the cursor and would otherwise
        // overwrite these bytes.
        writer.Commit(kLmField, kNtlmLmResponseSize);
        const size_t ntBytes = NtlmV2NtResponse(
            key, parsed.ServerChallenge(), nonce.clientChallenge, timestamp, parsed.TargetInfo(),
            parsed.TargetInfoLength(), writer.Cursor(), writer.Room());
        fits = ntBytes > 0;
        if (fits)
            writer.Commit(kNtField, ntBytes);
    }
    explicit_bzero(key, sizeof(key));
    if (!fits)
    {
        WNET_PROXY_LOGE("NTLM: authenticate message would exceed %d bytes\n",
                 kMaxMessageBytes);
        return 0;
    }

    std::memcpy(message, kSignature, sizeof(kSignature));
    PutLe32(message + 8, kAuthenticateType);
    // No session key is sent: length 0, with the offset at the end of the payload.
    PutSecurityBuffer(message, kSessionKeyField, 0, writer.Position());
    PutLe32(message + kAuthenticateFlagsField, kAuthenticateFlags);

    const int total = static_cast<int>(writer.Position());
    // Uses the full encoded size: the longest message of 2048 bytes takes 4 * 683 = 2732
    // characters, which is kMaxMessageChars.
    if (capacity < CBase64::GetEncodedLength(total))
    {
        WNET_PROXY_LOGE("NTLM: authenticate message needs %d characters, the header holds %d\n",
                 CBase64::GetEncodedLength(total), capacity);
        return 0;
    }
    return base64.Encode(message, total, output, capacity);
}

} // namespace WNET_NETWORK
