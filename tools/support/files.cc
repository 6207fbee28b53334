#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace support {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// errno is taken before the text is built: building it allocates. Callers pass names that
// need no conversion for the same reason.
[[noreturn]] void throwErrno(const char* what, const std::string& name) {
  const int error = errno;
  throw std::system_error(error, std::generic_category(), std::string(what) + " " + name);
}

// One past a regular file's size, so that its end shows without growing the buffer; anything
// else (a pipe, a device) starts at one chunk.
std::size_t firstBufferBytes(int fd, std::size_t maxBytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return kChunkBytes;
  return std::min(static_cast<std::size_t>(info.st_size), maxBytes) + 1;
}

}  // namespace

std::string readFile(const std::filesystem::path& path, std::size_t maxBytes) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) throwErrno("cannot open", path.native());
  std::string bytes(firstBufferBytes(file.get(), maxBytes), '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(size + std::max(size, kChunkBytes));
    const ssize_t got = ::read(file.get(), bytes.data() + size, bytes.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throwErrno("cannot read", path.native());
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
    if (size > maxBytes) {
      throw std::length_error(path.string() + " is larger than " + std::to_string(maxBytes) + " bytes");
    }
  }
  bytes.resize(size);
  return bytes;
}

PendingFile::PendingFile(std::filesystem::path target)
    : target_(std::move(target)), temp_(target_.string() + ".XXXXXX"), fd_(::mkstemp(temp_.data())) {
  if (!fd_) throwErrno("cannot create a temporary file for", target_.native());
}

PendingFile::~PendingFile() {
  fd_.reset();
  if (!committed_) ::unlink(temp_.c_str());
}

void PendingFile::write(const std::vector<std::string_view>& parts) {
  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd_.get(), 0666 & ~mask) != 0) throwErrno("cannot set the mode of", temp_);
  for (const std::string_view part : parts) {
    std::size_t done = 0;
    while (done < part.size()) {
      const ssize_t put = ::write(fd_.get(), part.data() + done, part.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) throwErrno("cannot write", temp_);
      done += static_cast<std::size_t>(put);
    }
  }
  if (fd_.reset() != 0) throwErrno("cannot write", temp_);
}

void PendingFile::commit() {
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    throw std::system_error(error, std::generic_category(), "cannot rename " + temp_ + " to " + target_.native());
  }
  committed_ = true;
}

void writeFileAtomically(const std::filesystem::path& path, const std::vector<std::string_view>& parts) {
  PendingFile file(path);
  file.write(parts);
  file.commit();
}

}  // namespace support
