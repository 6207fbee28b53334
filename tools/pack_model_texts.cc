// pack_model_texts <init_net.pb> <predict_net.pb> <out_init.txt> <out_predict.txt>
//
// Turns two serialised caffe2::NetDef files into the model texts that the module embeds:
// enciphered with the XOR chain, then base64 on one line, no trailing newline. Either both
// outputs are written whole or neither is touched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Encryption.h"
#include "caffe2/proto/caffe2.pb.h"

namespace {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The module's loader parses at most 1 GiB; that also keeps the text well inside the decoder's
// 2,147,483,647 characters and the encoder's 32-bit byte count.
constexpr std::size_t kMaxNetBytes = std::size_t{1} << 30;

[[noreturn]] void failWithErrno(std::string const& what, std::string const& path) {
  throw Failure(what + " " + path + ": " + std::strerror(errno));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor const&) = delete;
  FileDescriptor& operator=(FileDescriptor const&) = delete;
  ~FileDescriptor() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closing can report a late write error, so writers close explicitly and check.
  int reset() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

 private:
  int fd_;
};

std::string readFile(std::string const& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) failWithErrno("cannot open", path);
  std::string bytes;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    ssize_t const got = ::read(file.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failWithErrno("cannot read", path);
    if (got == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxNetBytes) {
      throw Failure(path + " is larger than " + std::to_string(kMaxNetBytes) +
                    " bytes, the most the module loads for one net");
    }
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

std::string readNet(std::string const& path) {
  std::string bytes = readFile(path);
  std::string const notNet = path + " is not a serialised caffe2::NetDef: ";
  if (bytes.empty()) throw Failure(notNet + "the file is empty");
  caffe2::NetDef net;
  if (!net.ParseFromString(bytes)) throw Failure(notNet + "it does not parse as one");
  // Other messages often parse too; their fields then land among the unknown ones.
  if (!net.unknown_fields().empty()) throw Failure(notNet + "it holds fields that NetDef does not have");
  return bytes;
}

std::string pack(std::string bytes) {
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  internal::encrypt(data, bytes.size());
  return internal::base64_encode(data, static_cast<unsigned int>(bytes.size()));
}

// A file written beside its target under a temporary name and renamed over it on commit();
// removed again if never committed.
class PendingFile {
 public:
  explicit PendingFile(std::string target)
      : target_(std::move(target)), temp_(target_ + ".XXXXXX"), fd_(::mkstemp(temp_.data())) {
    if (!fd_) failWithErrno("cannot create a temporary file for", target_);
  }
  PendingFile(PendingFile const&) = delete;
  PendingFile& operator=(PendingFile const&) = delete;
  ~PendingFile() {
    fd_.reset();
    if (!committed_) ::unlink(temp_.c_str());
  }

  void write(std::string const& text) {
    // mkstemp makes the file private; give it the mode a plain create would.
    mode_t const mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_.get(), 0666 & ~mask) != 0) failWithErrno("cannot set the mode of", temp_);
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t const put = ::write(fd_.get(), text.data() + done, text.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) failWithErrno("cannot write", temp_);
      done += static_cast<std::size_t>(put);
    }
    if (fd_.reset() != 0) failWithErrno("cannot write", temp_);
  }

  void commit() {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) failWithErrno("cannot move the new text to", target_);
    committed_ = true;
  }

 private:
  std::string target_;
  std::string temp_;
  FileDescriptor fd_;
  bool committed_ = false;
};

void run(std::string const& initNet, std::string const& predictNet, std::string const& initText,
         std::string const& predictText) {
  // Both inputs are checked before anything is written.
  std::string init = readNet(initNet);
  std::string predict = readNet(predictNet);
  PendingFile initOut(initText);
  initOut.write(pack(std::move(init)));
  PendingFile predictOut(predictText);
  predictOut.write(pack(std::move(predict)));
  initOut.commit();
  predictOut.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: pack_model_texts <init_net.pb> <predict_net.pb> <out_init.txt> <out_predict.txt>\n";
    return 2;
  }
  try {
    run(argv[1], argv[2], argv[3], argv[4]);
  } catch (Failure const& failure) {
    std::cerr << "pack_model_texts: " << failure.what() << '\n';
    return 1;
  } catch (std::bad_alloc const&) {
    std::cerr << "pack_model_texts: out of memory\n";
    return 1;
  }
  return 0;
}
