/*
 * Turns operators and named tensors into the pair of Caffe2 nets that both network forms end in. A
 * form first adds its operators to one net while collecting parameters in a list, then hands both
 * to assemble, which makes an init net that creates the blobs and a predict net that reads them.
 * Blob names are the only link between the two, so each tensor is declared under the same name on
 * both sides.
 */
#include "netdef_builder.h"

#include <utility>

#include "net_contract.h"

namespace default_network {

// Checked at compile time for channels, height and width; the first dimension is not compared.
static_assert(internal::kInputDims[1] == kInputChannels && internal::kInputDims[2] == kImageSize &&
                  internal::kInputDims[3] == kImageSize,
              "the network reads the image the module passes");

std::vector<std::string> append_batch_norm(TensorList& parameters, const BatchNorm& bn,
                                           const std::string& x) {
  const std::vector<std::int64_t> shape{bn.channels()};
  std::vector<std::string> names{x};
  // The order matters: SpatialBN tells its inputs apart by position, so the names must follow x as
  // scale, bias, mean, var. The pairs hold pointers, so the values are copied only once, into the
  // list.
  for (const auto& [suffix, values] :
       {std::pair{".weight", &bn.weight}, std::pair{".bias", &bn.bias},
        std::pair{".running_mean", &bn.running_mean}, std::pair{".running_var", &bn.running_var}}) {
    names.push_back(bn.name + suffix);
    parameters.push_back({names.back(), shape, *values});
  }
  return names;
}

caffe2::OperatorDef& add_batch_norm_op(caffe2::NetDef& net, const std::vector<std::string>& inputs,
                                       const std::string& out, Device device) {
  caffe2::OperatorDef& op = addOp(net, "SpatialBN", inputs, {out}, device);
  // With is_test set, SpatialBN normalises with the mean and variance inputs instead of statistics
  // of the current batch.
  setArg(op, "is_test", 1);
  setArg(op, "epsilon", kBatchNormEpsilon);
  return op;
}

void set_convolution_args(caffe2::OperatorDef& op, const Convolution& conv) {
  setArg(op, "kernel", conv.kernel);
  setArg(op, "stride", conv.stride);
  setArg(op, "pad", conv.pad);
}

NetPair assemble(const std::string& name, const TensorList& parameters, Device parameter_device,
                 caffe2::NetDef ops) {
  NetPair nets;
  nets.init.set_name(name + "_init");
  nets.init.set_type("simple");
  // The input blob stays a CPU tensor: callers write their image into it.
  support::addConstantFill(nets.init, internal::kInputBlob,
                           {internal::kInputDims.begin(), internal::kInputDims.end()}, 0.0F);
  nets.init.add_external_output(internal::kInputBlob);
  for (const NamedTensor& tensor : parameters) {
    support::addGivenTensorFill(nets.init, tensor.name, tensor.shape, tensor.values, parameter_device);
    nets.init.add_external_output(tensor.name);
  }

  // The move replaces the whole message, so the name, type and external blobs have to be set after
  // it.
  nets.predict = std::move(ops);
  nets.predict.set_name(name);
  nets.predict.set_type("simple");
  nets.predict.add_external_input(internal::kInputBlob);
  for (const NamedTensor& tensor : parameters) nets.predict.add_external_input(tensor.name);
  nets.predict.add_external_output(internal::kOutputBlob);
  return nets;
}

}  // namespace default_network
