#include "net_loader.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "model_text_reader.h"

namespace internal {
namespace {

// The parse reads the model text's bytes as the reader makes them, a window at a time, so that
// the decoded bytes never exist as one buffer: each window is decoded and deciphered in cache
// just before protobuf copies its fields out.
class ModelTextStream final : public google::protobuf::io::ZeroCopyInputStream {
 public:
  explicit ModelTextStream(const char* text)
      : reader_(text), window_(std::make_unique<unsigned char[]>(ModelTextReader::kBufferBytes)) {}

  bool Next(const void** data, int* size) override {
    if (backedUp_ == 0) {
      filled_ = reader_.next(window_.get());
      if (filled_ == 0) return false;
      backedUp_ = filled_;
    }
    *data = window_.get() + (filled_ - backedUp_);
    *size = static_cast<int>(backedUp_);
    read_ += static_cast<std::int64_t>(backedUp_);
    backedUp_ = 0;
    return true;
  }

  void BackUp(int count) override {
    backedUp_ = static_cast<std::size_t>(count);
    read_ -= count;
  }

  bool Skip(int count) override {
    const void* data;
    int size;
    while (count > 0) {
      if (!Next(&data, &size)) return false;
      if (size > count) {
        BackUp(size - count);
        return true;
      }
      count -= size;
    }
    return true;
  }

  std::int64_t ByteCount() const override { return read_; }

 private:
  ModelTextReader reader_;
  std::unique_ptr<unsigned char[]> window_;
  std::size_t filled_ = 0;    // bytes of the current window
  std::size_t backedUp_ = 0;  // of those, how many the parser handed back
  std::int64_t read_ = 0;
};

// Protobuf's own limit check writes its error line to standard error when it stops a parse.
bool parse(google::protobuf::io::ZeroCopyInputStream& stream, caffe2::NetDef* net, int limitBytes) {
  google::protobuf::io::CodedInputStream coded(&stream);
  coded.SetTotalBytesLimit(limitBytes);
  return net->ParseFromCodedStream(&coded);
}

}  // namespace

bool parseNetDef(const std::string& bytes, caffe2::NetDef* net, int limitBytes) {
  google::protobuf::io::ArrayInputStream stream(
      bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), std::numeric_limits<int>::max())));
  return parse(stream, net, limitBytes);
}

caffe2::NetDef getNetDef(std::function<const char*()> accessor) {
  ModelTextStream stream(accessor());
  caffe2::NetDef net;
  parse(stream, &net, kParseLimitBytes);
  return net;
}

}  // namespace internal
