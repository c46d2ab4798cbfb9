// The client side of NTLM authentication towards an HTTP proxy: the negotiate message and the
// authenticate message that answers the proxy's challenge, each as Base64 text for a
// "Proxy-Authorization: NTLM ..." header. The answer carries the NTLMv2 and LMv2 responses.
#pragma once

#include "wnetwork/proxy/base64.h"
#include "wnetwork/proxy/ntlmv2.h"

namespace WNET_NETWORK {

class CNtlmAuth
{
public:
    // Longest negotiate message, and longest challenge or authenticate message (binary form).
    static constexpr int kMaxNegotiateBytes = 256;
    static constexpr int kMaxMessageBytes = 2048;
    // Base64 characters that carry the longest authenticate message.
    static constexpr int kMaxMessageChars = 4 * ((kMaxMessageBytes + 2) / 3);

    virtual ~CNtlmAuth() = default;

    // Base64 characters written (no terminator); 0 when the message would exceed 256 bytes or
    // its text the capacity.
    int GetNegotiateMsg(const char* domain, int domainLength, const char* workstation,
                        int workstationLength, char* output, int capacity) const;

    // Base64 characters written (no terminator); 0 when the challenge is malformed or too long,
    // the password is empty, a name cannot be converted, or the message exceeds 2048 bytes or
    // its text the capacity. An empty domain takes the challenge's target name.
    int GetAuthenticateMsg(const char* user, int userLength, const char* password,
                           int passwordLength, const char* domain, int domainLength,
                           const char* workstation, int workstationLength, const char* challenge,
                           int challengeLength, char* output, int capacity) const;

    // The same with a given client challenge and clock time in place of fresh ones.
    int GetAuthenticateMsg(const char* user, int userLength, const char* password,
                           int passwordLength, const char* domain, int domainLength,
                           const char* workstation, int workstationLength, const char* challenge,
                           int challengeLength, char* output, int capacity,
                           const NtlmClientNonce& nonce) const;
};

} // namespace WNET_NETWORK
