#pragma once

#include <cstddef>
#include <string>

namespace internal::base64 {

// A group kernel decodes whole groups of four alphabet characters from the front of `text` and
// stops before the first group holding any other byte, or when fewer than four characters
// remain. It returns the number of characters consumed (a multiple of 4) and writes 3/4 of that
// many bytes to `out`, which must have room for 3 * (size / 4) + kDecodeSlack bytes because the
// vector kernel stores whole registers.
using DecodeGroups = std::size_t (*)(unsigned char const* text, std::size_t size, unsigned char* out);
inline constexpr std::size_t kDecodeSlack = 8;

std::size_t decodeGroupsScalar(unsigned char const* text, std::size_t size, unsigned char* out);
// Only on CPUs where internal::cpuHasAvx2() holds.
std::size_t decodeGroupsAvx2(unsigned char const* text, std::size_t size, unsigned char* out);

// The end of a text that a group kernel stopped in: its k leading alphabet characters (k < 4,
// at most `size`) give k - 1 bytes, and the bits below the last whole byte are dropped. Returns
// the number of bytes written to `out` (0 to 2).
std::size_t decodeFinalGroup(unsigned char const* text, std::size_t size, unsigned char* out);

// The fastest kernel this CPU runs.
DecodeGroups bestDecodeGroups();

// The whole decoder (prefix rule, incomplete final group) over the given kernel.
std::string decodeWith(DecodeGroups kernel, std::string const& text);

}  // namespace internal::base64
