#pragma once

#include "export.h"

namespace internal {

// Addresses of the embedded, NUL-terminated, read-only model texts; the same on every call.
ZARNIK_EXPORT const char* getInit();
ZARNIK_EXPORT const char* getPredict();

}  // namespace internal
