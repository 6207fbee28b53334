// construction_breakdown [repetitions]
//
// Times each step of one construction of the embedded network as the predictor takes them
// (loading both nets, handing the texts' pages back, the init run, creating the predict net and
// handing freed heap pages back), with the module's own functions. Loading streams each text
// through decode and decipher into the parse; how much of it is the reading alone (decode and
// decipher, without the parse) is timed on its own beside. Prints the first construction of the
// process and the median of each step over the repetitions after it.
#include <caffe2/core/workspace.h>
#include <glog/logging.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "model_text_reader.h"
#include "model_texts.h"
#include "net_loader.h"
#include "workspace_steps.h"

namespace {

enum Step { kLoad, kTextPages, kInitRun, kCreate, kHeapRelease, kSteps };
constexpr const char* kStepNames[kSteps] = {"load", "text pages", "init run", "create", "heap pages"};

using Seconds = std::vector<double>;  // one entry per step

template <typename Work>
void timed(double& total, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Seconds construct() {
  Seconds seconds(kSteps, 0.0);
  caffe2::Workspace workspace;
  {
    caffe2::NetDef init;
    caffe2::NetDef predict;
    timed(seconds[kLoad], [&] {
      init = internal::getNetDef(internal::getInit);
      predict = internal::getNetDef(internal::getPredict);
    });
    timed(seconds[kTextPages], [] { internal::releaseTextPages(); });
    internal::putOnCpu(init);
    internal::putOnCpu(predict);
    timed(seconds[kInitRun], [&] { workspace.RunNetOnce(init); });
    timed(seconds[kCreate], [&] { workspace.CreateNet(predict, false); });
  }
  timed(seconds[kHeapRelease], [] { malloc_trim(0); });
  return seconds;
}

struct Reading {
  double seconds = 0;
  std::size_t bytes = 0;
};

// Decode and decipher of the init text alone, window by window as the parse would take them.
Reading readInitText() {
  Reading reading;
  auto window = std::make_unique<unsigned char[]>(internal::ModelTextReader::kBufferBytes);
  timed(reading.seconds, [&] {
    internal::ModelTextReader reader(internal::getInit());
    while (const std::size_t bytes = reader.next(window.get())) reading.bytes += bytes;
  });
  internal::releaseTextPages();
  return reading;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // As the module leaves it: the library's errors only.
  if (std::getenv("GLOG_minloglevel") == nullptr) FLAGS_minloglevel = google::GLOG_ERROR;
  const Seconds first = construct();
  std::vector<Seconds> runs;
  std::vector<double> readings;
  std::size_t initBytes = 0;
  for (int i = 0; i < repetitions; ++i) {
    runs.push_back(construct());
    const Reading reading = readInitText();
    readings.push_back(reading.seconds);
    initBytes = reading.bytes;
  }

  std::printf("init text %zu characters -> %zu bytes\n", std::strlen(internal::getInit()), initBytes);
  internal::releaseTextPages();
  std::printf("  %-10s %10s %10s %7s\n", "step", "first ms", "median ms", "share");
  Seconds medians(kSteps);
  double total = 0;
  double firstTotal = 0;
  for (std::size_t step = 0; step < kSteps; ++step) {
    std::vector<double> values;
    for (const Seconds& run : runs) values.push_back(run[step]);
    medians[step] = median(values);
    total += medians[step];
    firstTotal += first[step];
  }
  for (std::size_t step = 0; step < kSteps; ++step) {
    std::printf("  %-10s %10.1f %10.1f %6.1f%%\n", kStepNames[step], first[step] * 1e3, medians[step] * 1e3,
                100.0 * medians[step] / total);
  }
  std::printf("  %-10s %10.1f %10.1f   (median of %d after the first)\n", "total", firstTotal * 1e3, total * 1e3,
              repetitions);
  std::printf("  of the load, decoding and deciphering the init text alone: %.1f ms (median)\n",
              median(readings) * 1e3);
  return 0;
}
