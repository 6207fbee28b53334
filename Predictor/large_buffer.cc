#include "large_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older headers lack the name, older kernels refuse it
#endif

namespace internal::large_buffer {
namespace {

constexpr std::uintptr_t kPage = 4096;
// Smaller buffers come from the heap, whose pages are mostly in already.
constexpr std::size_t kWorthIt = std::size_t{1} << 20;
constexpr std::size_t kWindow = std::size_t{4} << 20;

}  // namespace

void prefault(void* data, std::size_t size) {
  if (size < kWorthIt) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Only whole pages inside the buffer: the pages it shares with neighbours are theirs.
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + size) & ~(kPage - 1);
  if (first >= last) return;
  static_cast<void>(madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE));
}

PrefaultAhead::PrefaultAhead(void* data, std::size_t capacity)
    : data_(static_cast<unsigned char*>(data)), capacity_(capacity) {
  // A small buffer is left to ordinary page faults as a whole.
  if (capacity_ < kWorthIt) done_ = capacity_;
}

void PrefaultAhead::reach(std::size_t end) {
  if (end <= done_) return;
  const std::size_t upTo = std::min(capacity_, std::max(end, done_ + kWindow));
  prefault(data_ + done_, upTo - done_);
  done_ = upTo;
}

}  // namespace internal::large_buffer
