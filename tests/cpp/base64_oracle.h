#pragma once

// The slow reference decoder, kept only for the tests: it searches the alphabet for every
// character, grows its result one byte at a time and counts in 32-bit signed integers. The fast
// decoder must return exactly what this returns.
#include <string>

namespace oracle {

inline std::string const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// ASCII ranges spelled out: the answer may not depend on the locale.
inline bool isBase64(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

inline std::string base64Decode(std::string const& text) {
  int remaining = static_cast<int>(text.size());
  int position = 0;
  int count = 0;
  unsigned group[4] = {0, 0, 0, 0};
  std::string result;
  auto const appendBytes = [&](int howMany) {
    for (int i = 0; i < 4; ++i) {
      // Missing values of an incomplete group count as 0.
      group[i] = i < count ? static_cast<unsigned>(kAlphabet.find(static_cast<char>(group[i]))) : 0U;
    }
    unsigned const bytes[3] = {(group[0] << 2) + ((group[1] & 0x30U) >> 4),
                               ((group[1] & 0x0FU) << 4) + ((group[2] & 0x3CU) >> 2),
                               ((group[2] & 0x03U) << 6) + group[3]};
    for (int i = 0; i < howMany; ++i) result += static_cast<char>(bytes[i]);
  };
  while (remaining-- != 0 && text[static_cast<std::size_t>(position)] != '=' &&
         isBase64(static_cast<unsigned char>(text[static_cast<std::size_t>(position)]))) {
    group[count++] = static_cast<unsigned char>(text[static_cast<std::size_t>(position)]);
    ++position;
    if (count == 4) {
      appendBytes(3);
      count = 0;
    }
  }
  if (count != 0) appendBytes(count - 1);
  return result;
}

}  // namespace oracle
