// The fast decoder, through each of its kernels, against the reference decoder.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "Encryption.h"
#include "base64_kernels.h"
#include "base64_oracle.h"
#include "cpu_features.h"

namespace {

// Pairs a kernel with the name that a failure message prints.
struct Path {
  char const* name;
  internal::base64::DecodeGroups kernel;
};

std::vector<Path> kernels() {
  std::vector<Path> paths = {{"scalar", internal::base64::decodeGroupsScalar}};
  // Running AVX2 code on a CPU without it would fault, so there only the scalar kernel is
  // compared.
  if (internal::cpuHasAvx2()) paths.push_back({"avx2", internal::base64::decodeGroupsAvx2});
  return paths;
}

::testing::AssertionResult matchesOracle(std::string const& text) {
  std::string const expected = oracle::base64Decode(text);
  auto const describe = [&](char const* path) {
    // For a text wholly inside the alphabet, the position printed is npos, a huge number.
    return ::testing::AssertionFailure() << path << " differs from the oracle on a text of " << text.size()
                                         << " characters whose first non-alphabet byte is at "
                                         << text.find_first_not_of(oracle::kAlphabet);
  };
  if (internal::base64_decode(text) != expected) return describe("base64_decode");
  // Passing each kernel explicitly covers them all, whichever one base64_decode itself uses.
  for (auto const& path : kernels()) {
    if (internal::base64::decodeWith(path.kernel, text) != expected) return describe(path.name);
  }
  return ::testing::AssertionSuccess();
}

std::string randomAlphabetText(std::size_t size, std::mt19937& engine) {
  std::uniform_int_distribution<std::size_t> pick(0, 63);
  std::string text(size, 'A');
  for (auto& c : text) c = oracle::kAlphabet[pick(engine)];
  return text;
}

// 96 characters fill three 32-character registers. Changing one byte at a time leaves everything
// before it valid, so the stopping point is known: '=' at position 40 leaves ten whole groups,
// hence 30 bytes.
TEST(Base64FastDecoder, EveryByteValueAtEveryPositionOfThreeRegisters) {
  std::mt19937 engine(11);
  std::string const base = randomAlphabetText(96, engine);
  for (std::size_t position = 0; position < base.size(); ++position) {
    for (int value = 0; value < 256; ++value) {
      std::string text = base;
      text[position] = static_cast<char>(value);
      ASSERT_TRUE(matchesOracle(text)) << "byte " << value << " at " << position;
    }
  }
}

TEST(Base64FastDecoder, EveryTailLengthWithAndWithoutPad) {
  std::mt19937 engine(12);
  // 300 characters span nine full registers and 12 more, so every remainder modulo 32 and modulo 4
  // occurs. Five characters decode to 3 bytes, seven to 5.
  for (std::size_t size = 0; size <= 300; ++size) {
    std::string const text = randomAlphabetText(size, engine);
    for (char const* end : {"", "=", "==", "===", "\n"}) ASSERT_TRUE(matchesOracle(text + end)) << size;
  }
}

// Mostly alphabet, with pads, line breaks, NULs and high bytes at random rates; lengths around
// the 32-character registers and the 16,384-character chunks.
TEST(Base64FastDecoder, RandomTexts) {
  std::mt19937 engine(13);
  std::vector<std::size_t> sizes;
  std::uniform_int_distribution<std::size_t> shortSize(0, 2000);
  for (int i = 0; i < 3000; ++i) sizes.push_back(shortSize(engine));
  // These sit at or just beside multiples of 16,384, some with an incomplete last group: 32,771 is
  // two chunks and 3 characters.
  for (std::size_t size : {16383U, 16384U, 16385U, 16387U, 32768U, 32771U, 1000001U}) sizes.push_back(size);
  // Includes the ASCII neighbours of the letter ranges ('@', '[', '`', '{'), where an off-by-one
  // range check would show. The braces add no terminator, so sizeof counts exactly the listed
  // characters and the NUL is one of them.
  char const foreign[] = {'=', '\n', '\r', ' ', '\0', '-', '_', '.', '\x80', '\xC3', '\xFF', '@', '[', '`', '{'};
  std::uniform_int_distribution<std::size_t> pickForeign(0, sizeof foreign - 1);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  for (std::size_t size : sizes) {
    std::string text = randomAlphabetText(size, engine);
    // About three texts in ten stay clean. For the others the rate is below 1%, since decoding
    // stops at the first foreign byte and a high rate would leave the later text untested: 0.5 *
    // 0.4 * 0.01 changes about one character in 500.
    double const rate = chance(engine) < 0.3 ? 0.0 : chance(engine) * chance(engine) * 0.01;
    for (auto& c : text) {
      if (chance(engine) < rate) c = foreign[pickForeign(engine)];
    }
    ASSERT_TRUE(matchesOracle(text)) << size;
  }
}

// The third chunk keeps valid text behind both boundaries, so a decoder that missed the stop would
// return too much. A pad at 16,383 gives 4,095 groups and 3 characters, 12,287 bytes; at 16,385
// the lone extra character adds nothing to 12,288.
TEST(Base64FastDecoder, TextsEndingJustBeforeAndAfterAChunkBoundary) {
  std::mt19937 engine(14);
  std::string const base = randomAlphabetText(3 * 16384, engine);
  for (std::size_t boundary : {16384U, 32768U}) {
    for (std::size_t position = boundary - 5; position <= boundary + 5; ++position) {
      std::string text = base;
      text[position] = '=';
      ASSERT_TRUE(matchesOracle(text)) << position;
    }
  }
}

}  // namespace
