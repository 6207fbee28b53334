#pragma once

#include <cstddef>

namespace internal::large_buffer {

// Brings in the pages of a fresh, not yet written buffer with one system call. Writing
// hundreds of MB into new memory otherwise takes a page fault per 4 KiB, which costs more than
// the writing itself. Contents stay as they are; where the kernel lacks the call, nothing happens
// and the pages come in on first write as usual.
void prefault(void* data, std::size_t size);

// Prefaults a buffer that is filled front to back a window at a time, just ahead of the
// writing, so that the unused tail of a buffer reserved larger than it ends up is never brought in.
class PrefaultAhead {
 public:
  PrefaultAhead(void* data, std::size_t capacity);
  // To be called before the first `end` bytes are written.
  void reach(std::size_t end);

 private:
  unsigned char* data_;
  std::size_t capacity_;
  std::size_t done_ = 0;
};

}  // namespace internal::large_buffer
