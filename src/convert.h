// Decimal conversion with the C library's atoi rules (leading white space, optional sign,
// digits up to the first other character, 0 when there are none), except that a number too
// large for an int saturates instead of being undefined.
#pragma once

#include <climits>
#include <cstdlib>

namespace tesk {

inline int toInt(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

} // namespace tesk
