#include "model_texts.h"

#include <sys/mman.h>

#include <cstddef>

// Defined in model_texts.S, which pulls the packed texts in with .incbin, each on pages of its
// own up to its `pages_end`.
extern "C" {
__attribute__((visibility("hidden"))) extern const char zarnik_init_net_text[];
__attribute__((visibility("hidden"))) extern const char zarnik_init_net_pages_end[];
__attribute__((visibility("hidden"))) extern const char zarnik_predict_net_text[];
__attribute__((visibility("hidden"))) extern const char zarnik_predict_net_pages_end[];
}

namespace internal {
namespace {

void release(const char* begin, const char* end) {
  // MADV_DONTNEED on a private, never written file mapping only drops this process's page table
  // entries; the contents stay the file's.
  static_cast<void>(madvise(const_cast<char*>(begin), static_cast<std::size_t>(end - begin), MADV_DONTNEED));
}

}  // namespace

const char* getInit() { return zarnik_init_net_text; }

const char* getPredict() { return zarnik_predict_net_text; }

void releaseTextPages() {
  release(zarnik_init_net_text, zarnik_init_net_pages_end);
  release(zarnik_predict_net_text, zarnik_predict_net_pages_end);
}

}  // namespace internal
