#pragma once

#include <cstdint>
#include <string_view>

namespace default_network {

// SplitMix64 with normals built from sums of uniforms: only integer operations, IEEE additions
// and one correctly rounded constant, so the weights are the same bytes on every toolchain
// (std::normal_distribution and libm's log/cos are not).
class Prng {
 public:
  explicit Prng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
  }

  // Uniform in [0, 1) with 53 random bits.
  double uniform() { return static_cast<double>(next() >> 11U) * 0x1.0p-53; }

  double uniform(double low, double high) { return low + (high - low) * uniform(); }

  // Irwin-Hall sum of four uniforms scaled to unit variance: a normal truncated at 3.46 sigma.
  double normal() {
    const double sum = uniform() + uniform() + uniform() + uniform();
    constexpr double kSqrt3 = 1.7320508075688772;
    return (sum - 2.0) * kSqrt3;
  }

 private:
  std::uint64_t state_;
};

// FNV-1a, to give every tensor a stream of its own that does not depend on drawing order.
constexpr std::uint64_t hash_name(std::string_view name) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (const char c : name) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001B3ULL;
  }
  return h;
}

}  // namespace default_network
