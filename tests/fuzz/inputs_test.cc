// The fuzzer's properties over the saved inputs: the seeds and every input the fuzzer once
// found failing, kept so that the fault stays fixed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "model_text_checks.h"

namespace {

std::vector<std::filesystem::path> savedInputs() {
  std::vector<std::filesystem::path> paths;
  for (auto const& entry : std::filesystem::directory_iterator(ZARNIK_FUZZ_INPUTS)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  return paths;
}

TEST(ModelTextInputs, EverySavedInputKeepsEveryProperty) {
  auto const paths = savedInputs();
  ASSERT_FALSE(paths.empty()) << "no inputs in " << ZARNIK_FUZZ_INPUTS;
  for (auto const& path : paths) {
    std::string const bytes = support::readFile(path);
    EXPECT_EQ(fuzz::checkModelText(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()), "")
        << path.filename();
  }
}

}  // namespace
