#pragma once

#include <caffe2/core/tensor.h>
#include <caffe2/core/workspace.h>
#include <caffe2/proto/caffe2.pb.h>

#include <cstddef>
#include <string>

namespace bench {

// Parses serialised bytes in place, with protobuf's total-bytes limit at 1 GiB as the module
// sets it. Returns whether protobuf accepted them.
bool parseLargeNet(const std::string& bytes, caffe2::NetDef* net);

// Caffe2 loading a pair of serialised nets straight from memory, without the model store: the
// yardstick for what decoding and deciphering the embedded texts add to construction.
class DirectNets {
 public:
  // Parse both, net-level device CPU, RunNetOnce(init), CreateNet(predict).
  DirectNets(const std::string& initBytes, const std::string& predictBytes);

  // Fills blob "1" with `count` row-major floats, runs the predict net and returns blob "324".
  const caffe2::Tensor& run(const float* input, std::size_t count);

 private:
  caffe2::Workspace workspace_;
  std::string netName_;
};

}  // namespace bench
