// The window icon: a 32 x 32 picture in the terminal's green on black, 24-bit RGB pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tesk {

inline constexpr std::int32_t iconWidth = 32;
inline constexpr std::int32_t iconHeight = 32;
inline constexpr std::size_t iconBytes = std::size_t{3} * iconWidth * iconHeight;
extern const std::array<std::uint8_t, iconBytes> iconPixels; // rows top to bottom, R G B

} // namespace tesk
