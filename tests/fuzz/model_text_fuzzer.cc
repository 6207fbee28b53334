// libFuzzer entry: every input goes through the model text checks; a failed property aborts,
// which libFuzzer reports as a crash and saves the input.
#include <google/protobuf/stubs/logging.h>

#include <cstdio>
#include <cstdlib>

#include "model_text_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Most inputs fail to parse, and protobuf would write a line for each.
  google::protobuf::SetLogHandler(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string const problem = fuzz::checkModelText(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "model text check failed: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
