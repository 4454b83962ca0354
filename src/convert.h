// Number conversions. toInt: decimal with the C library's atoi rules (leading white space,
// optional sign, digits up to the first other character, 0 when there are none), except that a
// number too large for an int saturates instead of being undefined. hexValue: 1 to 4 hex digits
// and nothing else.
#pragma once

#include <climits>
#include <cstdint>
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

} // namespace tesk
