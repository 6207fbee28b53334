#include "fast_form.h"

#include <stdexcept>
#include <utility>

#include "folding.h"
#include "net_contract.h"

namespace default_network {
namespace {

constexpr std::int64_t kFusionConvSum = 2;  // caffe2/ideep: FUSION_CONV_SUM

std::vector<std::int64_t> channel_shape(std::size_t channels) {
  return {static_cast<std::int64_t>(channels)};
}

class FastBuilder {
 public:
  explicit FastBuilder(PreluVariant prelu) : prelu_(prelu) {}

  NetPair build(const Network& net) {
    addOp(ops_, "CopyCPUToIDEEP", {internal::kInputBlob}, {"data"}, Device::kIdeep);
    std::string x = conv_prelu(net.stem_conv, net.stem_bn, net.stem_prelu, "data");
    for (const ResidualBlock& block : net.blocks) x = residual_block(block, x);
    // The FC, with both normalisations folded into it, runs as a convolution whose kernel
    // covers the whole final map: the same sums, but the IDEEP Conv keeps its weights in
    // oneDNN's layout after the first run, where the IDEEP FC reorders all of them (51 MB) on
    // every run.
    const FusedLayer fc = fold_linear(net.final_bn, net.fc, net.embedding_bn);
    const std::int64_t side = net.final_size;
    const std::string weight = add_parameter(
        net.fc.name + ".fused_weight",
        {net.fc.out_features, net.fc.in_features / (side * side), side, side}, fc.weight);
    const std::string bias =
        add_parameter(net.fc.name + ".fused_bias", channel_shape(fc.bias.size()), fc.bias);
    caffe2::OperatorDef& full =
        addOp(ops_, "Conv", {x, weight, bias}, {"embedding_map"}, Device::kIdeep);
    setArg(full, "kernel", side);
    caffe2::OperatorDef& squeeze =
        addOp(ops_, "Squeeze", {"embedding_map"}, {"embedding"}, Device::kIdeep);
    setArg(squeeze, "dims", std::vector<std::int64_t>{2, 3});  // (1, 512, 1, 1) -> (1, 512)
    addOp(ops_, "CopyIDEEPToCPU", {"embedding"}, {internal::kOutputBlob}, Device::kIdeep);
    return assemble("default_network", parameters_, Device::kIdeep, std::move(ops_));
  }

 private:
  std::string add_parameter(std::string name, std::vector<std::int64_t> shape,
                            std::vector<float> values) {
    parameters_.push_back({name, std::move(shape), std::move(values)});
    return name;
  }

  // Conv with its following BN folded in; extra inputs (ConvFusion's summand) go after the bias.
  caffe2::OperatorDef& fused_convolution(const std::string& type, const Convolution& conv,
                                         const FusedLayer& fused, const std::string& x,
                                         const std::vector<std::string>& extra_inputs,
                                         const std::string& out) {
    const std::string weight =
        add_parameter(conv.name + ".fused_weight",
                      {conv.out_channels, conv.in_channels, conv.kernel, conv.kernel}, fused.weight);
    const std::string bias =
        add_parameter(conv.name + ".fused_bias", channel_shape(fused.bias.size()), fused.bias);
    std::vector<std::string> inputs{x, weight, bias};
    inputs.insert(inputs.end(), extra_inputs.begin(), extra_inputs.end());
    caffe2::OperatorDef& op = addOp(ops_, type, inputs, {out}, Device::kIdeep);
    set_convolution_args(op, conv);
    return op;
  }

  // conv -> bn -> prelu.
  std::string conv_prelu(const Convolution& conv, const BatchNorm& bn, const PRelu& prelu,
                         const std::string& x) {
    if (prelu_ == PreluVariant::kFallback) {
      fused_convolution("Conv", conv, fold_convolution(conv, bn), x, {}, conv.name);
      const std::string slope =
          add_parameter(prelu.name + ".weight", channel_shape(prelu.weight.size()), prelu.weight);
      addOp(ops_, "PRelu", {conv.name, slope}, {prelu.name}, Device::kIdeep);
      return prelu.name;
    }
    // u = (1 - a) * y; prelu(y) = relu(u) + u * a / (1 - a), which needs every a < 1.
    std::vector<double> keep;
    std::vector<float> negative_scale;
    for (const float a : prelu.weight) {
      if (!(a < 1.0F)) throw std::logic_error("composed PReLU needs slopes below 1: " + prelu.name);
      const double slope = static_cast<double>(a);
      keep.push_back(1.0 - slope);
      negative_scale.push_back(static_cast<float>(slope / (1.0 - slope)));
    }
    const std::string u = conv.name;
    fused_convolution("Conv", conv, fold_convolution(conv, bn, keep), x, {}, u);
    const std::string positive = prelu.name + ".positive";
    const std::string negative = prelu.name + ".negative";
    addOp(ops_, "Relu", {u}, {positive}, Device::kIdeep);
    const std::size_t channels = prelu.weight.size();
    // mean 0 and var 1 - eps make SpatialBN a plain per-channel scale.
    add_batch_norm_op(
        ops_,
        {u, add_parameter(prelu.name + ".scale", channel_shape(channels), negative_scale),
         add_parameter(prelu.name + ".zero", channel_shape(channels),
                       std::vector<float>(channels, 0.0F)),
         prelu.name + ".zero",
         add_parameter(prelu.name + ".unit_var", channel_shape(channels),
                       std::vector<float>(channels, 1.0F - kBatchNormEpsilon))},
        negative, Device::kIdeep);
    addOp(ops_, "Sum", {positive, negative}, {prelu.name}, Device::kIdeep);
    return prelu.name;
  }

  // The BN before the padded conv1 cannot be folded (the padding would see its shift), so it
  // stays; ConvFusion adds conv2's result in place onto the shortcut.
  std::string residual_block(const ResidualBlock& block, const std::string& x) {
    add_batch_norm_op(ops_, append_batch_norm(parameters_, block.bn1, x), block.bn1.name,
                      Device::kIdeep);

    const std::string branch = conv_prelu(block.conv1, block.bn2, block.prelu, block.bn1.name);

    // In place: identity blocks keep writing the stream's blob.
    std::string stream = x;
    if (block.shortcut) {
      stream = block.name + ".out";
      fused_convolution("Conv", block.shortcut->conv,
                        fold_convolution(block.shortcut->conv, block.shortcut->bn), x, {}, stream);
    }
    caffe2::OperatorDef& sum = fused_convolution(
        "ConvFusion", block.conv2, fold_convolution(block.conv2, block.bn3), branch, {stream}, stream);
    setArg(sum, "fusion_type", kFusionConvSum);
    return stream;
  }

  PreluVariant prelu_;
  caffe2::NetDef ops_;
  TensorList parameters_;
};

}  // namespace

NetPair fast_nets(const Network& network, PreluVariant prelu) {
  return FastBuilder(prelu).build(network);
}

}  // namespace default_network
