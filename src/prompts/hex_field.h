// Reading a hexadecimal field of a fixed width, as the dialogues and the text image loader do:
// the C library's "%X" conversion (leading white space, an optional sign, upper or lower case
// digits) applied to a copy of at most the field's first `width` characters, so nothing beyond
// the field is ever looked at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>

namespace tesk {

inline std::optional<unsigned> readHexField(const char* text, std::size_t width) {
    std::array<char, 5> field{};
    std::size_t i = 0;
    for (; i < width && i + 1 < field.size() && text[i] != '\0'; ++i)
        field[i] = text[i];
    field[i] = '\0';
    unsigned value = 0;
    if (std::sscanf(field.data(), "%X", &value) != 1) return std::nullopt;
    return value;
}

} // namespace tesk
