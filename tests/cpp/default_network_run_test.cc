// On Caffe2's runtime, the fast form (folded, fused, on oneDNN) computes what the plain form
// computes, and the network's output is finite and depends on its input.
#include <caffe2/core/tensor.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "fast_form.h"
#include "net_contract.h"
#include "net_runner.h"
#include "network.h"
#include "plain_form.h"
#include "prng.h"

namespace {

namespace dn = default_network;

std::vector<float> image(std::uint64_t seed) {
  dn::Prng rng(seed);
  std::vector<float> values(internal::kInputCount);
  for (float& v : values) v = static_cast<float>(rng.uniform(-1.0, 1.0));
  return values;
}

support::NetRunner load(dn::NetPair nets) {
  return {std::move(nets.init), std::move(nets.predict)};
}

std::vector<float> run(support::NetRunner& nets, const std::vector<float>& values) {
  const caffe2::Tensor& out = nets.run(values.data());
  EXPECT_EQ(out.sizes().vec(), (std::vector<std::int64_t>{1, 512}));
  return {out.data<float>(), out.data<float>() + out.numel()};
}

double max_abs(const std::vector<float>& v) {
  double m = 0.0;
  for (const float x : v) m = std::max(m, std::abs(static_cast<double>(x)));
  return m;
}

double max_abs_difference(const std::vector<float>& a, const std::vector<float>& b) {
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    m = std::max(m, std::abs(static_cast<double>(a[i]) - static_cast<double>(b[i])));
  }
  return m;
}

TEST(DefaultNetworkRun, FastFormsComputeWhatThePlainFormComputes) {
  const dn::Network network = dn::make_network();
  const std::vector<float> a = image(1);
  const std::vector<float> b = image(2);
  std::vector<float> plain_a, plain_b;
  {
    support::NetRunner plain = load(dn::plain_nets(network));
    plain_a = run(plain, a);
    plain_b = run(plain, b);
  }
  EXPECT_TRUE(std::all_of(plain_a.begin(), plain_a.end(), [](float v) { return std::isfinite(v); }));
  // A real embedding: of order one and far from constant across inputs.
  EXPECT_GT(max_abs(plain_a), 0.5);
  EXPECT_LT(max_abs(plain_a), 20.0);
  EXPECT_GT(max_abs_difference(plain_a, plain_b), 0.5);

  for (const dn::PreluVariant variant : {dn::PreluVariant::kComposed, dn::PreluVariant::kFallback}) {
    support::NetRunner fast = load(dn::fast_nets(network, variant));
    // Run twice over: the in-place sums must not carry anything from one run into the next.
    for (int round = 0; round < 2; ++round) {
      EXPECT_LE(max_abs_difference(run(fast, a), plain_a), 1e-4 * max_abs(plain_a));
      EXPECT_LE(max_abs_difference(run(fast, b), plain_b), 1e-4 * max_abs(plain_b));
    }
  }
}

}  // namespace
