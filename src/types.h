// The two value types of the emulated machine, shared by every module.
#pragma once

#include <cstdint>

namespace tesk {

using Address = std::uint16_t; // 16-bit address; arithmetic on it wraps modulo 65 536
using Byte = std::uint8_t;

} // namespace tesk
