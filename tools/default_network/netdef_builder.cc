/*
 * Builds Caffe2 net definitions from named tensors and operators. The callers add operators to a
 * net of their own and collect its weights in a TensorList; assemble then turns the two into an
 * init net that creates the blobs and a predict net that reads them. The nets are tied together by
 * blob names alone, so a tensor's name must match the operator input that uses it. The init net
 * has to run before the predict net is created.
 */
#include "netdef_builder.h"

#include <utility>

namespace default_network {
namespace {

// caffe2.proto's DeviceTypeProto: PROTO_CPU = 0, PROTO_IDEEP = 5.
constexpr int kProtoIdeep = 5;

// GivenTensorFill takes the shape as integers and the values as one flat float list in row-major
// order, so the product of the shape has to equal the number of values.
void add_fill(caffe2::NetDef& init, const NamedTensor& tensor, Device device) {
  caffe2::OperatorDef& op = add_op(init, "GivenTensorFill", {}, {tensor.name}, device);
  caffe2::Argument* shape = op.add_arg();
  shape->set_name("shape");
  for (const std::int64_t d : tensor.shape) shape->add_ints(d);
  caffe2::Argument* values = op.add_arg();
  values->set_name("values");
  values->mutable_floats()->Add(tensor.values.begin(), tensor.values.end());
}

}  // namespace

caffe2::OperatorDef& add_op(caffe2::NetDef& net, const std::string& type,
                            const std::vector<std::string>& inputs,
                            const std::vector<std::string>& outputs, Device device) {
  // The reference points at an element owned by net. Protobuf keeps such elements in place when
  // more operators are added, so it stays usable until the operator or its net goes away.
  caffe2::OperatorDef& op = *net.add_op();
  op.set_type(type);
  for (const std::string& in : inputs) op.add_input(in);
  for (const std::string& out : outputs) op.add_output(out);
  // A CPU operator gets no device option of its own, which leaves it to the net-level option or
  // Caffe2's default.
  if (device == Device::kIdeep) op.mutable_device_option()->set_device_type(kProtoIdeep);
  return op;
}

void set_arg(caffe2::OperatorDef& op, const std::string& name, std::int64_t value) {
  caffe2::Argument* arg = op.add_arg();
  arg->set_name(name);
  arg->set_i(value);
}

void set_arg(caffe2::OperatorDef& op, const std::string& name, float value) {
  caffe2::Argument* arg = op.add_arg();
  arg->set_name(name);
  arg->set_f(value);
}

void set_arg(caffe2::OperatorDef& op, const std::string& name,
             const std::vector<std::int64_t>& values) {
  caffe2::Argument* arg = op.add_arg();
  arg->set_name(name);
  for (const std::int64_t v : values) arg->add_ints(v);
}

std::vector<std::string> append_batch_norm(TensorList& parameters, const BatchNorm& bn,
                                           const std::string& x) {
  const std::vector<std::int64_t> shape{bn.channels()};
  std::vector<std::string> names{x};
  // The order of this list is the input order SpatialBN expects, after x; swapping two entries
  // would feed it the wrong statistics without a shape error, since the four have the same length.
  // std::pair deduces const char* for the suffixes, so literals of different lengths still form
  // one list.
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
  caffe2::OperatorDef& op = add_op(net, "SpatialBN", inputs, {out}, device);
  // The explicit type picks the overload: a bare int converts equally well to int64 and float and
  // would be ambiguous.
  set_arg(op, "is_test", std::int64_t{1});
  set_arg(op, "epsilon", kBatchNormEpsilon);
  return op;
}

void set_convolution_args(caffe2::OperatorDef& op, const Convolution& conv) {
  set_arg(op, "kernel", conv.kernel);
  set_arg(op, "stride", conv.stride);
  set_arg(op, "pad", conv.pad);
}

NetPair assemble(const std::string& name, const TensorList& parameters, Device parameter_device,
                 caffe2::NetDef ops) {
  NetPair nets;
  nets.init.set_name(name + "_init");
  nets.init.set_type("simple");
  // The input blob stays a CPU tensor: callers write their image into it.
  caffe2::OperatorDef& input =
      add_op(nets.init, "ConstantFill", {}, {kInputBlob}, Device::kCpu);
  caffe2::Argument* shape = input.add_arg();
  shape->set_name("shape");
  for (const std::int64_t d : {std::int64_t{1}, kInputChannels, kImageSize, kImageSize}) {
    shape->add_ints(d);
  }
  // The zeros are a placeholder that gives the blob its shape and float type until a caller writes
  // an image.
  set_arg(input, "value", 0.0F);
  nets.init.add_external_output(kInputBlob);
  for (const NamedTensor& tensor : parameters) {
    add_fill(nets.init, tensor, parameter_device);
    nets.init.add_external_output(tensor.name);
  }

  // The move replaces the whole message, so it must come before the name, type and external blobs
  // are set, or they would be lost.
  nets.predict = std::move(ops);
  nets.predict.set_name(name);
  nets.predict.set_type("simple");
  nets.predict.add_external_input(kInputBlob);
  for (const NamedTensor& tensor : parameters) nets.predict.add_external_input(tensor.name);
  nets.predict.add_external_output(kOutputBlob);
  return nets;
}

}  // namespace default_network
