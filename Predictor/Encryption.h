#pragma once

#include <string>

#include "export.h"

namespace internal {

// XOR-chain cipher, in place: c[0] = p[0] ^ seed, c[i] = p[i] ^ c[i-1]. Both return `data`.
ZARNIK_EXPORT unsigned char* encrypt(unsigned char* data, unsigned long size);
ZARNIK_EXPORT unsigned char* decrypt(unsigned char* data, unsigned long size);

// Standard base64 (RFC 4648 alphabet, '=' pad, one line).
ZARNIK_EXPORT std::string base64_encode(unsigned char const* bytes, unsigned int size);

// Decodes the leading run of alphabet characters; the first '=' or any other byte outside the
// alphabet ends the text silently. Never fails except on memory exhaustion.
ZARNIK_EXPORT std::string base64_decode(std::string const& text);

}  // namespace internal
