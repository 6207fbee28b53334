#pragma once

#include <caffe2/proto/caffe2.pb.h>

#include <functional>
#include <string>

namespace internal {

// Largest serialised net that one parse reads.
constexpr int kParseLimitBytes = 1 << 30;

// Reads one model text (base64 of the enciphered serialised net) back into a NetDef.
// Reports nothing: a text that does not parse gives an empty or partly filled message.
caffe2::NetDef getNetDef(std::function<const char*()> accessor);

// The parse step of getNetDef on bytes already in memory, with its byte limit as a parameter so
// that the limit itself can be exercised without gigabytes of input. Returns whether protobuf
// accepted the bytes.
bool parseNetDef(const std::string& bytes, caffe2::NetDef* net, int limitBytes = kParseLimitBytes);

}  // namespace internal
