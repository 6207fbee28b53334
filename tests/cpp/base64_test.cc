/*
 * Checks base64_encode and base64_decode first against literal pairs, then against each other on
 * random bytes from fixed seeds. The decoder cases settle where decoding stops and what an
 * incomplete last group yields; neither is treated as an error, the result is just shorter. The
 * locale test changes state shared by the whole process and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "Encryption.h"
#include "base64_oracle.h"
#include "model_text_form.h"

namespace {

std::string encode(std::string const& bytes) {
  return internal::base64_encode(reinterpret_cast<unsigned char const*>(bytes.data()),
                                 static_cast<unsigned int>(bytes.size()));
}

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  // Draws int because the standard does not allow char as the type of this distribution.
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(byte(engine));
  return bytes;
}

struct Case {
  std::string text;
  std::string bytes;
};

TEST(Base64, Rfc4648Section10Vectors) {
  for (auto const& [text, bytes] : std::vector<Case>{{"", ""},
                                                     {"Zg==", "f"},
                                                     {"Zm8=", "fo"},
                                                     {"Zm9v", "foo"},
                                                     {"Zm9vYg==", "foob"},
                                                     {"Zm9vYmE=", "fooba"},
                                                     {"Zm9vYmFy", "foobar"}}) {
    EXPECT_EQ(encode(bytes), text);
    EXPECT_EQ(internal::base64_decode(text), bytes);
  }
}

TEST(Base64Encode, LengthAndPadFollowFromTheLastGroupAtEveryLength) {
  for (std::size_t size = 0; size <= 100; ++size) {
    std::string const text = encode(randomBytes(size, static_cast<unsigned>(size)));
    // One byte needs (1 + 2) / 3 * 4 = 4 characters with 2 pads. The outer % 3 in the next check
    // turns 3 into 0 when the size divides evenly.
    ASSERT_EQ(text.size(), (size + 2) / 3 * 4) << size;
    ASSERT_EQ(model_text_form::padsOf(text), (3 - size % 3) % 3) << size;
  }
}

// A signed char would sign-extend bytes from 0x80 up and spoil the neighbouring bits. FB EF BE
// splits into four values of 62, "++++"; the lone 0x80 gives 32 and 0, "gA", and two pads.
TEST(Base64Encode, BytesCountByTheirUnsignedValues) {
  EXPECT_EQ(encode("\xFF\xFF\xFF"), "////");
  EXPECT_EQ(encode(std::string(3, '\0')), "AAAA");
  EXPECT_EQ(encode("\xFB\xEF\xBE\x80"), "++++gA==");
}

TEST(Base64, RoundTripsEveryByteValueAtEveryLength) {
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 100; ++size) sizes.push_back(size);
  // Both directions work in chunks of 12,288 bytes; cross a boundary at every remainder.
  for (std::size_t size = 12285; size <= 12291; ++size) sizes.push_back(size);
  // 1,048,577 bytes run through 85 whole chunks and end in a partial one, with 2 bytes in the last
  // group.
  sizes.push_back((1U << 20) + 1);
  for (std::size_t size : sizes) {
    std::string const bytes = randomBytes(size, static_cast<unsigned>(size) + 1);
    ASSERT_EQ(internal::base64_decode(encode(bytes)), bytes) << size;
  }
  // Random bytes need not contain every value, so this string lists all 256.
  std::string every;
  for (int value = 0; value < 256; ++value) every += static_cast<char>(value);
  EXPECT_EQ(internal::base64_decode(encode(every)), every);
}

TEST(Base64Decode, TheFirstByteOutsideTheAlphabetEndsTheText) {
  // What follows the stop is ignored, even if valid: "QUJDRE=VG" yields "ABC" from the first group
  // and "D" from "RE", and "VG" is not read. The entry with a NUL passes its length of 9, as the
  // literal alone would end at that NUL.
  std::vector<Case> const cases = {
      {"", ""},
      {"=QUJD", ""},
      {"*QUJD", ""},
      {"-_", ""},
      {"QUJD", "ABC"},
      {"QUJDREVG", "ABCDEF"},
      {"QUJD=REVG", "ABC"},
      {"QUJDRE=VG", "ABCD"},
      {"QQ==QUJD", "A"},
      {"QUJD\nREVG", "ABC"},
      {"QUJD\r\nREVG", "ABC"},
      {"QUJD REVG", "ABC"},
      {std::string("QUJD\0REVG", 9), "ABC"},
      {"QUJD-REVG", "ABC"},
      {"QUJD_REVG", "ABC"},
      {"QUJD\x80REVG", "ABC"},
      {"QUJD\xFFREVG", "ABC"},
  };
  for (auto const& [text, bytes] : cases) EXPECT_EQ(internal::base64_decode(text), bytes) << text;
}

TEST(Base64Decode, IncompleteFinalGroupsKeepTheirWholeBytes) {
  // One, two or three leftover characters give 0, 1 or 2 bytes, with or without pads. In "QR" the
  // values 16 and 17 are 010000 and 010001; the first eight bits make 'A' and the last four, 0001,
  // go.
  std::vector<Case> const cases = {
      {"QUI=", "AB"}, {"QUI", "AB"},          {"QQ==", "A"},      {"QQ", "A"},
      {"Q", ""},      {"Q===", ""},           {"QUJDR", "ABC"},   {"QUJDR===", "ABC"},
      {"QUJDRA", "ABCD"}, {"QUJDRA==", "ABCD"}, {"QUJDREU", "ABCDE"},
      // The bits below the last whole byte are dropped, whatever they are.
      {"QUJ", "AB"},  {"QUK", "AB"},          {"QUL", "AB"},      {"QR", "A"},
      {"Qf", "A"},
  };
  for (auto const& [text, bytes] : cases) EXPECT_EQ(internal::base64_decode(text), bytes) << text;
}

// A non-C locale must not widen the alphabet (isalnum would accept letters from 0x80 up).
TEST(Base64Decode, OnlyTheSixtyFourCharactersContinueTheTextUnderEveryLocale) {
  // Copied into a string because later setlocale calls may overwrite the buffer it returns.
  std::string const previous = std::setlocale(LC_ALL, nullptr);
  std::vector<std::string> locales = {"C"};
  for (char const* name : {"C.UTF-8", "en_US.UTF-8", "de_DE.ISO-8859-1", "de_DE@euro", "en_US.ISO-8859-1"}) {
    // setlocale returns null for a locale that is not installed; such names are skipped, so
    // coverage depends on the machine.
    if (std::setlocale(LC_ALL, name) != nullptr) locales.emplace_back(name);
  }
  for (auto const& locale : locales) {
    ASSERT_NE(std::setlocale(LC_ALL, locale.c_str()), nullptr);
    for (int value = 0; value < 256; ++value) {
      auto const c = static_cast<char>(value);
      bool const inAlphabet = oracle::kAlphabet.find(c) != std::string::npos;
      // An accepted character makes nine in a row: two groups, 6 bytes, and a leftover that adds
      // none. A rejected one stops after "QUJD", 3 bytes.
      std::string const bytes = internal::base64_decode(std::string("QUJD") + c + "REVG");
      EXPECT_EQ(bytes.size(), inAlphabet ? 6U : 3U) << locale << " byte " << value;
    }
  }
  std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
