#pragma once

#include <caffe2/proto/caffe2.pb.h>
#include <pybind11/numpy.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Exception.h"

namespace nq {

// One copy of the embedded network, loaded into a workspace of its own.
class Predictor {
 public:
  explicit Predictor(int const& gpu);
  ~Predictor();
  Predictor(const Predictor&) = delete;
  Predictor& operator=(const Predictor&) = delete;

  // Runs one (1, 3, 112, 112) float32 array through the predict net and returns a new array
  // holding a copy of the output blob.
  pybind11::array_t<float> submit(pybind11::array& input);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace nq

namespace internal {

// Largest serialised net that one parse reads.
constexpr int kParseLimitBytes = 1 << 30;

// Reads one model text (base64 of the enciphered serialised net) back into a NetDef.
// Reports nothing: a text that does not parse gives an empty or partly filled message.
caffe2::NetDef getNetDef(std::function<const char*()> accessor);

// The parse step of getNetDef, with its byte limit as a parameter so that the limit itself can
// be exercised without gigabytes of input. Returns whether protobuf accepted the bytes.
bool parseNetDef(const std::string& bytes, caffe2::NetDef* net, int limitBytes = kParseLimitBytes);

// Throws nq::Exception unless the array is native float32 of shape (1, 3, 112, 112).
void assertInput(const pybind11::array& input);

// Copies the array's elements in row-major order of their index, whatever its strides.
void copyRowMajor(const pybind11::array& input, float* destination);

}  // namespace internal
