#include "Encryption.h"

#include <algorithm>
#include <cstddef>

#include "base64_alphabet.h"
#include "base64_kernels.h"
#include "cipher_seed.h"
#include "large_buffer.h"
#include "xor_chain.h"

namespace internal {

static std::string const base64_chars(base64::kAlphabet, 64);

static bool is_base64(unsigned char c) { return base64::kDecodeTable[c] != base64::kNotInAlphabet; }

namespace {

// Both codec directions go through a stack buffer that stays in L1, so the result is reserved
// once and written once (resizing it up front would zero-fill hundreds of MB first).
constexpr std::size_t kChunkChars = 16384;
static_assert(kChunkChars % 4 == 0, "chunks must hold whole groups");

char* encodeGroup(unsigned b0, unsigned b1, unsigned b2, char* out, char const* alphabet) {
  out[0] = alphabet[b0 >> 2];
  out[1] = alphabet[(b0 & 0x03U) << 4 | b1 >> 4];
  out[2] = alphabet[(b1 & 0x0FU) << 2 | b2 >> 6];
  out[3] = alphabet[b2 & 0x3FU];
  return out + 4;
}

}  // namespace

unsigned char* encrypt(unsigned char* data, unsigned long size) {
  xor_chain::encipher(data, size, cipherSeed);
  return data;
}

unsigned char* decrypt(unsigned char* data, unsigned long size) {
  static auto const decipher = xor_chain::bestDecipher();
  decipher(data, size, cipherSeed);
  return data;
}

std::string base64_encode(unsigned char const* bytes, unsigned int size) {
  std::size_t const total = size;
  std::string text;
  text.reserve((total + 2) / 3 * 4);
  char const* alphabet = base64_chars.data();
  char chunk[kChunkChars];
  std::size_t at = 0;
  while (total - at >= 3) {
    std::size_t const groups = std::min((total - at) / 3, kChunkChars / 4);
    char* out = chunk;
    for (std::size_t g = 0; g < groups; ++g, at += 3) {
      out = encodeGroup(bytes[at], bytes[at + 1], bytes[at + 2], out, alphabet);
    }
    text.append(chunk, groups * 4);
  }
  if (std::size_t const rest = total - at; rest > 0) {
    // The missing bytes count as zero; '=' stands for each character they alone would fill.
    char tail[4];
    encodeGroup(bytes[at], rest == 2 ? bytes[at + 1] : 0U, 0U, tail, alphabet);
    if (rest == 1) tail[2] = '=';
    tail[3] = '=';
    text.append(tail, 4);
  }
  return text;
}

std::size_t base64::decodeFinalGroup(unsigned char const* text, std::size_t size, unsigned char* out) {
  unsigned values[3] = {0, 0, 0};
  std::size_t present = 0;
  for (; present < 3 && present < size && is_base64(text[present]); ++present) {
    values[present] = base64::kDecodeTable[text[present]];
  }
  if (present >= 2) out[0] = static_cast<unsigned char>(values[0] << 2 | values[1] >> 4);
  if (present == 3) out[1] = static_cast<unsigned char>((values[1] & 0x0FU) << 4 | values[2] >> 2);
  return present == 0 ? 0 : present - 1;
}

std::string base64::decodeWith(DecodeGroups kernel, std::string const& text) {
  // Counts are size_t. With 32-bit signed counts a text could have at most 2,147,483,647
  // characters; longer texts are decoded by the same rules with these wide counts rather than
  // refused, because the decoder has no way to report a refusal.
  auto const* chars = reinterpret_cast<unsigned char const*>(text.data());
  std::size_t const size = text.size();
  std::string bytes;
  // Reserving costs address space only: pages are brought in just ahead of the writing, so a
  // text that ends early never touches the rest.
  bytes.reserve(size / 4 * 3 + 2);
  large_buffer::PrefaultAhead ahead(bytes.data(), bytes.capacity());
  unsigned char chunk[kChunkChars / 4 * 3 + kDecodeSlack];
  std::size_t at = 0;
  for (;;) {
    std::size_t const length = std::min(kChunkChars, size - at);
    std::size_t const used = kernel(chars + at, length, chunk);
    ahead.reach(bytes.size() + used / 4 * 3);
    bytes.append(reinterpret_cast<char const*>(chunk), used / 4 * 3);
    at += used;
    if (used != length || at == size) break;
  }
  // The text ends within the next group.
  unsigned char tail[2];
  bytes.append(reinterpret_cast<char const*>(tail), base64::decodeFinalGroup(chars + at, size - at, tail));
  // A text that ended early leaves most of the reservation unused: give it back.
  if (bytes.capacity() - bytes.size() > kChunkChars) bytes.shrink_to_fit();
  return bytes;
}

std::string base64_decode(std::string const& text) {
  static auto const kernel = base64::bestDecodeGroups();
  return base64::decodeWith(kernel, text);
}

}  // namespace internal
