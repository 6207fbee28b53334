#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace internal {

// What an embedded pair of nets and the module agree on: the predict net reads one image from
// blob "1" and leaves its result in blob "324".
inline constexpr char kInputBlob[] = "1";
inline constexpr char kOutputBlob[] = "324";
inline constexpr std::array<std::int64_t, 4> kInputDims{1, 3, 112, 112};
inline constexpr std::array<std::int64_t, 2> kOutputDims{1, 512};
inline constexpr auto kInputCount =
    static_cast<std::size_t>(kInputDims[0] * kInputDims[1] * kInputDims[2] * kInputDims[3]);

// The same shapes as the inference library takes them; built when the module file is loaded,
// the input's first.
extern const std::vector<std::int64_t> inputShape;
extern const std::vector<std::int64_t> outputShape;

}  // namespace internal
