/*
 * Predicts per-channel mean and variance as activations pass through the layers, starting from the
 * input moments. The after_ functions take the moments of the preceding activation and return new
 * ones with no shared state, so the caller must chain them in network order. Inputs to a weighted
 * sum are treated as uncorrelated, and arithmetic runs in double although the weights are float.
 * Batch normalisation and PReLU index the incoming moments by the layer's own channel count, so
 * the two must match.
 */
#include "activation_moments.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace default_network {
namespace {

std::size_t to_index(std::int64_t value) { return static_cast<std::size_t>(value); }

// Fraction of kernel taps over all output positions that land inside the image rather than on
// zero padding; it shrinks both moments of a padded convolution on small maps.
double inside_fraction(const Convolution& conv, std::int64_t in_size, std::int64_t out_size) {
  // Counts along one axis. With kernel 3, stride 1, padding 1 and size 4, the two edge positions
  // have 2 taps inside and the two middle ones 3, giving 10 / 12.
  std::int64_t inside = 0;
  for (std::int64_t o = 0; o < out_size; ++o) {
    for (std::int64_t t = 0; t < conv.kernel; ++t) {
      const std::int64_t at = o * conv.stride - conv.pad + t;
      inside += (at >= 0 && at < in_size) ? 1 : 0;
    }
  }
  const double one_axis = static_cast<double>(inside) / static_cast<double>(out_size * conv.kernel);
  // Kernel and map are square, so the fraction over both axes is the product of two equal ones.
  return one_axis * one_axis;
}

}  // namespace

std::int64_t convolution_output_size(const Convolution& conv, std::int64_t in_size) {
  // The division drops a last incomplete stride: kernel 3, stride 2 and padding 1 give 4 for both
  // size 7 and size 8.
  return (in_size + 2 * conv.pad - conv.kernel) / conv.stride + 1;
}

Moments input_moments() {
  // A uniform value on [-1, 1] has mean 0 and variance 2 * 2 / 12 = 1/3.
  return Moments{std::vector<double>(to_index(kInputChannels), 0.0),
                 std::vector<double>(to_index(kInputChannels), 1.0 / 3.0), kImageSize};
}

// Weights drawn independently of the inputs: the variance is the weighted sum of the input
// variances, correlations between inputs average out.
Moments after_convolution(const Convolution& conv, const Moments& in) {
  if (in.channels() != conv.in_channels) {
    throw std::logic_error("moments: channel count mismatch at " + conv.name);
  }
  Moments out;
  out.size = convolution_output_size(conv, in.size);
  const double inside = inside_fraction(conv, in.size, out.size);
  const std::size_t taps = to_index(conv.kernel * conv.kernel);
  // Advances through all weights without a reset, so the loops must keep the order output channel,
  // input channel, tap.
  const float* w = conv.weight.data();
  for (std::int64_t o = 0; o < conv.out_channels; ++o) {
    double mean = 0.0;
    double var = 0.0;
    for (std::size_t i = 0; i < to_index(conv.in_channels); ++i) {
      for (std::size_t t = 0; t < taps; ++t, ++w) {
        const double wi = static_cast<double>(*w);
        mean += wi * in.mean[i];
        var += wi * wi * in.var[i];
      }
    }
    out.mean.push_back(inside * mean);
    out.var.push_back(inside * var);
  }
  return out;
}

Moments after_batch_norm(const BatchNorm& bn, const Moments& in) {
  Moments out{{}, {}, in.size};
  for (std::size_t c = 0; c < bn.weight.size(); ++c) {
    const double scale = static_cast<double>(bn.weight[c]) /
                         std::sqrt(static_cast<double>(bn.running_var[c]) +
                                   static_cast<double>(kBatchNormEpsilon));
    out.mean.push_back(static_cast<double>(bn.bias[c]) +
                       scale * (in.mean[c] - static_cast<double>(bn.running_mean[c])));
    // The shift moves only the mean; the variance takes the squared scale.
    out.var.push_back(scale * scale * in.var[c]);
  }
  return out;
}

// For a normal input to first order in mean/sigma: E[relu] = sigma*phi(0) + mean/2 and
// E[relu^2] = (mean^2 + sigma^2)/2 + mean*sigma*phi(0); prelu = a*x + (1 - a)*relu(x).
Moments after_prelu(const PRelu& prelu, const Moments& in) {
  constexpr double kPhi0 = 0.3989422804014327;  // 1/sqrt(2*pi)
  Moments out{{}, {}, in.size};
  for (std::size_t c = 0; c < prelu.weight.size(); ++c) {
    const double a = static_cast<double>(prelu.weight[c]);
    const double mu = in.mean[c];
    const double sigma = std::sqrt(in.var[c]);
    const double relu_mean = sigma * kPhi0 + mu / 2.0;
    const double relu_square = (mu * mu + in.var[c]) / 2.0 + mu * sigma * kPhi0;
    const double mean = a * mu + (1.0 - a) * relu_mean;
    // The square of prelu is x^2 above zero and a^2 * x^2 below, hence the factor 1 - a^2. For
    // mean 0, variance 1 and a = 0.25, mean is about 0.299, square 0.531 and the variance about
    // 0.442.
    const double square = a * a * (mu * mu + in.var[c]) + (1.0 - a * a) * relu_square;
    out.mean.push_back(mean);
    out.var.push_back(square - mean * mean);
  }
  return out;
}

Moments after_sum(const Moments& a, const Moments& b) {
  if (a.channels() != b.channels() || a.size != b.size) {
    throw std::logic_error("moments: summands differ in shape");
  }
  Moments out{{}, {}, a.size};
  for (std::size_t c = 0; c < a.mean.size(); ++c) {
    out.mean.push_back(a.mean[c] + b.mean[c]);
    // Adding variances leaves out any covariance between the summands.
    out.var.push_back(a.var[c] + b.var[c]);
  }
  return out;
}

Moments after_linear(const Linear& fc, const Moments& in) {
  const std::size_t per_channel = to_index(in.size * in.size);
  if (to_index(fc.in_features) != per_channel * in.mean.size()) {
    throw std::logic_error("moments: feature count mismatch at " + fc.name);
  }
  Moments out{{}, {}, 1};
  const float* w = fc.weight.data();
  for (std::size_t o = 0; o < to_index(fc.out_features); ++o) {
    double mean = static_cast<double>(fc.bias[o]);
    double var = 0.0;
    for (std::size_t k = 0; k < to_index(fc.in_features); ++k, ++w) {
      const double wk = static_cast<double>(*w);
      // Features are flattened channel by channel: at size 7, features 0 to 48 belong to channel 0
      // and feature 49 starts channel 1.
      mean += wk * in.mean[k / per_channel];
      var += wk * wk * in.var[k / per_channel];
    }
    out.mean.push_back(mean);
    out.var.push_back(var);
  }
  return out;
}

}  // namespace default_network
