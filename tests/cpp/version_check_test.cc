/*
 * Table-driven check that a running version string passes when its major and minor numbers equal
 * the compiled pair, whatever patch number, build text or plus sign follows.
 */
#include "version_check.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* compiled;
  const char* running;
  bool accepted;
};

TEST(VersionCheck, AcceptsOnlyTheCompiledMajorAndMinorVersion) {
  // A bare prefix comparison would take 3.110 for 3.11 and 3.69 for 3.6, so these rows require the
  // minor number to end there.
  const Case cases[] = {
      {"3.11", "3.11", true},
      {"3.11", "3.11.2 (main, Mar 13 2023, 12:18:29) [GCC 12.2.0]", true},
      {"3.11", "3.11+", true},
      {"3.11", "3.110", false},
      {"3.11", "3.1", false},
      {"3.11", "3.12.0", false},
      {"3.11", "2.7.18", false},
      {"3.11", "", false},
      {"3.6", "3.6", true},
      {"3.6", "3.6.15 (default)", true},
      {"3.6", "3.60.1", false},
      {"3.6", "3.69", false},
      {"3.6", "3.5.10", false},
      {"3.6", "3.7.0", false},
      {"3.6", "2.7.18", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(internal::versionMatches(c.compiled, c.running), c.accepted)
        << "compiled " << c.compiled << ", running \"" << c.running << "\"";
  }
}

}  // namespace
