#pragma once

#include <cstddef>

#include "base64_kernels.h"
#include "xor_chain.h"

namespace internal {

// Reads a NUL-terminated model text back into the serialised bytes it carries, one window at a
// time: each window is base64-decoded from the text where it lies and deciphered as the
// continuation of the XOR chain. Window after window, the bytes are exactly
// decrypt(base64_decode(text)), yet neither a copy of the text nor the whole decoded buffer ever
// exists, and nothing is read past the text's NUL.
class ModelTextReader {
 public:
  // Characters decoded per window: whole groups, and few enough that the window's bytes stay in
  // the core's own cache for the parse that reads them next.
  static constexpr std::size_t kWindowChars = 65536;
  static constexpr std::size_t kWindowBytes = kWindowChars / 4 * 3;
  // Room that next() needs: the vector kernel stores whole registers past the bytes it gives.
  static constexpr std::size_t kBufferBytes = kWindowBytes + base64::kDecodeSlack;

  explicit ModelTextReader(const char* text);

  // Writes the next window's bytes to `out` (kBufferBytes of room) and returns how many; 0 once
  // the text has ended, at its NUL, its first '=' or its first other byte outside the alphabet.
  std::size_t next(unsigned char* out);

 private:
  const unsigned char* text_;
  base64::DecodeGroups decodeGroups_;
  xor_chain::Decipher decipher_;
  bool ended_ = false;
  unsigned char previous_;  // the last enciphered byte so far; the seed before the first
};

}  // namespace internal
