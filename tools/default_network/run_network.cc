// run_network --init <init_net.pb> --predict <predict_net.pb> [--input <raw>] [--output <raw>]
//             [--runs N]
// Loads a pair of Caffe2 nets the way the module does (net-level device CPU, init run once,
// predict net created), feeds blob "1" with a raw float32 (1, 3, 112, 112) file or a fixed
// pseudo-random image, and prints blob "324"'s statistics and the time per run. Threads come
// from OMP_NUM_THREADS. --output writes blob "324" as raw float32.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <caffe2/core/tensor.h>

#include "files.h"
#include "net_contract.h"
#include "net_runner.h"
#include "prng.h"

namespace {

struct Options {
  // An empty string means the option was not given; init and predict are required, while input and
  // output have a fallback.
  std::string init, predict, input, output;
  int runs = 20;
};

caffe2::NetDef load_net(const std::string& path) {
  return support::parseNet(support::readFile(path), path);
}

std::vector<float> make_input(const std::string& path) {
  std::vector<float> image(internal::kInputCount);
  if (path.empty()) {
    default_network::Prng rng(42);
    for (float& v : image) v = static_cast<float>(rng.uniform(-1.0, 1.0));
    return image;
  }
  const std::string bytes = support::readFile(path);
  if (bytes.size() != internal::kInputCount * sizeof(float)) {
    throw std::runtime_error(path + " does not hold 1x3x112x112 float32 values");
  }
  std::memcpy(image.data(), bytes.data(), bytes.size());
  return image;
}

// Milliseconds for one run; `out` is left at the run's output.
double run_once(support::NetRunner& nets, const std::vector<float>& image,
                const caffe2::Tensor*& out) {
  const auto start = std::chrono::steady_clock::now();
  out = &nets.run(image.data());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report_output(const caffe2::Tensor& out, const std::string& path) {
  const float* data = out.data<float>();
  const auto n = static_cast<std::size_t>(out.numel());
  double sum = 0.0;
  double square = 0.0;
  std::size_t finite = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = static_cast<double>(data[i]);
    // A NaN or infinity still goes into the sums and spoils mean and std; the finite count shows
    // how many values were usable.
    if (std::isfinite(v)) ++finite;
    sum += v;
    square += v * v;
  }
  // The deviation printed below is the root of the mean square minus the squared mean. For values
  // 1 and 3, sum is 4 and square 10, so the mean is 2 and the deviation sqrt(5 - 4) = 1.
  const double mean = sum / static_cast<double>(n);
  std::cout << "output " << out.sizes() << ": mean " << mean << ", std "
            << std::sqrt(square / static_cast<double>(n) - mean * mean) << ", min "
            << *std::min_element(data, data + n) << ", max " << *std::max_element(data, data + n)
            << ", finite " << finite << "/" << n << "\n";
  if (!path.empty()) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n * sizeof(float)));
    // A file that could not be opened is caught here too, since the write on a failed stream
    // leaves it failed.
    if (!file) throw std::runtime_error("cannot write " + path);
  }
}

void run(const Options& options) {
  support::NetRunner nets(load_net(options.init), load_net(options.predict));
  const std::vector<float> image = make_input(options.input);

  const caffe2::Tensor* out = nullptr;
  const double first = run_once(nets, image, out);
  std::vector<double> times;
  for (int i = 0; i < options.runs; ++i) times.push_back(run_once(nets, image, out));
  report_output(*out, options.output);
  std::sort(times.begin(), times.end());
  std::cout << "first run " << first << " ms";
  if (!times.empty()) {
    std::cout << "; " << times.size() << " runs: median " << times[times.size() / 2] << " ms, min "
              << times.front() << " ms";
  }
  std::cout << "\n";
}

Options parse(int argc, char** argv) {
  Options options;
  // Reads flag and value pairs. The condition i + 1 < argc keeps argv[i + 1] valid and leaves a
  // trailing flag unread, for the parity test below to reject. A repeated flag keeps its last
  // value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--init") options.init = value;
    else if (flag == "--predict") options.predict = value;
    else if (flag == "--input") options.input = value;
    else if (flag == "--output") options.output = value;
    else if (flag == "--runs") options.runs = std::stoi(value);
    else throw std::invalid_argument("unknown option " + std::string(flag));
  }
  // The program name plus whole pairs makes argc odd, so an even argc means a flag lacks its
  // value: "--init a --predict" gives 4.
  if (argc % 2 == 0 || options.init.empty() || options.predict.empty() || options.runs < 0) {
    throw std::invalid_argument(
        "usage: run_network --init <file> --predict <file> [--input <raw>] [--output <raw>] "
        "[--runs N]");
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // parse runs inside the try block, so usage errors are printed and return 1 like any other
    // failure.
    run(parse(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "run_network: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
