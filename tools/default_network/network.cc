/*
 * Draws the weights of the whole network from one seed, while predicting the mean and variance of
 * the signal from layer to layer. The Drawer gives each layer a random stream keyed by its name,
 * so the random numbers do not depend on drawing order. The moments do: a batch normalisation
 * takes its running statistics from the predicted moments of its input, so layers must be drawn in
 * forward order with x advanced after each one. residual_block does this for one block, and
 * make_network chains the blocks between stem and embedding.
 */
#include "network.h"

#include <cmath>
#include <utility>

#include "activation_moments.h"
#include "prng.h"

namespace default_network {
namespace {

std::size_t to_index(std::int64_t value) { return static_cast<std::size_t>(value); }

struct GainRange {
  double low, high;
};
constexpr GainRange kUnitGain{0.8, 1.2};
// The residual branch's last normalisation is kept small so the stream grows slowly with depth.
constexpr GainRange kBranchGain{0.4, 0.8};

// Draws every tensor from a stream of its own, keyed by its name.
class Drawer {
 public:
  explicit Drawer(std::uint64_t seed) : seed_(seed) {}

  // He initialisation; the batch normalisation after it sets the scale anyway.
  Convolution convolution(std::string name, std::int64_t in, std::int64_t out,
                          std::int64_t kernel, std::int64_t stride) const {
    // The stream has to be made before name is moved into the layer below, because its hash needs
    // the full name.
    Prng rng = stream(name);
    const std::int64_t fan_in = in * kernel * kernel;
    // For the stem, fan_in is 3 * 3 * 3 = 27 and the deviation sqrt(2 / 27), about 0.272; its
    // weight then holds 64 * 27 = 1728 values.
    const double deviation = std::sqrt(2.0 / static_cast<double>(fan_in));
    // Padding by kernel / 2 gives 1 for a 3x3 kernel and 0 for a 1x1 one. Both then map 112 to 56
    // at stride 2, so the branch and its shortcut keep equal sizes and can be summed.
    Convolution conv{std::move(name), in, out, kernel, stride, kernel / 2, {}};
    conv.weight.resize(to_index(out * fan_in));
    for (float& w : conv.weight) w = static_cast<float>(deviation * rng.normal());
    return conv;
  }

  // Running statistics near the predicted moments of the input, as a trained network has them.
  BatchNorm batch_norm(std::string name, const Moments& in, GainRange gain) const {
    Prng rng = stream(name);
    BatchNorm bn{std::move(name), {}, {}, {}, {}};
    for (std::size_t c = 0; c < in.mean.size(); ++c) {
      // The floor keeps running_var above zero even for a channel predicted to be constant: the
      // smallest result is about 0.9e-6.
      const double var = in.var[c] > 1e-6 ? in.var[c] : 1e-6;
      // The four draws of a channel share one stream, so reordering them changes the values of the
      // whole layer.
      bn.weight.push_back(static_cast<float>(rng.uniform(gain.low, gain.high)));
      bn.bias.push_back(static_cast<float>(0.05 * rng.normal()));
      // The error added to the mean scales with the channel's own deviation, about 5% of it.
      bn.running_mean.push_back(static_cast<float>(in.mean[c] + 0.05 * std::sqrt(var) * rng.normal()));
      bn.running_var.push_back(static_cast<float>(var * rng.uniform(0.9, 1.1)));
    }
    return bn;
  }

  PRelu prelu(std::string name, std::int64_t channels) const {
    Prng rng = stream(name);
    PRelu p{std::move(name), std::vector<float>(to_index(channels))};
    // Slopes between 0.1 and 0.4 stay inside the (0, 1) range that PRelu promises.
    for (float& a : p.weight) a = static_cast<float>(rng.uniform(0.1, 0.4));
    return p;
  }

  Linear linear(std::string name, std::int64_t in, std::int64_t out) const {
    Prng rng = stream(name);
    // With variance 1 / in, an output's variance is near the mean square of the inputs. For the
    // 512 * 7 * 7 = 25088 inputs of fc the deviation is about 0.0063.
    const double deviation = std::sqrt(1.0 / static_cast<double>(in));
    Linear fc{std::move(name), in, out, std::vector<float>(to_index(in * out)),
              std::vector<float>(to_index(out))};
    for (float& w : fc.weight) w = static_cast<float>(deviation * rng.normal());
    for (float& b : fc.bias) b = static_cast<float>(0.01 * rng.normal());
    return fc;
  }

 private:
  // Each call starts the stream afresh, so two layers with the same name would get the same
  // numbers; layer names must be unique.
  Prng stream(const std::string& name) const { return Prng(seed_ ^ hash_name(name)); }

  std::uint64_t seed_;
};

// Draws one block and advances `x`, the moments of the residual stream.
ResidualBlock residual_block(const Drawer& draw, std::string name, std::int64_t in,
                             std::int64_t out, std::int64_t stride, Moments& x) {
  ResidualBlock block;
  block.name = name;
  block.bn1 = draw.batch_norm(name + ".bn1", x, kUnitGain);
  Moments branch = after_batch_norm(block.bn1, x);
  block.conv1 = draw.convolution(name + ".conv1", in, out, 3, 1);
  branch = after_convolution(block.conv1, branch);
  block.bn2 = draw.batch_norm(name + ".bn2", branch, kUnitGain);
  branch = after_batch_norm(block.bn2, branch);
  block.prelu = draw.prelu(name + ".prelu", out);
  branch = after_prelu(block.prelu, branch);
  block.conv2 = draw.convolution(name + ".conv2", out, out, 3, stride);
  branch = after_convolution(block.conv2, branch);
  block.bn3 = draw.batch_norm(name + ".bn3", branch, kBranchGain);
  branch = after_batch_norm(block.bn3, branch);

  // The shortcut starts from the block's input, so x must keep its old value until the sum at the
  // end.
  Moments shortcut = x;
  // A 1x1 convolution is needed when either size or channel count changes. The first block goes
  // from 64 to 64 channels but has stride 2, so it gets one; the second keeps both and uses the
  // identity.
  if (stride != 1 || in != out) {
    Convolution conv = draw.convolution(name + ".shortcut_conv", in, out, 1, stride);
    shortcut = after_convolution(conv, x);
    BatchNorm bn = draw.batch_norm(name + ".shortcut_bn", shortcut, kUnitGain);
    shortcut = after_batch_norm(bn, shortcut);
    block.shortcut = Shortcut{std::move(conv), std::move(bn)};
  }
  x = after_sum(branch, shortcut);
  return block;
}

// Counts the running mean and variance as well as weight and bias; the four have one value per
// channel.
std::size_t size_of(const BatchNorm& bn) { return 4 * bn.weight.size(); }

}  // namespace

Network make_network(std::uint64_t seed) {
  const Drawer draw(seed);
  Network net;
  Moments x = input_moments();
  net.stem_conv = draw.convolution("stem_conv", kInputChannels, kStemChannels, 3, 1);
  x = after_convolution(net.stem_conv, x);
  net.stem_bn = draw.batch_norm("stem_bn", x, kUnitGain);
  x = after_batch_norm(net.stem_bn, x);
  net.stem_prelu = draw.prelu("stem_prelu", kStemChannels);
  x = after_prelu(net.stem_prelu, x);

  std::int64_t channels = kStemChannels;
  for (const Stage& stage : kStages) {
    for (int b = 0; b < stage.blocks; ++b) {
      const std::int64_t stride = b == 0 ? 2 : 1;
      // The index is read before the block is appended, so names run from blocks.0 to blocks.15
      // across the stages' 3 + 4 + 6 + 3 blocks.
      const std::string name = "blocks." + std::to_string(net.blocks.size());
      net.blocks.push_back(residual_block(draw, name, channels, stage.channels, stride, x));
      channels = stage.channels;
    }
  }

  net.final_bn = draw.batch_norm("final_bn", x, kUnitGain);
  x = after_batch_norm(net.final_bn, x);
  net.final_size = x.size;
  // The layer sees the map flattened, hence channels times the square of the spatial size taken
  // from the moments.
  net.fc = draw.linear("fc", channels * x.size * x.size, kEmbeddingSize);
  x = after_linear(net.fc, x);
  net.embedding_bn = draw.batch_norm("embedding_bn", x, kUnitGain);
  return net;
}

std::size_t parameter_count(const Network& net) {
  std::size_t count = net.stem_conv.weight.size() + size_of(net.stem_bn) +
                      net.stem_prelu.weight.size() + size_of(net.final_bn) +
                      net.fc.weight.size() + net.fc.bias.size() + size_of(net.embedding_bn);
  for (const ResidualBlock& b : net.blocks) {
    count += size_of(b.bn1) + b.conv1.weight.size() + size_of(b.bn2) + b.prelu.weight.size() +
             b.conv2.weight.size() + size_of(b.bn3);
    if (b.shortcut) count += b.shortcut->conv.weight.size() + size_of(b.shortcut->bn);
  }
  return count;
}

}  // namespace default_network
