#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace default_network {

// Writes `parts` one after another to `path` through a temporary file in the same folder and a
// rename, so a reader (or an interrupted build) never sees a partial file. Throws on failure.
void write_file_atomically(const std::filesystem::path& path,
                           const std::vector<std::string_view>& parts);

}  // namespace default_network
