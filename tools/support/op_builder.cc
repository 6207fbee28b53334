#include "op_builder.h"

namespace support {
namespace {

caffe2::Argument& addArg(caffe2::OperatorDef& op, const std::string& name) {
  caffe2::Argument& arg = *op.add_arg();
  arg.set_name(name);
  return arg;
}

}  // namespace

caffe2::OperatorDef& addOp(caffe2::NetDef& net, const std::string& type,
                           const std::vector<std::string>& inputs,
                           const std::vector<std::string>& outputs, Device device) {
  caffe2::OperatorDef& op = *net.add_op();
  op.set_type(type);
  for (const std::string& in : inputs) op.add_input(in);
  for (const std::string& out : outputs) op.add_output(out);
  if (device == Device::kIdeep) op.mutable_device_option()->set_device_type(caffe2::PROTO_IDEEP);
  return op;
}

void setArg(caffe2::OperatorDef& op, const std::string& name, std::int64_t value) {
  addArg(op, name).set_i(value);
}

void setArg(caffe2::OperatorDef& op, const std::string& name, float value) {
  addArg(op, name).set_f(value);
}

void setArg(caffe2::OperatorDef& op, const std::string& name, const std::string& value) {
  addArg(op, name).set_s(value);
}

void setArg(caffe2::OperatorDef& op, const std::string& name, const std::vector<std::int64_t>& values) {
  addArg(op, name).mutable_ints()->Add(values.begin(), values.end());
}

void setArg(caffe2::OperatorDef& op, const std::string& name, const std::vector<float>& values) {
  addArg(op, name).mutable_floats()->Add(values.begin(), values.end());
}

caffe2::OperatorDef& addConstantFill(caffe2::NetDef& net, const std::string& blob,
                                     const std::vector<std::int64_t>& shape, float value,
                                     Device device) {
  caffe2::OperatorDef& op = addOp(net, "ConstantFill", {}, {blob}, device);
  setArg(op, "shape", shape);
  setArg(op, "value", value);
  return op;
}

caffe2::OperatorDef& addGivenTensorFill(caffe2::NetDef& net, const std::string& blob,
                                        const std::vector<std::int64_t>& shape,
                                        const std::vector<float>& values, Device device) {
  caffe2::OperatorDef& op = addOp(net, "GivenTensorFill", {}, {blob}, device);
  setArg(op, "shape", shape);
  setArg(op, "values", values);
  return op;
}

}  // namespace support
