#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Runs one input through the reading side of the model store and the codec's round trip:
// as a model text (decode, decipher, parse, and the loader that does all three), and as plain
// bytes (encode then decode, encipher then decipher). Returns what went wrong, or "" when every
// property held. Memory errors are left to the sanitizers.
std::string checkModelText(std::uint8_t const* data, std::size_t size);

}  // namespace fuzz
