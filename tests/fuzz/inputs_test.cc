// The fuzzer's properties over the saved inputs: the seeds and every input the fuzzer once
// found failing, kept so that the fault stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    std::ifstream file(path, std::ios::binary);
    std::string const bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(fuzz::checkModelText(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()), "")
        << path.filename();
  }
}

}  // namespace
