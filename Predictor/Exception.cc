/*
 * Copies the error text, so what() stays valid while the exception lives.
 */
#include "Exception.h"

namespace nq {

Exception::Exception(const char* text) : std::exception(), message(text) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message.c_str(); }

}  // namespace nq
