#pragma once

#include "netdef_builder.h"
#include "network.h"

namespace default_network {

// How the fast form computes PReLU, which oneDNN lacks.
enum class PreluVariant {
  // The conv before it pre-scaled by (1 - a); then Relu(u) + SpatialBN(u; a / (1 - a)).
  kComposed,
  // Caffe2's CPU PRelu through the IDEEP fallback wrapper.
  kFallback,
};

// The network on Caffe2's oneDNN (IDEEP) operators, with every batch normalisation that follows
// a convolution folded into it and the residual sum fused into the second convolution.
NetPair fast_nets(const Network& network, PreluVariant prelu = PreluVariant::kComposed);

}  // namespace default_network
