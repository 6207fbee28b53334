#pragma once

namespace internal {

// libgcc reports AVX2 only when the OS also saves the YMM registers.
inline bool cpuHasAvx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace internal
