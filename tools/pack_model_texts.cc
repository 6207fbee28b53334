// pack_model_texts <init_net.pb> <predict_net.pb> <out_init.txt> <out_predict.txt>
//
// Turns two serialised caffe2::NetDef files into the model texts that the module embeds:
// enciphered with the XOR chain, then base64 on one line, no trailing newline. Either both
// outputs are written whole or neither is touched.
#include <cstddef>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "Encryption.h"
#include "caffe2/proto/caffe2.pb.h"
#include "files.h"

namespace {

// The module's loader parses at most 1 GiB; that also keeps the text well inside the decoder's
// 2,147,483,647 characters and the encoder's 32-bit byte count.
constexpr std::size_t kMaxNetBytes = std::size_t{1} << 30;

std::string readFile(std::string const& path) {
  try {
    return support::readFile(path, kMaxNetBytes);
  } catch (std::length_error const& tooLarge) {
    throw std::runtime_error(std::string(tooLarge.what()) + ", the most the module loads for one net");
  }
}

std::string readNet(std::string const& path) {
  std::string bytes = readFile(path);
  std::string const notNet = path + " is not a serialised caffe2::NetDef: ";
  if (bytes.empty()) throw std::runtime_error(notNet + "the file is empty");
  caffe2::NetDef net;
  if (!net.ParseFromString(bytes)) throw std::runtime_error(notNet + "it does not parse as one");
  // Other messages often parse too; their fields then land among the unknown ones.
  if (!net.unknown_fields().empty()) throw std::runtime_error(notNet + "it holds fields that NetDef does not have");
  return bytes;
}

std::string pack(std::string bytes) {
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  internal::encrypt(data, bytes.size());
  return internal::base64_encode(data, static_cast<unsigned int>(bytes.size()));
}

// A text written whole under a temporary name; committing moves it over its target.
class PendingText {
 public:
  PendingText(std::string const& target, std::string const& text) : target_(target), file_(target) {
    file_.write({text});
  }

  void commit() {
    try {
      file_.commit();
    } catch (std::system_error const& failure) {
      throw std::system_error(failure.code(), "cannot move the new text to " + target_);
    }
  }

 private:
  std::string target_;
  support::PendingFile file_;
};

void run(std::string const& initNet, std::string const& predictNet, std::string const& initText,
         std::string const& predictText) {
  // Both inputs are checked, and both outputs written, before either target is replaced.
  std::string init = readNet(initNet);
  std::string predict = readNet(predictNet);
  PendingText initOut(initText, pack(std::move(init)));
  PendingText predictOut(predictText, pack(std::move(predict)));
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
  } catch (std::runtime_error const& failure) {
    // Its own checks, and what the system refused (std::system_error).
    std::cerr << "pack_model_texts: " << failure.what() << '\n';
    return 1;
  } catch (std::bad_alloc const&) {
    std::cerr << "pack_model_texts: out of memory\n";
    return 1;
  }
  return 0;
}
