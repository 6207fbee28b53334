#include <array>
#include <cstdint>
#include <cstring>

#include "base64_alphabet.h"
#include "base64_kernels.h"

namespace internal::base64 {
namespace {

// One table per position in the group, each holding the character's six bits already moved to
// their place in the group's 24 bits, stored high byte first. A byte outside the alphabet sets
// bit 31 in every table.
using ShiftedTable = std::array<std::uint32_t, 256>;
constexpr std::uint32_t kOutside = 0x80000000U;

constexpr ShiftedTable makeShiftedTable(unsigned shift) {
  ShiftedTable table{};
  for (unsigned c = 0; c < 256; ++c) {
    table[c] = kDecodeTable[c] == kNotInAlphabet ? kOutside : std::uint32_t{kDecodeTable[c]} << shift;
  }
  return table;
}

constexpr ShiftedTable kPlace0 = makeShiftedTable(18);
constexpr ShiftedTable kPlace1 = makeShiftedTable(12);
constexpr ShiftedTable kPlace2 = makeShiftedTable(6);
constexpr ShiftedTable kPlace3 = makeShiftedTable(0);

}  // namespace

std::size_t decodeGroupsScalar(unsigned char const* text, std::size_t size, unsigned char* out) {
  std::size_t used = 0;
  for (; used + 4 <= size; used += 4) {
    std::uint32_t const bits = kPlace0[text[used]] | kPlace1[text[used + 1]] | kPlace2[text[used + 2]] |
                               kPlace3[text[used + 3]];
    if ((bits & kOutside) != 0) break;
    // Four bytes stored, three wanted: the fourth lands in the slack and is overwritten next.
    std::uint32_t const bigEndian = __builtin_bswap32(bits << 8);
    std::memcpy(out, &bigEndian, sizeof bigEndian);
    out += 3;
  }
  return used;
}

}  // namespace internal::base64
