#pragma once

#include <cstring>

namespace internal {

// True when the interpreter's version text starts with the version the module was compiled for
// and no further digit follows it: "3.11" accepts "3.11" and "3.11.2 (main, ...)" but refuses
// "3.110", "3.1" and "3.12.0".
inline bool versionMatches(const char* compiled, const char* running) {
  const std::size_t length = std::strlen(compiled);
  if (std::strncmp(running, compiled, length) != 0) return false;
  const char next = running[length];
  return next < '0' || next > '9';
}

}  // namespace internal
