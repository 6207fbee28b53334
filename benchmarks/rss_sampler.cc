/*
 * Turns the page counts in Linux's /proc/self/statm into bytes, and has a background thread keep
 * the highest values until stop() joins it.
 */
#include "rss_sampler.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace bench {

Resident residentNow() {
  long size = 0, resident = 0, shared = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    // The counts are in pages; a failed read leaves zeros. With 4,096-byte pages, 1,000 resident
    // and 400 shared give 2,457,600 anonymous bytes.
    if (std::fscanf(statm, "%ld %ld %ld", &size, &resident, &shared) != 3) resident = shared = 0;
    std::fclose(statm);
  }
  const std::int64_t page = sysconf(_SC_PAGESIZE);
  return {resident * page, (resident - shared) * page};
}

// thread_ is declared last, so the flag and the peaks are initialised before the lambda uses them.
RssSampler::RssSampler()
    : thread_([this] {
        while (running_.load(std::memory_order_relaxed)) {
          const Resident now = residentNow();
          // Only this thread writes the peaks, so a separate compare and store loses no update.
          if (now.total > peakTotal_) peakTotal_ = now.total;
          if (now.anonymous > peakAnonymous_) peakAnonymous_ = now.anonymous;
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
      }) {}

RssSampler::~RssSampler() { stop(); }

Resident RssSampler::stop() {
  running_ = false;
  // Joining first lets a sample in progress reach the peaks; the joinable() check lets the
  // destructor call stop() again.
  if (thread_.joinable()) thread_.join();
  return {peakTotal_, peakAnonymous_};
}

}  // namespace bench
