#pragma once

#ifndef ZARNIK_CIPHER_SEED
#error "ZARNIK_CIPHER_SEED must come from the build: one byte, the same for writing and reading model texts"
#endif
static_assert(ZARNIK_CIPHER_SEED >= 0 && ZARNIK_CIPHER_SEED <= 0xFF, "ZARNIK_CIPHER_SEED must be one byte");

namespace internal {

// The first link of the XOR chain, in both directions.
inline constexpr auto cipherSeed = static_cast<unsigned char>(ZARNIK_CIPHER_SEED);

}  // namespace internal
