// The Caffe2 runtime built by this project runs a small convolutional net end to end, and its
// result matches ATen (libtorch's own kernels) on the same weights.
#include <ATen/ATen.h>
#include <caffe2/core/operator.h>
#include <caffe2/core/workspace.h>
#include <caffe2/core/tensor.h>
#include <caffe2/proto/caffe2.pb.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "op_builder.h"

namespace {

using support::addOp;
using support::setArg;

// One input or weight blob: its Caffe2 name, its shape, and the centre and half-width of the range
// its values are drawn from.
struct Param {
  std::string name;
  std::vector<int64_t> dims;
  float scale;
  float offset;
};

// Deterministic values in [offset - scale, offset + scale).
std::vector<float> values_for(std::size_t index, std::size_t count, float scale, float offset) {
  std::vector<float> v(count);
  // The parameter's index goes into the starting state, so each parameter gets its own repeatable
  // sequence. Unsigned arithmetic wraps by definition, so the sequence needs no overflow check.
  std::uint32_t state = 2166136261u ^ static_cast<std::uint32_t>(index * 7919u);
  for (auto& x : v) {
    state = state * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly; dividing by 2^23 and subtracting 1
    // maps them to [-1, 1). For example, 12582912 gives 1.5 - 1 = 0.5, so x is offset + 0.5 *
    // scale.
    x = offset + scale * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
  }
  return v;
}

std::size_t element_count(const std::vector<int64_t>& dims) {
  // Starting from 1 makes an empty shape count as a single element; {4, 3, 3, 3} gives 108.
  std::size_t n = 1;
  for (auto d : dims) n *= static_cast<std::size_t>(d);
  return n;
}

at::Tensor as_aten(const std::vector<float>& v, const std::vector<int64_t>& dims) {
  // from_blob only borrows the vector's memory, so clone gives the tensor storage of its own. The
  // const_cast is there because from_blob takes a non-const pointer; nothing is written through
  // it.
  return at::from_blob(const_cast<float*>(v.data()), dims, at::kFloat).clone();
}

TEST(Caffe2Runtime, ConvBnPreluPoolFcMatchesAten) {
  const std::vector<Param> params = {
      {"1", {1, 3, 112, 112}, 1.0f, 0.0f},
      {"conv_w", {4, 3, 3, 3}, 0.3f, 0.0f},
      {"conv_b", {4}, 0.1f, 0.0f},
      {"bn_scale", {4}, 0.2f, 1.0f},
      {"bn_bias", {4}, 0.1f, 0.0f},
      {"bn_mean", {4}, 0.1f, 0.0f},
      {"bn_var", {4}, 0.2f, 0.5f},
      {"prelu_slope", {4}, 0.1f, 0.25f},
      {"fc_w", {16, 4 * 14 * 14}, 0.05f, 0.0f},
      {"fc_b", {16}, 0.1f, 0.0f},
  };

  caffe2::NetDef init;
  init.set_name("smoke_init");
  std::vector<std::vector<float>> values;
  for (std::size_t i = 0; i < params.size(); ++i) {
    values.push_back(values_for(i, element_count(params[i].dims), params[i].scale, params[i].offset));
    support::addGivenTensorFill(init, params[i].name, params[i].dims, values.back());
  }

  caffe2::NetDef predict;
  predict.set_name("smoke_predict");
  predict.set_type("simple");
  for (const auto& p : params) predict.add_external_input(p.name);
  predict.add_external_output("324");
  auto& conv = addOp(predict, "Conv", {"1", "conv_w", "conv_b"}, {"conv"});
  setArg(conv, "kernel", 3);
  setArg(conv, "pad", 1);
  setArg(conv, "stride", 2);
  auto& bn = addOp(predict, "SpatialBN", {"conv", "bn_scale", "bn_bias", "bn_mean", "bn_var"}, {"bn"});
  setArg(bn, "is_test", 1);
  addOp(predict, "PRelu", {"bn", "prelu_slope"}, {"act"});
  auto& pool = addOp(predict, "MaxPool", {"act"}, {"pool"});
  setArg(pool, "kernel", 4);
  setArg(pool, "stride", 4);
  addOp(predict, "FC", {"pool", "fc_w", "fc_b"}, {"324"});

  caffe2::Workspace ws;
  ASSERT_TRUE(ws.RunNetOnce(init));
  ASSERT_NE(ws.CreateNet(predict), nullptr);
  ASSERT_TRUE(ws.RunNet("smoke_predict"));

  const auto& out = ws.GetBlob("324")->Get<caffe2::TensorCPU>();
  ASSERT_EQ(out.sizes().vec(), (std::vector<int64_t>{1, 16}));

  auto t = [&](std::size_t i) { return as_aten(values[i], params[i].dims); };
  auto x = at::conv2d(t(0), t(1), t(2), {2, 2}, {1, 1});
  x = at::batch_norm(x, t(3), t(4), t(5), t(6), /*training=*/false, 0.1, 1e-5, false);
  x = at::prelu(x, t(7));
  x = at::max_pool2d(x, {4, 4}, {4, 4});
  x = at::linear(x.flatten(1), t(8), t(9));

  const float* got = out.data<float>();
  auto expected = x.contiguous();
  const float* want = expected.data_ptr<float>();
  float max_magnitude = 0.0f;
  for (int i = 0; i < 16; ++i) max_magnitude = std::max(max_magnitude, std::abs(want[i]));
  ASSERT_GT(max_magnitude, 0.01f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-4f * max_magnitude) << "output " << i;
}

TEST(Caffe2Runtime, RegistersCpuAndIdeepOperators) {
  const auto cpu_ops = caffe2::CPUOperatorRegistry()->Keys();
  EXPECT_GT(cpu_ops.size(), 500u);
  for (const char* type : {"Conv", "SpatialBN", "PRelu", "FC", "Copy"}) {
    EXPECT_TRUE(caffe2::CPUOperatorRegistry()->Has(type)) << type;
  }
  auto* registries = caffe2::gDeviceTypeRegistry();
  // This has to be fatal, because at() below throws when the device type has no registry.
  ASSERT_EQ(registries->count(caffe2::DeviceType::IDEEP), 1u);
  auto* ideep_ops = registries->at(caffe2::DeviceType::IDEEP);
  for (const char* type : {"Conv", "ConvFusion", "SpatialBN", "Relu", "Sum", "FC", "CopyCPUToIDEEP", "CopyIDEEPToCPU"}) {
    EXPECT_TRUE(ideep_ops->Has(type)) << type;
  }
}

}  // namespace
