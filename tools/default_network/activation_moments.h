#pragma once

#include <cstdint>
#include <vector>

#include "network.h"

namespace default_network {

// Predicted per-channel mean and variance of an activation (over positions and over inputs of
// i.i.d. uniform [-1, 1] values), carried through the network while its weights are drawn so
// that every batch normalisation gets running statistics near what it will really see.
struct Moments {
  std::vector<double> mean;
  std::vector<double> var;
  std::int64_t size = 0;  // spatial side; 1 for vectors
  std::int64_t channels() const { return static_cast<std::int64_t>(mean.size()); }
};

Moments input_moments();
Moments after_convolution(const Convolution& conv, const Moments& in);
Moments after_batch_norm(const BatchNorm& bn, const Moments& in);
Moments after_prelu(const PRelu& prelu, const Moments& in);
Moments after_sum(const Moments& a, const Moments& b);
// `in` is the (C, size, size) map that the layer sees flattened.
Moments after_linear(const Linear& fc, const Moments& in);

std::int64_t convolution_output_size(const Convolution& conv, std::int64_t in_size);

}  // namespace default_network
