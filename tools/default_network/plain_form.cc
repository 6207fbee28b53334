/*
 * Writes the network out layer by layer as CPU operators, with nothing folded. Each helper adds
 * its layer's tensors to the parameter list and its operator to the net, then returns the name of
 * the output blob, which the next helper takes as input. The finished form is either given to
 * assemble to make the two nets or used for its parameters alone.
 */
#include "plain_form.h"

#include <utility>

#include "net_contract.h"

namespace default_network {
namespace {

// Good for one build: the form collects in form_, and build moves it out at the end.
class PlainBuilder {
 public:
  PlainForm build(const Network& net) {
    std::string x = convolution(net.stem_conv, internal::kInputBlob);
    x = batch_norm(net.stem_bn, x, net.stem_bn.name);
    x = prelu(net.stem_prelu, x);
    for (const ResidualBlock& block : net.blocks) x = residual_block(block, x);
    x = batch_norm(net.final_bn, x, net.final_bn.name);
    // The layer's weight is a matrix, so the (C, 7, 7) map becomes one row per image, C * 49
    // values long: 512 * 49 = 25088 with the last stage's 512 channels.
    addOp(form_.ops, "Flatten", {x}, {"flatten"}, Device::kCpu);
    x = linear(net.fc, "flatten");
    // The last normalisation writes straight to the output blob that the predict net declares, so
    // the returned name is not needed.
    batch_norm(net.embedding_bn, x, internal::kOutputBlob);
    return std::move(form_);
  }

 private:
  // Conv gets two inputs and no bias; the shift comes from the bias of the normalisation that
  // follows.
  std::string convolution(const Convolution& conv, const std::string& x) {
    const std::string weight = conv.name + ".weight";
    form_.parameters.push_back(
        {weight, {conv.out_channels, conv.in_channels, conv.kernel, conv.kernel}, conv.weight});
    set_convolution_args(addOp(form_.ops, "Conv", {x, weight}, {conv.name}, Device::kCpu), conv);
    return conv.name;
  }

  // The output name is separate from the layer's name because the final normalisation must write
  // the contract's output blob, while its parameters keep their own prefix.
  std::string batch_norm(const BatchNorm& bn, const std::string& x, const std::string& out) {
    add_batch_norm_op(form_.ops, append_batch_norm(form_.parameters, bn, x), out, Device::kCpu);
    return out;
  }

  std::string prelu(const PRelu& prelu, const std::string& x) {
    const std::string slope = prelu.name + ".weight";
    form_.parameters.push_back(
        {slope, {static_cast<std::int64_t>(prelu.weight.size())}, prelu.weight});
    addOp(form_.ops, "PRelu", {x, slope}, {prelu.name}, Device::kCpu);
    return prelu.name;
  }

  std::string residual_block(const ResidualBlock& block, const std::string& x) {
    std::string y = batch_norm(block.bn1, x, block.bn1.name);
    y = convolution(block.conv1, y);
    y = batch_norm(block.bn2, y, block.bn2.name);
    y = prelu(block.prelu, y);
    y = convolution(block.conv2, y);
    y = batch_norm(block.bn3, y, block.bn3.name);
    // The shortcut starts from the block's input x, not from bn1's output. No operator here writes
    // to x, so it still holds the input when Sum reads it.
    std::string shortcut = x;
    if (block.shortcut) {
      shortcut = convolution(block.shortcut->conv, x);
      shortcut = batch_norm(block.shortcut->bn, shortcut, block.shortcut->bn.name);
    }
    const std::string out = block.name + ".out";
    addOp(form_.ops, "Sum", {y, shortcut}, {out}, Device::kCpu);
    return out;
  }

  std::string linear(const Linear& fc, const std::string& x) {
    const std::string weight = fc.name + ".weight";
    const std::string bias = fc.name + ".bias";
    form_.parameters.push_back({weight, {fc.out_features, fc.in_features}, fc.weight});
    form_.parameters.push_back({bias, {fc.out_features}, fc.bias});
    addOp(form_.ops, "FC", {x, weight, bias}, {fc.name}, Device::kCpu);
    return fc.name;
  }

  PlainForm form_;
};

}  // namespace

PlainForm build_plain_form(const Network& network) { return PlainBuilder().build(network); }

NetPair plain_nets(const Network& network) {
  PlainForm form = build_plain_form(network);
  // assemble copies the parameters into the init net but takes the operators by value, so those
  // are moved.
  return assemble("default_network_plain", form.parameters, Device::kCpu, std::move(form.ops));
}

}  // namespace default_network
