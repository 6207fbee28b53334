#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace model_text_form {

// The number of '=' that end `text` when it is one run of alphabet characters followed by at
// most two '=', with a length that is a multiple of 4; nothing otherwise.
inline std::optional<std::size_t> padsOf(std::string_view text) {
  static auto const inAlphabet = [] {
    std::array<bool, 256> table{};
    for (char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")) {
      table[static_cast<unsigned char>(c)] = true;
    }
    return table;
  }();
  std::size_t run = 0;
  while (run < text.size() && inAlphabet[static_cast<unsigned char>(text[run])]) ++run;
  std::size_t const pads = text.size() - run;
  if (text.size() % 4 != 0 || pads > 2 || text.substr(run) != std::string_view("==").substr(0, pads)) {
    return std::nullopt;
  }
  return pads;
}

}  // namespace model_text_form
