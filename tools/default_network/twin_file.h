#pragma once

#include <filesystem>

#include "netdef_builder.h"

namespace default_network {

// The twin file that torch_twin.py loads:
//   8 bytes   "ZTWIN001"
//   8 bytes   little-endian length H of the index
//   H bytes   JSON index {"tensors": [{"name", "shape", "offset"}, ...]}
//   padding   to a multiple of 64 bytes
//   data      little-endian float32 tensors, row-major; offsets count bytes from its start
void write_twin_file(const std::filesystem::path& path, const TensorList& tensors);

}  // namespace default_network
