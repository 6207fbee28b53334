#include "xor_chain.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "cpu_features.h"

namespace internal::xor_chain {
namespace {

std::uint64_t load64(unsigned char const* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

void store64(unsigned char* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); }

// Deciphers data[at, size) given the enciphered byte before `at` (the seed before byte 0),
// eight bytes at a time.
void decipherFrom(unsigned char* data, std::size_t at, std::size_t size, unsigned char before) {
  std::uint64_t previous = before;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t const word = load64(data + at);
    // Little-endian: shifting left by one byte lines each byte up with its predecessor.
    store64(data + at, word ^ (word << 8 | previous));
    previous = word >> 56;
  }
  for (; at < size; ++at) {
    auto const enciphered = data[at];
    data[at] = static_cast<unsigned char>(enciphered ^ previous);
    previous = enciphered;
  }
}

}  // namespace

void encipher(unsigned char* data, std::size_t size, unsigned char seed) {
  std::uint64_t carry = seed;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word = load64(data + at);
    // Prefix XOR within the word in three doubling steps, then the chain value so far.
    word ^= word << 8;
    word ^= word << 16;
    word ^= word << 32;
    word ^= carry * 0x0101010101010101ULL;
    store64(data + at, word);
    carry = word >> 56;
  }
  for (; at < size; ++at) {
    data[at] = static_cast<unsigned char>(data[at] ^ carry);
    carry = data[at];
  }
}

void decipherScalar(unsigned char* data, std::size_t size, unsigned char seed) {
  decipherFrom(data, 0, size, seed);
}

__attribute__((target("avx2"))) void decipherAvx2(unsigned char* data, std::size_t size, unsigned char seed) {
  // Working forward, a block's enciphered predecessors are overwritten once the block before it
  // is stored, so they come from the previous register instead: the seed stands before byte 0.
  __m256i previous = _mm256_insert_epi8(_mm256_setzero_si256(), static_cast<char>(seed), 31);
  std::size_t at = 0;
  for (; at + 32 <= size; at += 32) {
    __m256i const block = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(data + at));
    // [previous.hi, block.lo] shifted in by one byte per lane gives the block moved up by one
    // byte with previous's last byte in front.
    __m256i const straddle = _mm256_permute2x128_si256(previous, block, 0x21);
    __m256i const before = _mm256_alignr_epi8(block, straddle, 15);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + at), _mm256_xor_si256(block, before));
    previous = block;
  }
  decipherFrom(data, at, size, static_cast<unsigned char>(_mm256_extract_epi8(previous, 31)));
}

Decipher bestDecipher() { return cpuHasAvx2() ? decipherAvx2 : decipherScalar; }

}  // namespace internal::xor_chain
