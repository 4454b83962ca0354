#include "screen/render.h"

#include "cfile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

namespace tesk {
namespace {

std::array<std::uint8_t, 1024> characterRom{}; // 128 glyphs of 8 rows, top row first
std::atomic<int> pixelSize{2};
std::atomic<int> scanline{0};
std::atomic<int> fullscreen{0};
std::atomic<int> blockCursor{0};

} // namespace

int loadCharacterRom() {
    CFile rom("rom/charmap.rom", "rb");
    if (!rom) return 0;
    // A short file leaves the glyphs beyond it blank, but a name that opens without being
    // readable (a directory) is reported as missing.
    std::array<std::uint8_t, 1024> glyphs{};
    const std::size_t got = std::fread(glyphs.data(), 1, glyphs.size(), rom.get());
    if (std::ferror(rom.get())) return 0;
    std::copy_n(glyphs.begin(), got, characterRom.begin());
    return 1;
}

void redrawScreen() {}
void drawGlyph(int, int, int, int, int, int) {}
void drawGlyphBlack(int, int, int) {}
void lockScreen() {}
void unlockScreen() {}

void setPixelSize(int value) {
    pixelSize.store(value, std::memory_order_relaxed);
}
int getPixelSize() {
    return pixelSize.load(std::memory_order_relaxed);
}
void setScanline(int value) {
    scanline.store(value, std::memory_order_relaxed);
}
int getScanline() {
    return scanline.load(std::memory_order_relaxed);
}
void setFullscreen(int value) {
    fullscreen.store(value, std::memory_order_relaxed);
}
int getFullscreen() {
    return fullscreen.load(std::memory_order_relaxed);
}
void setBlockCursor(int value) {
    blockCursor.store(value, std::memory_order_relaxed);
}
int getBlockCursor() {
    return blockCursor.load(std::memory_order_relaxed);
}

} // namespace tesk
