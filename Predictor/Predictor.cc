#include "Predictor.h"

#include <caffe2/core/tensor.h>
#include <caffe2/core/workspace.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "model_texts.h"
#include "net_contract.h"
#include "workspace_steps.h"

namespace {

// free() hands only the top of glibc's heap back to the system. Loading frees hundreds of MB of
// message fields, and a destruction the weights, in pieces that lie between others still in
// use; their pages would stay resident, and as the next predictor's pieces land elsewhere, the
// process would grow with each predictor built.
void releaseFreedPages() { malloc_trim(0); }

void status(const char* first, const char* second, const char* third = "") {
  std::cout << first << second << third << std::endl;
}

}  // namespace

namespace internal {

void assertInput(const pybind11::array& input) {
  if (!pybind11::isinstance<pybind11::array_t<float>>(input)) {
    throw nq::Exception("Incorrect array dtype, expecting float32");
  }
  if (static_cast<int64_t>(input.ndim()) != static_cast<int64_t>(inputShape.size())) {
    throw nq::Exception("Incorrect input shape, expecting {1, 3, 112, 112}");
  }
  for (std::size_t axis = 0; axis < inputShape.size(); ++axis) {
    if (static_cast<int64_t>(input.shape(static_cast<pybind11::ssize_t>(axis))) != inputShape[axis]) {
      throw nq::Exception("Incorrect input shape, expecting {1, 3, 112, 112}");
    }
  }
}

void copyRowMajor(const pybind11::array& input, float* destination) {
  const auto* base = static_cast<const char*>(input.data());
  const auto count = static_cast<std::size_t>(input.size());
  if (input.flags() & pybind11::array::c_style) {
    std::memcpy(destination, base, count * sizeof(float));
    return;
  }
  // Any strides, negative and zero included; memcpy reads unaligned elements safely.
  const auto ndim = static_cast<pybind11::ssize_t>(input.ndim());
  std::vector<pybind11::ssize_t> index(static_cast<std::size_t>(ndim), 0);
  const pybind11::ssize_t last = ndim - 1;
  const pybind11::ssize_t rowLength = input.shape(last);
  const pybind11::ssize_t step = input.strides(last);
  float* out = destination;
  for (std::size_t done = 0; done < count; done += static_cast<std::size_t>(rowLength)) {
    const char* row = base;
    for (pybind11::ssize_t axis = 0; axis < last; ++axis) {
      row += index[static_cast<std::size_t>(axis)] * input.strides(axis);
    }
    if (step == static_cast<pybind11::ssize_t>(sizeof(float))) {
      std::memcpy(out, row, static_cast<std::size_t>(rowLength) * sizeof(float));
      out += rowLength;
    } else {
      for (pybind11::ssize_t i = 0; i < rowLength; ++i) {
        std::memcpy(out++, row + i * step, sizeof(float));
      }
    }
    for (pybind11::ssize_t axis = last - 1; axis >= 0; --axis) {
      auto& position = index[static_cast<std::size_t>(axis)];
      if (++position < input.shape(axis)) break;
      position = 0;
    }
  }
}

}  // namespace internal

namespace nq {

struct Predictor::Impl {
  explicit Impl(int const& gpu) : gpuId(gpu), workspace(std::make_unique<caffe2::Workspace>()) {}

  int gpuId;  // kept as given; every predictor runs on the CPU
  std::unique_ptr<caffe2::Workspace> workspace;
  std::string netName;
};

Predictor::Predictor(int const& gpu) try : impl(std::make_unique<Impl>(gpu)) {
  status("[Zarnik] ", "Initializing.");
  status("[Zarnik] Mode: ", "Cpu ", "only");
  status("[Zarnik] ", "Loading predictor.");

  // The two messages live in this block only, so that their pages go back with the rest.
  {
    caffe2::NetDef initNet = internal::getNetDef(internal::getInit);
    caffe2::NetDef predictNet = internal::getNetDef(internal::getPredict);
    // Read once and never again: the texts' pages need not count in what the init run holds.
    internal::releaseTextPages();
    internal::putOnCpu(initNet);
    internal::putOnCpu(predictNet);

    // A failed init run is not fatal here: the library logs it, and creating or running the
    // predict net then reports what is missing.
    impl->workspace->RunNetOnce(initNet);
    impl->workspace->CreateNet(predictNet, false);
    impl->netName = predictNet.name();
    status("[Zarnik] ", "Ready.");
  }
  releaseFreedPages();
} catch (...) {
  // The record and all that the failed steps made are gone by now; the exception goes on.
  internal::releaseTextPages();
  releaseFreedPages();
}

Predictor::~Predictor() {
  impl.reset();
  releaseFreedPages();
}

pybind11::array_t<float> Predictor::submit(pybind11::array& input) {
  internal::assertInput(input);

  caffe2::Workspace& workspace = *impl->workspace;
  internal::copyRowMajor(input, internal::inputForWriting(workspace));
  internal::runNet(workspace, impl->netName);

  caffe2::Tensor output(internal::outputShape, caffe2::CPU);
  output.CopyFrom(internal::outputTensor(workspace));

  const auto sizes = output.sizes();
  std::vector<pybind11::ssize_t> shape(sizes.begin(), sizes.end());
  // No base object: NumPy copies the elements into an array that owns them.
  return pybind11::array_t<float>(shape, output.data<float>());
}

}  // namespace nq
