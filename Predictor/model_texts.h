#pragma once

#include "export.h"

namespace internal {

// Addresses of the embedded, NUL-terminated, read-only model texts; the same on every call.
ZARNIK_EXPORT const char* getInit();
ZARNIK_EXPORT const char* getPredict();

// Hands the pages of both texts back to the kernel. They are read-only and backed by the module
// file, so nothing is lost: a later read brings them in again from the file.
void releaseTextPages();

}  // namespace internal
