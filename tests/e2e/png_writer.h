// Writing a picture as a PNG file, without any image library: the picture's colours become a
// palette (a window of the emulator shows a handful), the pixels packed to the smallest bit
// depth that holds them, and the image data stored in uncompressed deflate blocks.
#pragma once

#include "harness.h"

#include <string>

namespace tesk::e2e {

// False when the file cannot be written or the picture has more than 256 colours.
bool writePng(const Picture& picture, const std::string& path);

} // namespace tesk::e2e
