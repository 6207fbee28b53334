#pragma once

#include <array>

namespace internal::base64 {

// RFC 4648 standard alphabet; a character's position is its 6-bit value.
inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr unsigned char kNotInAlphabet = 0xFF;

// Reverse of kAlphabet, built from it at compile time so the two can never disagree.
constexpr std::array<unsigned char, 256> makeDecodeTable() {
  std::array<unsigned char, 256> table{};
  for (auto& entry : table) entry = kNotInAlphabet;
  for (unsigned value = 0; value < 64; ++value) {
    table[static_cast<unsigned char>(kAlphabet[value])] = static_cast<unsigned char>(value);
  }
  return table;
}

inline constexpr std::array<unsigned char, 256> kDecodeTable = makeDecodeTable();

}  // namespace internal::base64
