// tesk_icon SCALE OUTPUT.png
//
// Writes the window icon as a PNG, every pixel made a SCALE x SCALE block, so that the icons
// the desktop shows are the very picture the running program gives its window. The build runs
// it for each installed size.
#include "frontends/window/icon.h"
#include "png_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    using namespace tesk;
    const int scale = argc == 3 ? std::atoi(argv[1]) : 0;
    if (scale < 1 || scale > 64) {
        std::fprintf(stderr, "usage: tesk_icon SCALE OUTPUT.png (SCALE a whole number, 1-64)\n");
        return 2;
    }
    Picture picture;
    picture.width = iconWidth * scale;
    picture.height = iconHeight * scale;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t at =
                3 * (static_cast<std::size_t>(y / scale) * iconWidth + x / scale);
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                std::uint32_t{iconPixels[at]} << 16 | std::uint32_t{iconPixels[at + 1]} << 8 |
                iconPixels[at + 2];
        }
    if (!writePng(picture, argv[2])) {
        std::fprintf(stderr, "tesk_icon: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
