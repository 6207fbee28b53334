#pragma once

#include <exception>
#include <string>

namespace nq {

// The module's own error: every failure it detects itself is thrown as one of these, with a
// fixed English text, and reaches Python as Zarnik_CPU.nqException.
class Exception : public std::exception {
 public:
  explicit Exception(const char* text);
  ~Exception() override;
  const char* what() const noexcept override;

 private:
  std::string message;
};

}  // namespace nq
