// Writing a picture as a PNG file, without any image library: the picture's colours become a
// palette (a window of the emulator shows a handful), the pixels packed to the smallest bit
// depth that holds them, and the image data stored in uncompressed deflate blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tesk {

// The pixels of one picture, 0xRRGGBB each, row after row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// False when the file cannot be written or the picture has more than 256 colours.
bool writePng(const Picture& picture, const std::string& path);

} // namespace tesk
