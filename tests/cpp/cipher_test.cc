/*
 * Checks an in-place XOR chain in which each cipher byte is the plain byte XORed with the cipher
 * byte before it, and the first uses a seed. A byte-by-byte model in the test supplies the
 * expected cipher text for the library's encrypt and decrypt and for the separate decipher
 * kernels. Small wrappers work on copies, so a test can still compare with its input afterwards.
 * Further tests pin down how far a single changed byte spreads in each direction.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "Encryption.h"
#include "cpu_features.h"
#include "xor_chain.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The seed comes from the build, so expected values are computed from it instead of being written
// as literals.
constexpr auto kSeed = static_cast<unsigned char>(ZARNIK_CIPHER_SEED);

Bytes randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  // The distribution draws int because the standard does not allow character types there; the
  // range keeps the cast lossless.
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<unsigned char>(byte(engine));
  return bytes;
}

// The chain written out one byte at a time, as the format defines it.
Bytes chainOf(Bytes plain, unsigned char seed) {
  unsigned char previous = seed;
  // The assignments run right to left, so `previous` becomes the new cipher byte, not the plain
  // one.
  for (auto& b : plain) previous = b = static_cast<unsigned char>(b ^ previous);
  return plain;
}

Bytes encrypted(Bytes bytes) {
  internal::encrypt(bytes.data(), bytes.size());
  return bytes;
}

Bytes decrypted(Bytes bytes) {
  internal::decrypt(bytes.data(), bytes.size());
  return bytes;
}

// Lengths around the 8-byte words and 32-byte registers of the fast paths, and a long run.
std::vector<std::size_t> lengths() {
  std::vector<std::size_t> sizes;
  // Up to 130 covers four 32-byte registers plus two bytes, with every shorter tail on the way;
  // 100003 leaves a tail of 3 for both 8 and 32.
  for (std::size_t n = 0; n <= 130; ++n) sizes.push_back(n);
  sizes.push_back(100003);
  return sizes;
}

TEST(Cipher, EmptyBufferIsLeftAloneAndItsAddressReturned) {
  unsigned char sentinel = 0x5A;
  EXPECT_EQ(internal::encrypt(&sentinel, 0), &sentinel);
  EXPECT_EQ(internal::decrypt(&sentinel, 0), &sentinel);
  EXPECT_EQ(sentinel, 0x5A);
}

TEST(Cipher, OneByteIsCombinedWithTheSeedOnly) {
  // A byte equal to the seed is included because it must come out as zero.
  for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFF, int{kSeed}}) {
    auto const b = static_cast<unsigned char>(value);
    EXPECT_EQ(encrypted({b}), Bytes{static_cast<unsigned char>(b ^ kSeed)}) << value;
    EXPECT_EQ(decrypted({b}), Bytes{static_cast<unsigned char>(b ^ kSeed)}) << value;
  }
}

TEST(Cipher, ZerosEncipherToTheSeed) {
  EXPECT_EQ(encrypted(Bytes(1000, 0)), Bytes(1000, kSeed));
}

TEST(Cipher, WorkedExampleAbc) {
  // Without the seed the chain is 0x61, then 0x61 ^ 0x62 = 0x03, then 0x03 ^ 0x63 = 0x60; the seed
  // carries through to each byte.
  Bytes const cipher = {static_cast<unsigned char>(0x61 ^ kSeed), static_cast<unsigned char>(0x03 ^ kSeed),
                        static_cast<unsigned char>(0x60 ^ kSeed)};
  EXPECT_EQ(encrypted({'a', 'b', 'c'}), cipher);
  EXPECT_EQ(decrypted(cipher), (Bytes{'a', 'b', 'c'}));
}

TEST(Cipher, FollowsTheChainAndRoundTripsBothWaysAtEveryLength) {
  for (std::size_t size : lengths()) {
    Bytes const bytes = randomBytes(size, static_cast<unsigned>(size));
    Bytes const cipher = chainOf(bytes, kSeed);
    ASSERT_EQ(encrypted(bytes), cipher) << size;
    ASSERT_EQ(decrypted(cipher), bytes) << size;
    // Any bytes are a valid enciphered text too.
    ASSERT_EQ(encrypted(decrypted(bytes)), bytes) << size;
  }
}

TEST(Cipher, EveryDecipherKernelGivesTheSameBytes) {
  using Kernel = internal::xor_chain::Decipher;
  std::vector<Kernel> kernels = {internal::xor_chain::decipherScalar};
  // The AVX2 kernel may only be called where the CPU has those instructions, otherwise the test
  // would die on an illegal instruction.
  if (internal::cpuHasAvx2()) kernels.push_back(internal::xor_chain::decipherAvx2);
  for (Kernel kernel : kernels) {
    for (std::size_t size : lengths()) {
      Bytes const plain = randomBytes(size, static_cast<unsigned>(size) + 7);
      // Kernels take the seed as an argument, so values other than the built-in one can be tried.
      for (int seedValue : {0x00, 0x5C, 0xFF}) {
        auto const seed = static_cast<unsigned char>(seedValue);
        Bytes bytes = chainOf(plain, seed);
        kernel(bytes.data(), bytes.size(), seed);
        ASSERT_EQ(bytes, plain) << "size " << size << " seed " << seedValue;
      }
    }
  }
  // The skip comes after the loops, so the scalar kernel has been checked by then.
  if (kernels.size() == 1) GTEST_SKIP() << "no AVX2 on this CPU: only the scalar kernel ran";
}

TEST(Cipher, AChangedPlainByteChangesEveryCipherByteFromItOn) {
  Bytes const plain = randomBytes(70, 1);
  Bytes const cipher = encrypted(plain);
  for (std::size_t k = 0; k < plain.size(); ++k) {
    Bytes changed = plain;
    changed[k] ^= 0x10;
    Bytes const changedCipher = encrypted(changed);
    for (std::size_t i = 0; i < plain.size(); ++i) {
      // The flipped bit is carried along the chain: with k = 3, positions 0 to 2 stay equal and 3
      // to 69 differ.
      ASSERT_EQ(changedCipher[i] != cipher[i], i >= k) << "changed " << k << ", position " << i;
    }
  }
}

TEST(Cipher, AChangedCipherByteChangesOnlyItsOwnAndTheNextPlainByte) {
  Bytes const cipher = randomBytes(70, 2);
  Bytes const plain = decrypted(cipher);
  for (std::size_t k = 0; k < cipher.size(); ++k) {
    Bytes changed = cipher;
    changed[k] ^= 0x01;
    Bytes const changedPlain = decrypted(changed);
    for (std::size_t i = 0; i < cipher.size(); ++i) {
      // Deciphering XORs two neighbouring cipher bytes, so byte k enters plain bytes k and k + 1;
      // for the last k only its own position exists.
      ASSERT_EQ(changedPlain[i] != plain[i], i == k || i == k + 1) << "changed " << k << ", position " << i;
    }
  }
}

}  // namespace
