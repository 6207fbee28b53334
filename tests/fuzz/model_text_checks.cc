#include "model_text_checks.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "Encryption.h"
#include "base64_kernels.h"
#include "base64_oracle.h"
#include "cpu_features.h"
#include "net_loader.h"
#include "xor_chain.h"

namespace fuzz {
namespace {

using Bytes = std::vector<unsigned char>;

std::size_t alphabetRun(unsigned char const* text, std::size_t size) {
  std::size_t run = 0;
  while (run < size && oracle::isBase64(text[run])) ++run;
  return run;
}

unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Each group kernel reads an exactly sized copy of the text and writes an exactly sized output
// (what the kernels' contract promises, slack included), so any byte touched beyond either shows
// up under the sanitizer rather than in the slack of a std::string.
std::string checkKernels(unsigned char const* text, std::size_t size, std::size_t run) {
  auto const input = std::make_unique<unsigned char[]>(size);
  if (size != 0) std::memcpy(input.get(), text, size);
  std::size_t const room = size / 4 * 3 + internal::base64::kDecodeSlack;
  Bytes scalar(room);
  std::size_t const used = internal::base64::decodeGroupsScalar(input.get(), size, scalar.data());
  if (used != run / 4 * 4) return "scalar kernel did not stop before the first group outside the alphabet";
  if (!internal::cpuHasAvx2()) return "";
  Bytes avx2(room);
  if (internal::base64::decodeGroupsAvx2(input.get(), size, avx2.data()) != used) {
    return "AVX2 kernel consumed another number of characters than the scalar one";
  }
  if (std::memcmp(scalar.data(), avx2.data(), used / 4 * 3) != 0) return "AVX2 and scalar kernels decode differently";
  return "";
}

std::string checkDecode(std::string const& text, std::size_t run) {
  std::string const decoded = internal::base64_decode(text);
  if (decoded != oracle::base64Decode(text)) return "decoder differs from the reference decoder";
  if (decoded != internal::base64::decodeWith(internal::base64::decodeGroupsScalar, text)) {
    return "decoder differs from the scalar kernel's decode";
  }
  // The whole groups of the run are exactly what re-encoding their bytes gives back.
  std::size_t const wholeBytes = run / 4 * 3;
  if (decoded.size() < wholeBytes ||
      internal::base64_encode(reinterpret_cast<unsigned char const*>(decoded.data()),
                              static_cast<unsigned>(wholeBytes)) != text.substr(0, run / 4 * 4)) {
    return "whole groups do not re-encode to the text they came from";
  }
  return "";
}

std::string checkCipher(unsigned char const* data, std::size_t size) {
  std::string const plain(reinterpret_cast<char const*>(data), size);
  std::string bytes = plain;
  internal::decrypt(internal::encrypt(bytesOf(bytes), bytes.size()), bytes.size());
  if (bytes != plain) return "decrypt(encrypt(x)) != x";
  internal::encrypt(internal::decrypt(bytesOf(bytes), bytes.size()), bytes.size());
  if (bytes != plain) return "encrypt(decrypt(x)) != x";
  if (!internal::cpuHasAvx2() || size == 0) return "";
  // Both decipher kernels agree for any seed; the input's first byte serves as one.
  std::string scalar = plain;
  std::string avx2 = plain;
  internal::xor_chain::decipherScalar(bytesOf(scalar), size, data[0]);
  internal::xor_chain::decipherAvx2(bytesOf(avx2), size, data[0]);
  if (scalar != avx2) return "AVX2 and scalar decipher kernels differ";
  return "";
}

std::string checkEncodeRoundTrip(unsigned char const* data, std::size_t size) {
  if (size > UINT_MAX) return "";
  std::string const text = internal::base64_encode(data, static_cast<unsigned>(size));
  if (text.size() != (size + 2) / 3 * 4) return "encoded length is not 4 * ceil(n / 3)";
  std::size_t const pads = (3 - size % 3) % 3;
  if (alphabetRun(reinterpret_cast<unsigned char const*>(text.data()), text.size()) != text.size() - pads ||
      text.find_first_not_of('=', text.size() - pads) != std::string::npos) {
    return "encoded text is not alphabet characters followed by its pad";
  }
  if (internal::base64_decode(text) != std::string(reinterpret_cast<char const*>(data), size)) {
    return "decode(encode(x)) != x";
  }
  return "";
}

// The loader is the decoder, the decipher and the parse in a row, over the text up to its NUL.
std::string checkLoader(unsigned char const* data, std::size_t size) {
  auto const text = std::make_unique<char[]>(size + 1);
  if (size != 0) std::memcpy(text.get(), data, size);
  text[size] = '\0';
  caffe2::NetDef const loaded = internal::getNetDef([&text] { return text.get(); });

  std::string bytes = internal::base64_decode(std::string(text.get()));
  internal::decrypt(bytesOf(bytes), bytes.size());
  caffe2::NetDef stepByStep;
  internal::parseNetDef(bytes, &stepByStep);
  // Partial: a parse that stopped early can leave required fields (partition_info's name) unset.
  if (loaded.SerializePartialAsString() != stepByStep.SerializePartialAsString()) {
    return "loader differs from decode, decrypt and parse done one by one";
  }
  // The raw input as serialised bytes too: what a text with a lucky prefix would reach.
  caffe2::NetDef raw;
  internal::parseNetDef(std::string(reinterpret_cast<char const*>(data), size), &raw);
  return "";
}

}  // namespace

std::string checkModelText(std::uint8_t const* data, std::size_t size) {
  std::string const text(reinterpret_cast<char const*>(data), size);
  std::size_t const run = alphabetRun(data, size);
  for (auto const& problem : {checkKernels(data, size, run), checkDecode(text, run), checkCipher(data, size),
                              checkEncodeRoundTrip(data, size), checkLoader(data, size)}) {
    if (!problem.empty()) return problem;
  }
  return "";
}

}  // namespace fuzz
