#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Encryption.h"
#include "files.h"
#include "model_text_form.h"
#include "model_texts.h"

namespace {

struct EmbeddedText {
  char const* name;
  char const* (*accessor)();
  char const* packedNet;  // the serialised net the build packed into this text
};

EmbeddedText const kTexts[] = {{"init", internal::getInit, ZARNIK_TEST_INIT_NET},
                               {"predict", internal::getPredict, ZARNIK_TEST_PREDICT_NET}};

TEST(ModelTexts, AccessorsReturnTheSameAddressEveryTime) {
  for (auto const& text : kTexts) {
    char const* const first = text.accessor();
    ASSERT_NE(first, nullptr) << text.name;
    // This compares pointers, not characters.
    EXPECT_EQ(text.accessor(), first) << text.name;
  }
  EXPECT_NE(internal::getInit(), internal::getPredict());
}

TEST(ModelTexts, OneRunOfAlphabetCharactersThenAtMostTwoPads) {
  for (auto const& text : kTexts) {
    std::string_view const chars = text.accessor();
    EXPECT_FALSE(chars.empty()) << text.name;
    EXPECT_TRUE(model_text_form::padsOf(chars).has_value()) << text.name << " text is not one line of base64";
  }
}

TEST(ModelTexts, ReadingBackGivesThePackedNetByteForByte) {
  for (auto const& text : kTexts) {
    std::string const net = support::readFile(text.packedNet);
    ASSERT_FALSE(net.empty()) << text.packedNet;
    std::string bytes = internal::base64_decode(text.accessor());
    internal::decrypt(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    ASSERT_EQ(bytes.size(), net.size()) << text.name;
    EXPECT_TRUE(bytes == net) << text.name << " text does not read back as " << text.packedNet;
  }
}

}  // namespace
