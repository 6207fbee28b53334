#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "caffe2/proto/caffe2.pb.h"
#include "network.h"
#include "op_builder.h"

namespace default_network {

using support::addOp;
using support::Device;
using support::setArg;

struct NamedTensor {
  std::string name;
  std::vector<std::int64_t> shape;
  std::vector<float> values;
};
using TensorList = std::vector<NamedTensor>;

struct NetPair {
  caffe2::NetDef init;
  caffe2::NetDef predict;
};

// Appends bn's tensors under PyTorch's names (weight, bias, running_mean, running_var) and
// returns SpatialBN's inputs for x: x, scale, bias, mean, var.
std::vector<std::string> append_batch_norm(TensorList& parameters, const BatchNorm& bn,
                                           const std::string& x);
// Inference SpatialBN; inputs are X, scale, bias, mean, var.
caffe2::OperatorDef& add_batch_norm_op(caffe2::NetDef& net, const std::vector<std::string>& inputs,
                                       const std::string& out, Device device);
void set_convolution_args(caffe2::OperatorDef& op, const Convolution& conv);

// The init net creates the input blob and fills every parameter on `parameter_device`; the
// predict net (holding `ops`) names the input and every parameter as external inputs.
NetPair assemble(const std::string& name, const TensorList& parameters, Device parameter_device,
                 caffe2::NetDef ops);

}  // namespace default_network
