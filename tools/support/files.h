#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "file_descriptor.h"

namespace support {

// What goes wrong in the system is thrown as std::system_error with errno, its text naming the
// path ("cannot open <path>: No such file or directory").

// The whole file. A file larger than `maxBytes` throws std::length_error as soon as reading
// passes that size, naming the path and the limit.
std::string readFile(const std::filesystem::path& path,
                     std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// A file written beside its target under a temporary name and renamed over it by commit(), so
// that a reader (or an interrupted build) never sees a partial file; removed again if never
// committed. Several of them, all written before any is committed, replace a set of files
// together: a failure while writing leaves every target as it was.
class PendingFile {
 public:
  explicit PendingFile(std::filesystem::path target);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // Writes `parts` one after another and closes the file; once only.
  void write(const std::vector<std::string_view>& parts);
  void commit();

 private:
  std::filesystem::path target_;
  std::string temp_;
  FileDescriptor fd_;
  bool committed_ = false;
};

// Writes `parts` one after another to `path` through a PendingFile.
void writeFileAtomically(const std::filesystem::path& path, const std::vector<std::string_view>& parts);

}  // namespace support
