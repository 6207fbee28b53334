#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "caffe2/proto/caffe2.pb.h"

namespace support {

// Where an operator runs; kIdeep puts it on Caffe2's oneDNN operators (or their CPU fallback).
// A CPU operator gets no device option of its own, which is what Caffe2 reads as the CPU.
enum class Device { kCpu, kIdeep };

caffe2::OperatorDef& addOp(caffe2::NetDef& net, const std::string& type,
                           const std::vector<std::string>& inputs,
                           const std::vector<std::string>& outputs, Device device = Device::kCpu);

void setArg(caffe2::OperatorDef& op, const std::string& name, std::int64_t value);
// So that a plain integer literal picks the integer argument rather than the float one.
inline void setArg(caffe2::OperatorDef& op, const std::string& name, int value) {
  setArg(op, name, std::int64_t{value});
}
void setArg(caffe2::OperatorDef& op, const std::string& name, float value);
void setArg(caffe2::OperatorDef& op, const std::string& name, const std::string& value);
void setArg(caffe2::OperatorDef& op, const std::string& name, const std::vector<std::int64_t>& values);
void setArg(caffe2::OperatorDef& op, const std::string& name, const std::vector<float>& values);

// Operators that make a float blob of `shape`: every element `value`, or `values` in row-major
// order.
caffe2::OperatorDef& addConstantFill(caffe2::NetDef& net, const std::string& blob,
                                     const std::vector<std::int64_t>& shape, float value,
                                     Device device = Device::kCpu);
caffe2::OperatorDef& addGivenTensorFill(caffe2::NetDef& net, const std::string& blob,
                                        const std::vector<std::int64_t>& shape,
                                        const std::vector<float>& values, Device device = Device::kCpu);

}  // namespace support
