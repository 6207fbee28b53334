/*
 * Writes the parts to a temporary file and renames it over the target, while a guard object
 * deletes the temporary if anything throws before the rename has succeeded.
 */
#include "atomic_file.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace default_network {
namespace {

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) {
      // The error_code overload reports failure without throwing, which matters when this
      // destructor runs during unwinding.
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  const std::filesystem::path& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

}  // namespace

void write_file_atomically(const std::filesystem::path& path,
                           const std::vector<std::string_view>& parts) {
  TemporaryFile temporary(path.string() + ".tmp-" + std::to_string(::getpid()));
  {
    std::ofstream out(temporary.path(), std::ios::binary | std::ios::trunc);
    for (const std::string_view part : parts) {
      out.write(part.data(), static_cast<std::streamsize>(part.size()));
    }
    // Closing flushes the buffer, so a late write error shows in the stream state before the
    // rename.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temporary.path().string());
  }
  std::filesystem::rename(temporary.path(), path);
  temporary.release();
}

}  // namespace default_network
