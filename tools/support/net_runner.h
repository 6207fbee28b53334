#pragma once

#include <caffe2/core/tensor.h>
#include <caffe2/core/workspace.h>
#include <caffe2/proto/caffe2.pb.h>

#include <string>

namespace support {

// Parses serialised bytes as a NetDef within the module's parse limit; throws
// std::runtime_error naming `what` when they do not parse.
caffe2::NetDef parseNet(const std::string& bytes, const std::string& what);

// A pair of nets in a workspace of its own, loaded the way the module loads them (net-level
// device CPU, the init net run once, the predict net created) and run through the module's own
// steps, with every result checked: tools, tests and benchmarks want a failure to say so.
class NetRunner {
 public:
  NetRunner(caffe2::NetDef init, caffe2::NetDef predict);
  NetRunner(const NetRunner&) = delete;
  NetRunner& operator=(const NetRunner&) = delete;

  // Runs one image, internal::kInputCount floats in row-major order, through the predict net
  // and returns the output blob's tensor, valid until the next run.
  const caffe2::Tensor& run(const float* image);

 private:
  caffe2::Workspace workspace_;
  std::string netName_;
};

}  // namespace support
