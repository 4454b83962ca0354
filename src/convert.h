// Number conversions. toInt: decimal with the C library's atoi rules (leading white space,
// optional sign, digits up to the first other character, 0 when there are none), except that a
// number too large for an int saturates instead of being undefined. hexValue: 1 to 4 hex digits
// and nothing else. readHexField: a fixed-width field as the dialogues read it.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace tesk {

inline std::optional<std::uint16_t> hexValue(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return static_cast<std::uint16_t>(value);
}

inline int toInt(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// A hexadecimal field of a fixed width, as the dialogues and the text image loader read it:
// the C library's "%X" conversion (leading white space, an optional sign, upper or lower case
// digits) applied to a copy of at most the field's first width characters, so nothing beyond
// the field is ever looked at.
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
