#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The default network: an IR-style residual network for 112x112 face crops with a 512-value
// embedding. Layer names are the parameter names of the PyTorch twin (torch_twin.py).
namespace default_network {

inline constexpr std::int64_t kInputChannels = 3;
inline constexpr std::int64_t kImageSize = 112;
inline constexpr std::int64_t kStemChannels = 64;
inline constexpr std::int64_t kEmbeddingSize = 512;
inline constexpr float kBatchNormEpsilon = 1e-5F;
inline constexpr std::uint64_t kDefaultSeed = 20240611;

struct Stage {
  int blocks;
  std::int64_t channels;
};
// Every stage's first block halves the resolution: 112 -> 7.
inline constexpr std::array<Stage, 4> kStages{{{3, 64}, {4, 128}, {6, 256}, {3, 512}}};

struct BatchNorm {
  std::string name;
  std::vector<float> weight, bias, running_mean, running_var;
  std::int64_t channels() const { return static_cast<std::int64_t>(weight.size()); }
};

// No bias: every convolution is followed by a batch normalisation.
struct Convolution {
  std::string name;
  std::int64_t in_channels, out_channels, kernel, stride, pad;
  std::vector<float> weight;  // OIHW
};

struct PRelu {
  std::string name;
  std::vector<float> weight;  // one slope per channel, in (0, 1)
};

struct Shortcut {
  Convolution conv;
  BatchNorm bn;
};

// bn1 -> conv1 -> bn2 -> prelu -> conv2 (carries the stride) -> bn3, plus the shortcut.
struct ResidualBlock {
  std::string name;
  BatchNorm bn1;
  Convolution conv1;
  BatchNorm bn2;
  PRelu prelu;
  Convolution conv2;
  BatchNorm bn3;
  std::optional<Shortcut> shortcut;  // absent: identity
};

struct Linear {
  std::string name;
  std::int64_t in_features, out_features;
  std::vector<float> weight;  // (out, in)
  std::vector<float> bias;
};

struct Network {
  Convolution stem_conv;
  BatchNorm stem_bn;
  PRelu stem_prelu;
  std::vector<ResidualBlock> blocks;
  BatchNorm final_bn;  // on the (C, 7, 7) map, before flattening
  std::int64_t final_size = 0;
  Linear fc;
  BatchNorm embedding_bn;
};

// Deterministic: the same seed gives the same bits.
Network make_network(std::uint64_t seed = kDefaultSeed);

std::size_t parameter_count(const Network& network);

}  // namespace default_network
