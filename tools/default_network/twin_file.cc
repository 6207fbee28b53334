#include "twin_file.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"

namespace default_network {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the twin file stores raw little-endian floats");

constexpr std::string_view kMagic = "ZTWIN001";
constexpr std::size_t kAlignment = 64;

std::string json_index(const TensorList& tensors) {
  std::string json = "{\"tensors\": [";
  std::size_t offset = 0;
  for (std::size_t i = 0; i < tensors.size(); ++i) {
    const NamedTensor& t = tensors[i];
    json += i == 0 ? "\n" : ",\n";
    // Names are the network's own identifiers: letters, digits, '_' and '.', nothing to escape.
    json += "  {\"name\": \"" + t.name + "\", \"shape\": [";
    for (std::size_t d = 0; d < t.shape.size(); ++d) {
      json += (d == 0 ? "" : ", ") + std::to_string(t.shape[d]);
    }
    json += "], \"offset\": " + std::to_string(offset) + "}";
    // Offsets are in bytes from the start of the data, after the padded header. A first tensor of
    // 64 floats puts the second at 256.
    offset += t.values.size() * sizeof(float);
  }
  json += "\n]}\n";
  return json;
}

std::string_view bytes_of(const std::vector<float>& values) {
  return {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)};
}

}  // namespace

void write_twin_file(const std::filesystem::path& path, const TensorList& tensors) {
  const std::string index = json_index(tensors);
  std::string header(kMagic);
  const std::uint64_t length = index.size();
  char length_bytes[sizeof length];
  std::memcpy(length_bytes, &length, sizeof length);
  header.append(length_bytes, sizeof length);
  header += index;
  header.resize((header.size() + kAlignment - 1) / kAlignment * kAlignment, '\0');

  std::vector<std::string_view> parts{header};
  for (const NamedTensor& t : tensors) parts.push_back(bytes_of(t.values));
  support::writeFileAtomically(path, parts);
}

}  // namespace default_network
