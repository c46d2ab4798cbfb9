// Single-block DES (no chaining) as VNC authentication and the VNC password file use it: the
// bits of each key byte are taken least significant first, the mirror of standard DES. The
// cipher itself is nettle's.
#pragma once

#include <cstdint>

namespace rfb {

constexpr int desEncrypt = 0;
constexpr int desDecrypt = 1;

// Sets the key for the following desCrypt calls on this thread (mode desEncrypt or
// desDecrypt). Set the key right before each use.
void desSetKey(const uint8_t key[8], int mode);
// Encrypts or decrypts one 8-byte block with the key last set on this thread; in and out may
// be the same block.
void desCrypt(const uint8_t in[8], uint8_t out[8]);

} // namespace rfb
