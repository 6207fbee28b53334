/*
 * Keeps one workspace alive across runs: the constructor parses both nets, runs the init net there
 * once and creates the predict net, and each run() then starts that net by its stored name. What
 * the init net produced therefore stays in place, and only the input is copied in per run. A step
 * that fails throws.
 */
#include "caffe2_direct.h"

#include <caffe2/core/blob.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace bench {

bool parseLargeNet(const std::string& bytes, caffe2::NetDef* net) {
  // The stream takes its length as an int, so a longer string is clamped to 2,147,483,647 instead
  // of wrapping negative; that is already beyond the 1 GiB limit set below.
  const auto size = std::min<std::size_t>(bytes.size(), std::numeric_limits<int>::max());
  google::protobuf::io::ArrayInputStream stream(bytes.data(), static_cast<int>(size));
  google::protobuf::io::CodedInputStream coded(&stream);
  coded.SetTotalBytesLimit(1 << 30);
  return net->ParseFromCodedStream(&coded);
}

DirectNets::DirectNets(const std::string& initBytes, const std::string& predictBytes) {
  caffe2::NetDef init;
  caffe2::NetDef predict;
  if (!parseLargeNet(initBytes, &init) || !parseLargeNet(predictBytes, &predict)) {
    throw std::runtime_error("the serialised nets do not parse");
  }
  init.mutable_device_option()->set_device_type(caffe2::PROTO_CPU);
  predict.mutable_device_option()->set_device_type(caffe2::PROTO_CPU);
  // This has to come before CreateNet, because operators look up their input blobs in the
  // workspace when they are created.
  if (!workspace_.RunNetOnce(init)) throw std::runtime_error("the init net failed");
  if (workspace_.CreateNet(predict, false) == nullptr) {
    throw std::runtime_error("the predict net cannot be created");
  }
  netName_ = predict.name();
}

// The result refers to a tensor owned by the workspace: read or copy it before the next run and
// while this object lives.
const caffe2::Tensor& DirectNets::run(const float* input, std::size_t count) {
  caffe2::Blob* blob = workspace_.GetBlob("1");
  if (blob == nullptr) throw std::runtime_error("no blob \"1\"");
  const std::vector<std::int64_t> shape{1, 3, 112, 112};
  caffe2::Tensor* tensor =
      caffe2::BlobGetMutableTensor(blob, shape, at::dtype<float>().device(caffe2::CPU));
  // The copy below trusts `count`, so it must equal 1 x 3 x 112 x 112 = 37,632 floats (150,528
  // bytes).
  if (static_cast<std::size_t>(tensor->numel()) != count) {
    throw std::invalid_argument("the input must hold 1 x 3 x 112 x 112 floats");
  }
  std::memcpy(tensor->mutable_data<float>(), input, count * sizeof(float));
  if (!workspace_.RunNet(netName_)) throw std::runtime_error("RunNet failed");
  const caffe2::Blob* output = workspace_.GetBlob("324");
  if (output == nullptr) throw std::runtime_error("no blob \"324\"");
  return output->Get<caffe2::Tensor>();
}

}  // namespace bench
