// construction_breakdown [repetitions]
//
// Times each step of one construction of the embedded network as the predictor takes them
// (copy the text, decode, decipher, parse, for both nets; then the init run, creating the
// predict net and handing freed heap pages back), with the module's own functions. Prints the
// first construction of the process and the median of each step over the repetitions after it.
#include <caffe2/core/workspace.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Encryption.h"
#include "Predictor.h"
#include "large_buffer.h"
#include "model_texts.h"

namespace {

enum Step { kCopy, kDecode, kDecipher, kParse, kInitRun, kCreate, kRelease, kSteps };
constexpr const char* kStepNames[kSteps] = {"copy",     "decode", "decipher", "parse",
                                            "init run", "create", "release"};

using Seconds = std::vector<double>;  // one entry per step

template <typename Work>
void timed(double& total, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Sizes {
  std::size_t text = 0;
  std::size_t bytes = 0;
};

// The loader's steps for one text, in its order; the decoded bytes die with the parse's scope.
caffe2::NetDef load(const char* (*accessor)(), Seconds& seconds, Sizes& sizes) {
  caffe2::NetDef net;
  std::string buffer;
  timed(seconds[kCopy], [&] { buffer = internal::large_buffer::copyText(accessor()); });
  sizes.text = buffer.size();
  timed(seconds[kDecode], [&] { buffer = internal::base64_decode(buffer); });
  sizes.bytes = buffer.size();
  timed(seconds[kDecipher], [&] {
    internal::decrypt(reinterpret_cast<unsigned char*>(buffer.data()), buffer.size());
  });
  timed(seconds[kParse], [&] {
    internal::parseNetDef(buffer, &net);
    std::string().swap(buffer);
  });
  return net;
}

Seconds construct(Sizes& initSizes, Sizes& predictSizes) {
  Seconds seconds(kSteps, 0.0);
  caffe2::Workspace workspace;
  {
    caffe2::NetDef init = load(internal::getInit, seconds, initSizes);
    caffe2::NetDef predict = load(internal::getPredict, seconds, predictSizes);
    init.mutable_device_option()->set_device_type(caffe2::PROTO_CPU);
    predict.mutable_device_option()->set_device_type(caffe2::PROTO_CPU);
    timed(seconds[kInitRun], [&] { workspace.RunNetOnce(init); });
    timed(seconds[kCreate], [&] { workspace.CreateNet(predict, false); });
  }
  // The predictor hands the heap pages that loading freed back to the system.
  timed(seconds[kRelease], [] { malloc_trim(0); });
  return seconds;
}

double sum(const Seconds& seconds) {
  double total = 0;
  for (double s : seconds) total += s;
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Sizes init;
  Sizes predict;
  const Seconds first = construct(init, predict);
  std::vector<Seconds> runs;
  for (int i = 0; i < repetitions; ++i) runs.push_back(construct(init, predict));

  std::printf("init text %zu characters -> %zu bytes; predict text %zu characters -> %zu bytes\n",
              init.text, init.bytes, predict.text, predict.bytes);
  std::printf("  %-10s %10s %10s %7s\n", "step", "first ms", "median ms", "share");
  Seconds medians(kSteps);
  for (int step = 0; step < kSteps; ++step) {
    std::vector<double> values;
    for (const Seconds& run : runs) values.push_back(run[static_cast<std::size_t>(step)]);
    std::sort(values.begin(), values.end());
    medians[static_cast<std::size_t>(step)] = values[values.size() / 2];
  }
  const double total = sum(medians);
  for (std::size_t step = 0; step < kSteps; ++step) {
    std::printf("  %-10s %10.1f %10.1f %6.1f%%\n", kStepNames[step], first[step] * 1e3,
                medians[step] * 1e3, 100.0 * medians[step] / total);
  }
  std::printf("  %-10s %10.1f %10.1f   (median of %d after the first)\n", "total", sum(first) * 1e3,
              total * 1e3, repetitions);
  return 0;
}
