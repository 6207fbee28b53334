#pragma once

#include <cstdint>
#include <vector>

#include "network.h"

namespace default_network {

// Batch normalisations folded into the linear layer next to them, computed in double and
// rounded once.
struct FusedLayer {
  std::vector<float> weight;
  std::vector<float> bias;
};

// conv followed by bn, each output channel o then multiplied by output_scale[o] (empty: 1).
FusedLayer fold_convolution(const Convolution& conv, const BatchNorm& bn,
                            const std::vector<double>& output_scale = {});

// before (on the map the layer sees flattened) -> fc -> after.
FusedLayer fold_linear(const BatchNorm& before, const Linear& fc, const BatchNorm& after);

}  // namespace default_network
