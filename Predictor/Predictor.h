#pragma once

#include <pybind11/numpy.h>

#include <memory>

#include "Exception.h"
#include "net_loader.h"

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

// Throws nq::Exception unless the array is native float32 of shape (1, 3, 112, 112).
void assertInput(const pybind11::array& input);

// Copies the array's elements in row-major order of their index, whatever its strides.
void copyRowMajor(const pybind11::array& input, float* destination);

}  // namespace internal
