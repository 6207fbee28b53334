/*
 * Merges batch normalisations into the weights and biases of a neighbouring layer, so that one
 * layer computes what several did. A normalisation first becomes a per-channel scale and shift; a
 * convolution then absorbs the one after it, a linear layer those on both sides. Products are
 * formed in double and rounded to float when stored.
 */
#include "folding.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace default_network {
namespace {

// Inference batch normalisation as y = scale * x + shift.
struct Affine {
  std::vector<double> scale, shift;
};

Affine affine_of(const BatchNorm& bn) {
  Affine a;
  for (std::size_t c = 0; c < bn.weight.size(); ++c) {
    const double s = static_cast<double>(bn.weight[c]) /
                     std::sqrt(static_cast<double>(bn.running_var[c]) +
                               static_cast<double>(kBatchNormEpsilon));
    a.scale.push_back(s);
    a.shift.push_back(static_cast<double>(bn.bias[c]) - s * static_cast<double>(bn.running_mean[c]));
  }
  return a;
}

}  // namespace

FusedLayer fold_convolution(const Convolution& conv, const BatchNorm& bn,
                            const std::vector<double>& output_scale) {
  const std::size_t out = static_cast<std::size_t>(conv.out_channels);
  if (bn.weight.size() != out || (!output_scale.empty() && output_scale.size() != out)) {
    throw std::logic_error("fold: channel count mismatch at " + conv.name);
  }
  const Affine bn_affine = affine_of(bn);
  // Weights are stored output channel first, so each output owns one contiguous block of this
  // length.
  const std::size_t per_output = conv.weight.size() / out;
  FusedLayer fused;
  fused.weight.reserve(conv.weight.size());
  for (std::size_t o = 0; o < out; ++o) {
    const double extra = output_scale.empty() ? 1.0 : output_scale[o];
    // The extra factor applies to weights and bias alike, so it scales the whole normalised
    // output.
    const double scale = bn_affine.scale[o] * extra;
    for (std::size_t k = 0; k < per_output; ++k) {
      fused.weight.push_back(static_cast<float>(scale * static_cast<double>(conv.weight[o * per_output + k])));
    }
    fused.bias.push_back(static_cast<float>(bn_affine.shift[o] * extra));
  }
  return fused;
}

FusedLayer fold_linear(const BatchNorm& before, const Linear& fc, const BatchNorm& after) {
  const std::size_t in = static_cast<std::size_t>(fc.in_features);
  const std::size_t out = static_cast<std::size_t>(fc.out_features);
  if (in % before.weight.size() != 0 || after.weight.size() != out) {
    throw std::logic_error("fold: feature count mismatch at " + fc.name);
  }
  const std::size_t per_channel = in / before.weight.size();
  const Affine pre = affine_of(before);
  const Affine post = affine_of(after);
  FusedLayer fused;
  fused.weight.reserve(fc.weight.size());
  for (std::size_t o = 0; o < out; ++o) {
    double bias = static_cast<double>(fc.bias[o]);
    for (std::size_t k = 0; k < in; ++k) {
      const double w = static_cast<double>(fc.weight[o * in + k]);
      // The preceding shift, multiplied by the weight, no longer depends on the input and so moves
      // into the bias.
      bias += w * pre.shift[k / per_channel];
      fused.weight.push_back(static_cast<float>(post.scale[o] * w * pre.scale[k / per_channel]));
    }
    // With one weight 2, bias 4, pre scale 3 and shift 1, post scale 0.5 and shift 1, the fused
    // weight is 3 and the bias 0.5 * 6 + 1 = 4; input 1 gives 7 either way.
    fused.bias.push_back(static_cast<float>(post.scale[o] * bias + post.shift[o]));
  }
  return fused;
}

}  // namespace default_network
