// The net loader: model text -> decoded bytes -> deciphered bytes -> NetDef.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Encryption.h"
#include "model_texts.h"
#include "net_loader.h"
#include "op_builder.h"

namespace {

caffe2::NetDef sampleNet() {
  caffe2::NetDef net;
  net.set_name("sample");
  net.set_type("simple");
  std::vector<float> values(1000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) * 0.5f;
  support::setArg(support::addOp(net, "Copy", {"1"}, {"324"}), "values", values);
  net.add_external_input("1");
  net.add_external_output("324");
  return net;
}

// Does the loader's steps in reverse: encipher first, then encode. It works on a copy because
// encrypt changes the bytes in place.
std::string modelText(const std::string& serialised) {
  std::string bytes = serialised;
  internal::encrypt(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  return internal::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<unsigned int>(bytes.size()));
}

caffe2::NetDef load(const std::string& text) {
  // The lambda holds `text` by reference, which is enough because the loader calls it before load
  // returns.
  return internal::getNetDef([&text] { return text.c_str(); });
}

TEST(NetLoader, ReadsBackWhatWasPacked) {
  const caffe2::NetDef net = sampleNet();
  const caffe2::NetDef loaded = load(modelText(net.SerializeAsString()));
  EXPECT_EQ(loaded.SerializeAsString(), net.SerializeAsString());
}

TEST(NetLoader, CallsTheAccessorOnce) {
  const std::string text = modelText(sampleNet().SerializeAsString());
  // The accessor counts its own calls, so a loader that fetched the text a second time would be
  // noticed.
  int calls = 0;
  internal::getNetDef([&] {
    ++calls;
    return text.c_str();
  });
  EXPECT_EQ(calls, 1);
}

TEST(NetLoader, TextsThatCarryNoNetGiveEmptyOrPartialMessagesWithoutError) {
  const std::string good = modelText(sampleNet().SerializeAsString());
  // Cut after some whole groups and broken by a line break: only the first line is decoded.
  const std::string wrapped = good.substr(0, 40) + "\n" + good.substr(40);
  // In `wrapped`, the 40 characters before the break are 10 groups, so they decode to 30 bytes,
  // far short of the full net.
  const std::string cases[] = {"", "=", "====", "@@@@", "AAAA", "////", wrapped};
  for (const auto& text : cases) {
    testing::internal::CaptureStdout();
    caffe2::NetDef net;
    EXPECT_NO_THROW(net = load(text)) << text;
    // Input without a usable net must not make the loader print anything to standard output
    // either.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_LT(net.ByteSizeLong(), sampleNet().ByteSizeLong()) << text;
  }
  EXPECT_EQ(load("").ByteSizeLong(), 0u);
  // A pad at the front ends the text at once, so the valid group after it adds nothing.
  EXPECT_EQ(load("=AAAA").ByteSizeLong(), 0u);
}

TEST(NetLoader, AnEmptyAccessorThrowsBadFunctionCall) {
  // Calling an empty std::function throws this exception, and the loader has to let it reach the
  // caller.
  EXPECT_THROW(internal::getNetDef(std::function<const char*()>()), std::bad_function_call);
}

TEST(NetLoader, ParseStopsAtTheByteLimitAndProtobufSaysSo) {
  const std::string bytes = sampleNet().SerializeAsString();
  const int limit = static_cast<int>(bytes.size() / 2);
  caffe2::NetDef net;
  // Protobuf reports the exceeded limit on standard error, so that stream is captured around the
  // call.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(internal::parseNetDef(bytes, &net, limit));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("too big"), std::string::npos) << log;
  EXPECT_LE(net.ByteSizeLong(), static_cast<std::size_t>(limit));

  caffe2::NetDef whole;
  // A limit equal to the message size is still accepted, so the bound is inclusive.
  EXPECT_TRUE(internal::parseNetDef(bytes, &whole, static_cast<int>(bytes.size())));
  EXPECT_EQ(whole.SerializeAsString(), bytes);
}

// 1024 * 1024 * 1024 = 2^30, which still fits a 32-bit int.
TEST(NetLoader, TheDefaultLimitIsOneGibibyte) { EXPECT_EQ(internal::kParseLimitBytes, 1073741824); }

TEST(NetLoader, EmbeddedNetsLoadTheSameTwiceAndStayUnchanged) {
  // A std::string copy is taken, not the pointer: if loading deciphered the embedded text in
  // place, a saved pointer would show the changed text on both sides of the comparison.
  const std::string initBefore = internal::getInit();
  const caffe2::NetDef first = internal::getNetDef(internal::getInit);
  const caffe2::NetDef second = internal::getNetDef(internal::getInit);
  EXPECT_GT(first.op_size(), 0);
  EXPECT_EQ(first.SerializeAsString(), second.SerializeAsString());
  EXPECT_EQ(std::strcmp(internal::getInit(), initBefore.c_str()), 0);

  const caffe2::NetDef predict = internal::getNetDef(internal::getPredict);
  EXPECT_FALSE(predict.name().empty());
}

}  // namespace
