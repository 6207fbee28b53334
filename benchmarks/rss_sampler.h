#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace bench {

// Resident memory of this process, split by what backs it.
struct Resident {
  std::int64_t total = 0;  // bytes
  std::int64_t anonymous = 0;  // total minus file-backed and shared pages
};

Resident residentNow();

// Polls the process's resident memory on a thread of its own while it lives, keeping the
// highest figures seen. VmHWM gives the exact peak of the total; this one also tells how much of
// it was anonymous memory rather than mapped file pages (such as a module's read-only data).
class RssSampler {
 public:
  RssSampler();
  ~RssSampler();
  RssSampler(const RssSampler&) = delete;
  RssSampler& operator=(const RssSampler&) = delete;

  // Stops the polling and returns the peaks.
  Resident stop();

 private:
  std::atomic<bool> running_{true};
  std::atomic<std::int64_t> peakTotal_{0};
  std::atomic<std::int64_t> peakAnonymous_{0};
  std::thread thread_;
};

}  // namespace bench
