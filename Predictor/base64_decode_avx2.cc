#include <immintrin.h>

#include <algorithm>

#include "base64_kernels.h"
#include "cpu_features.h"

namespace internal::base64 {
namespace {

#define ZARNIK_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Classification and translation by nibble lookups (Muła and Lemire's method). Every lo entry
// has bit 0x10 set, as has every hi entry of a nibble that starts no alphabet range (0x0, 0x1,
// 0x8 to 0xF), so bytes 0x80 and up always test as outside.
struct Translate {
  __m256i lutLo, lutHi, lutRoll, mask2F;
};

ZARNIK_AVX2 Translate makeTranslate() {
  return {_mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B,
                           0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                           0x1B, 0x1B, 0x1B, 0x1A),
          _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
                           0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                           0x10, 0x10, 0x10, 0x10),
          _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65, -65, -71,
                           -71, 0, 0, 0, 0, 0, 0, 0, 0),
          _mm256_set1_epi8(0x2F)};
}

// Non-zero bytes mark characters outside the alphabet.
ZARNIK_AVX2 __m256i outside(Translate const& t, __m256i chars, __m256i& hiNibbles) {
  hiNibbles = _mm256_and_si256(_mm256_srli_epi32(chars, 4), t.mask2F);
  __m256i const loNibbles = _mm256_and_si256(chars, t.mask2F);
  return _mm256_and_si256(_mm256_shuffle_epi8(t.lutLo, loNibbles), _mm256_shuffle_epi8(t.lutHi, hiNibbles));
}

// 32 alphabet characters to 24 bytes in the low 24 bytes of the register.
ZARNIK_AVX2 __m256i decodeBlock(Translate const& t, __m256i chars, __m256i hiNibbles) {
  // '/' shares its high nibble with '+'; the compare moves it to its own roll entry.
  __m256i const isSlash = _mm256_cmpeq_epi8(chars, t.mask2F);
  __m256i const roll = _mm256_shuffle_epi8(t.lutRoll, _mm256_add_epi8(isSlash, hiNibbles));
  __m256i const values = _mm256_add_epi8(chars, roll);
  __m256i const pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  __m256i const quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  __m256i const gather = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                                          10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, gather), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
}

ZARNIK_AVX2 __m256i load(unsigned char const* at) { return _mm256_loadu_si256(reinterpret_cast<__m256i const*>(at)); }

// 24 bytes wanted, 8 of slack.
ZARNIK_AVX2 void store(unsigned char* at, __m256i bytes) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), bytes); }

#undef ZARNIK_AVX2

}  // namespace

// 64 characters per step while the text is clean; the first block holding a byte outside the
// alphabet is left to the scalar kernel, which finds the exact group where the text ends.
__attribute__((target("avx2"))) std::size_t decodeGroupsAvx2(unsigned char const* text, std::size_t size,
                                                             unsigned char* out) {
  Translate const t = makeTranslate();
  std::size_t used = 0;
  for (; used + 64 <= size; used += 64, out += 48) {
    // The hardware prefetcher alone leaves the text's stream short of memory speed.
    _mm_prefetch(reinterpret_cast<char const*>(text + std::min(used + 2048, size - 1)), _MM_HINT_T0);
    __m256i const first = load(text + used);
    __m256i const second = load(text + used + 32);
    __m256i firstHi, secondHi;
    if (!_mm256_testz_si256(_mm256_or_si256(outside(t, first, firstHi), outside(t, second, secondHi)),
                            _mm256_set1_epi8(-1))) {
      break;
    }
    store(out, decodeBlock(t, first, firstHi));
    store(out + 24, decodeBlock(t, second, secondHi));
  }
  for (; used + 32 <= size; used += 32, out += 24) {
    __m256i const chars = load(text + used);
    __m256i hi;
    if (!_mm256_testz_si256(outside(t, chars, hi), _mm256_set1_epi8(-1))) break;
    store(out, decodeBlock(t, chars, hi));
  }
  return used + decodeGroupsScalar(text + used, size - used, out);
}

DecodeGroups bestDecodeGroups() { return cpuHasAvx2() ? decodeGroupsAvx2 : decodeGroupsScalar; }

}  // namespace internal::base64
