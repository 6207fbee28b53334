// Caffe2's CPU Conv (and its IDEEP Conv) against libtorch's at::conv2d on the same shapes and
// thread count: 64 -> 64 channels, 3x3, pad 1, on (1, 64, 56, 56).
//   conv_vs_aten [threads] [iterations]
#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <caffe2/core/workspace.h>
#include <caffe2/proto/caffe2.pb.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "op_builder.h"

namespace {

// Five untimed calls first absorb one-off costs such as first allocations. The result is the upper
// median: 50 iterations give ms[25], the 26th fastest. `iterations` must be at least 1, or there
// is no element to return.
double medianMs(int iterations, const std::function<void()>& body) {
  for (int i = 0; i < 5; ++i) body();
  std::vector<double> ms;
  for (int i = 0; i < iterations; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

std::vector<float> valuesOf(const at::Tensor& tensor) {
  const float* p = tensor.data_ptr<float>();
  return {p, p + tensor.numel()};
}

double caffe2Conv(const at::Tensor& x, const at::Tensor& w, const at::Tensor& b, support::Device device,
                  int iterations) {
  caffe2::Workspace ws;
  caffe2::NetDef init;
  support::addGivenTensorFill(init, "x", {1, 64, 56, 56}, valuesOf(x), device);
  support::addGivenTensorFill(init, "w", {64, 64, 3, 3}, valuesOf(w), device);
  support::addGivenTensorFill(init, "b", {64}, valuesOf(b), device);
  if (!ws.RunNetOnce(init)) std::abort();
  caffe2::NetDef net;
  net.set_name("conv");
  auto& op = support::addOp(net, "Conv", {"x", "w", "b"}, {"y"}, device);
  support::setArg(op, "kernel", 3);
  support::setArg(op, "pad", 1);
  if (ws.CreateNet(net) == nullptr) std::abort();
  return medianMs(iterations, [&] { ws.RunNet("conv"); });
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
  const int iterations = argc > 2 ? std::atoi(argv[2]) : 50;
  omp_set_num_threads(threads);
  at::set_num_threads(threads);

  at::manual_seed(0);
  const auto x = at::randn({1, 64, 56, 56});
  const auto w = at::randn({64, 64, 3, 3}) * 0.05;
  const auto b = at::randn({64}) * 0.1;

  at::InferenceMode guard;
  const double aten = medianMs(iterations, [&] { at::conv2d(x, w, b, 1, 1); });
  const double cpu = caffe2Conv(x, w, b, support::Device::kCpu, iterations);
  const double ideep = caffe2Conv(x, w, b, support::Device::kIdeep, iterations);

  std::printf("Conv 64->64, 3x3, pad 1, on (1, 64, 56, 56); %d threads; median of %d runs\n",
              threads, iterations);
  std::printf("  at::conv2d          %8.3f ms\n", aten);
  std::printf("  Caffe2 Conv (CPU)   %8.3f ms   ratio to ATen %.2f\n", cpu, cpu / aten);
  std::printf("  Caffe2 Conv (IDEEP) %8.3f ms   ratio to ATen %.2f\n", ideep, ideep / aten);
  return 0;
}
