#include "model_text_reader.h"

#include <cstring>

#include "cipher_seed.h"

namespace internal {

ModelTextReader::ModelTextReader(const char* text)
    : text_(reinterpret_cast<const unsigned char*>(text)),
      decodeGroups_(base64::bestDecodeGroups()),
      decipher_(xor_chain::bestDecipher()),
      previous_(cipherSeed) {}

std::size_t ModelTextReader::next(unsigned char* out) {
  if (ended_) return 0;
  // Bounding each window by the NUL keeps every read inside the text.
  const std::size_t available = strnlen(reinterpret_cast<const char*>(text_), kWindowChars);
  const std::size_t used = decodeGroups_(text_, available, out);
  std::size_t bytes = used / 4 * 3;
  if (used == kWindowChars) {
    text_ += used;
  } else {
    bytes += base64::decodeFinalGroup(text_ + used, available - used, out + bytes);
    ended_ = true;
  }
  if (bytes != 0) {
    const unsigned char last = out[bytes - 1];
    decipher_(out, bytes, previous_);
    previous_ = last;
  }
  return bytes;
}

}  // namespace internal
