// Reading a model text a window at a time gives exactly what decoding the whole text and then
// deciphering it gives, wherever the text ends, and the streamed loader parses those bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Encryption.h"
#include "model_text_reader.h"
#include "net_loader.h"
#include "op_builder.h"

namespace {

using internal::ModelTextReader;

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(rng() & 0xFFU);
  return bytes;
}

std::string modelText(std::string bytes) {
  internal::encrypt(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  return internal::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<unsigned int>(bytes.size()));
}

// The step-by-step reading: decode the text up to its NUL, then decipher.
std::string stepByStep(const char* text) {
  std::string bytes = internal::base64_decode(std::string(text));
  internal::decrypt(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  return bytes;
}

// An exactly sized NUL-terminated copy, so that a read past the NUL is a heap overflow.
std::unique_ptr<char[]> exactCopy(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

std::string readWindows(const char* text, std::vector<std::size_t>* sizes = nullptr) {
  ModelTextReader reader(text);
  std::vector<unsigned char> window(ModelTextReader::kBufferBytes);
  std::string bytes;
  while (const std::size_t size = reader.next(window.data())) {
    if (sizes != nullptr) sizes->push_back(size);
    bytes.append(reinterpret_cast<const char*>(window.data()), size);
  }
  EXPECT_EQ(reader.next(window.data()), 0u) << "a reader that has ended stays ended";
  return bytes;
}

constexpr std::size_t kWindow = ModelTextReader::kWindowChars;

TEST(ModelTextReader, WindowsTogetherAreTheDecodedAndDecipheredText) {
  // Whole texts of every pad, within one window and across several, ending on a window's edge.
  const std::size_t sizes[] = {0, 1, 2, 3, ModelTextReader::kWindowBytes - 1, ModelTextReader::kWindowBytes,
                               ModelTextReader::kWindowBytes + 1, 3 * ModelTextReader::kWindowBytes + 2};
  for (const std::size_t size : sizes) {
    const std::string plain = randomBytes(size, static_cast<unsigned>(size));
    const auto text = exactCopy(modelText(plain));
    EXPECT_EQ(readWindows(text.get()), plain) << size << " bytes";
  }
}

TEST(ModelTextReader, ATextThatEndsEarlyEndsTheReadingWhereTheDecoderStops) {
  const std::string good = modelText(randomBytes(3 * ModelTextReader::kWindowBytes, 7));
  // Where the text ends (by a NUL, a pad, a line break or a byte from 0x80 up): inside a group,
  // on a group's edge, and around the edges of windows.
  const std::size_t positions[] = {0, 1, 2, 3, 4, 5, 1001, kWindow - 1, kWindow, kWindow + 1, kWindow + 2,
                                   2 * kWindow - 3, 2 * kWindow};
  const char ends[] = {'\0', '=', '\n', static_cast<char>(0x80)};
  for (const std::size_t at : positions) {
    for (const char end : ends) {
      std::string text = good;
      text[at] = end;
      const auto copy = exactCopy(text);
      EXPECT_EQ(readWindows(copy.get()), stepByStep(copy.get())) << "end " << int{end} << " at " << at;
    }
  }
}

TEST(ModelTextReader, EveryWindowButTheLastIsFull) {
  const auto text = exactCopy(modelText(randomBytes(2 * ModelTextReader::kWindowBytes + 10, 3)));
  std::vector<std::size_t> sizes;
  readWindows(text.get(), &sizes);
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0], ModelTextReader::kWindowBytes);
  EXPECT_EQ(sizes[1], ModelTextReader::kWindowBytes);
  EXPECT_EQ(sizes[2], 10u);
}

TEST(NetLoaderStream, ANetOverManyWindowsLoadsAsItsBytesParseInOnePiece) {
  caffe2::NetDef net;
  net.set_name("many windows");
  std::vector<float> values(200000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) * 0.25f;
  support::addGivenTensorFill(net, "w", {200000}, values);
  const std::string serialised = net.SerializeAsString();
  ASSERT_GT(serialised.size(), 10 * ModelTextReader::kWindowBytes);

  const std::string text = modelText(serialised);
  const caffe2::NetDef loaded = internal::getNetDef([&text] { return text.c_str(); });
  EXPECT_EQ(loaded.SerializeAsString(), serialised);

  // Cut in the middle of a window: the parse stops there as it would on the bytes in one piece,
  // with the same elements read. (The element that straddles the cut is filled from bytes past
  // the end, which protobuf takes from its own scratch buffer either way.)
  const std::string cut = text.substr(0, 5 * kWindow + 1234);
  caffe2::NetDef onePiece;
  EXPECT_FALSE(internal::parseNetDef(stepByStep(cut.c_str()), &onePiece));
  const caffe2::NetDef streamed = internal::getNetDef([&cut] { return cut.c_str(); });
  ASSERT_EQ(streamed.op_size(), 1);
  ASSERT_EQ(onePiece.op_size(), 1);
  const auto& streamedFloats = streamed.op(0).arg(1).floats();
  const auto& onePieceFloats = onePiece.op(0).arg(1).floats();
  ASSERT_EQ(streamedFloats.size(), onePieceFloats.size());
  ASSERT_GT(streamedFloats.size(), 1);
  EXPECT_TRUE(std::equal(streamedFloats.begin(), streamedFloats.end() - 1, onePieceFloats.begin()));
}

}  // namespace
