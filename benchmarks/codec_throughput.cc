// codec_throughput [repetitions] [--synthetic <characters>]
//
// Decode and decipher throughput on the embedded init text, beside memcpy of the same sizes in
// the same run; medians over the repetitions. --synthetic uses a random text of that length
// instead, for nets other than the embedded one.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Encryption.h"
#include "base64_kernels.h"
#include "cpu_features.h"
#include "model_text_reader.h"
#include "model_texts.h"
#include "xor_chain.h"

namespace {

double medianSeconds(int repetitions, std::function<void()> const& work) {
  std::vector<double> seconds;
  for (int i = 0; i < repetitions; ++i) {
    auto const start = std::chrono::steady_clock::now();
    work();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

void report(char const* what, std::size_t bytes, double seconds, double memcpySeconds) {
  std::printf("  %-36s %8.2f ms  %6.2f GB/s  %5.2f x memcpy\n", what, seconds * 1e3,
              static_cast<double>(bytes) / seconds / 1e9, memcpySeconds / seconds);
}

std::string syntheticText(std::size_t size) {
  static char const alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937_64 engine(1);
  std::string text(size / 4 * 4, 'A');
  for (auto& c : text) c = alphabet[engine() & 63U];
  return text;
}

// Times memcpy of `size` bytes into a destination already touched, the fastest it gets.
double memcpySeconds(int repetitions, char const* source, std::size_t size) {
  std::vector<char> destination(size, 1);
  double const seconds = medianSeconds(repetitions, [&] { std::memcpy(destination.data(), source, size); });
  if (destination[size / 2] == 2) std::puts("");  // keeps the copies observable
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 7;
  std::size_t synthetic = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--synthetic") == 0 && i + 1 < argc) {
      synthetic = std::strtoull(argv[++i], nullptr, 10);
    } else {
      repetitions = std::max(1, std::atoi(argv[i]));
    }
  }
  // A copy of the text in a std::string, for base64_decode's sake; the reader reads it in place.
  std::string const text = synthetic > 0 ? syntheticText(synthetic) : std::string(internal::getInit());
  std::string bytes = internal::base64_decode(text);
  std::printf("%s text: %zu characters -> %zu bytes, %d repetitions, AVX2 %s\n",
              synthetic > 0 ? "synthetic" : "embedded init", text.size(), bytes.size(), repetitions,
              internal::cpuHasAvx2() ? "yes" : "no");

  // Fresh memory costs a page fault per 4 KiB on first write, often more than the work itself,
  // so the figures separate new results from warm destinations.
  double const textCopy = memcpySeconds(repetitions, text.data(), text.size());
  std::printf("decode (GB/s of text):\n");
  report("memcpy, warm destination", text.size(), textCopy, textCopy);
  report("memcpy into a new std::string", text.size(),
         medianSeconds(repetitions, [&] { std::string copy(text); }), textCopy);
  report("base64_decode (new result)", text.size(),
         medianSeconds(repetitions, [&] { bytes = internal::base64_decode(text); }), textCopy);
  std::vector<unsigned char> warm(bytes.size() + internal::base64::kDecodeSlack, 1);
  auto const* chars = reinterpret_cast<unsigned char const*>(text.data());
  auto const kernelRow = [&](char const* what, internal::base64::DecodeGroups kernel) {
    report(what, text.size(), medianSeconds(repetitions, [&] { kernel(chars, text.size(), warm.data()); }),
           textCopy);
  };
  std::vector<unsigned char> window(internal::ModelTextReader::kBufferBytes);
  report("windowed reader (decode + decipher)", text.size(), medianSeconds(repetitions, [&] {
           internal::ModelTextReader reader(text.c_str());
           while (reader.next(window.data()) != 0) {
           }
         }),
         textCopy);
  kernelRow("scalar kernel, warm destination", internal::base64::decodeGroupsScalar);
  if (internal::cpuHasAvx2()) kernelRow("AVX2 kernel, warm destination", internal::base64::decodeGroupsAvx2);

  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  double const bytesCopy = memcpySeconds(repetitions, bytes.data(), bytes.size());
  std::printf("decipher in place (GB/s):\n");
  report("memcpy, warm destination", bytes.size(), bytesCopy, bytesCopy);
  report("decrypt", bytes.size(), medianSeconds(repetitions, [&] { internal::decrypt(data, bytes.size()); }),
         bytesCopy);
  report("scalar kernel", bytes.size(),
         medianSeconds(repetitions, [&] { internal::xor_chain::decipherScalar(data, bytes.size(), 0x5A); }),
         bytesCopy);
  if (internal::cpuHasAvx2()) {
    report("AVX2 kernel", bytes.size(),
           medianSeconds(repetitions, [&] { internal::xor_chain::decipherAvx2(data, bytes.size(), 0x5A); }),
           bytesCopy);
  }
  report("encrypt", bytes.size(), medianSeconds(repetitions, [&] { internal::encrypt(data, bytes.size()); }),
         bytesCopy);
  return 0;
}
