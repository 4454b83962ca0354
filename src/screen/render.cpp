/*
 * Turns the text buffer into pixels: glyph bitmaps are read once into memory, and a redraw walks
 * the cells and paints each set bit as a filled rectangle on the current SDL surface. The display
 * settings are kept here too, and the drawing code reads them afresh for every glyph. A redraw and
 * the blink thread share the surface, so drawing relies on the screen lock, with blinking
 * suspended around a full repaint.
 */
#include "screen/render.h"

#include "cfile.h"
#include "rom_files.h"
#include "screen/blink.h"
#include "screen/terminal.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace tesk {
namespace {

// Plain bytes with no lock of their own, so loading must not overlap drawing on another thread.
std::array<std::uint8_t, 1024> characterRom{}; // 128 glyphs of 8 rows, top row first
// Relaxed atomics keep each setting whole but do not order them among themselves;
// changeDisplayMode stores several under the screen lock so that drawers see a matching set.
std::atomic<int> pixelSize{2};
std::atomic<int> scanline{0};
std::atomic<int> fullscreen{0};
std::atomic<int> blockCursor{0};

} // namespace

int loadCharacterRom() {
    CFile rom = CFile::openRegularFile(romPath("charmap.rom").c_str(), "rb");
    if (!rom) return 0;
    // A short file leaves the glyphs beyond it blank, but one that fails while being read is
    // reported as missing.
    std::array<std::uint8_t, 1024> glyphs{};
    if (std::fread(glyphs.data(), 1, glyphs.size(), rom.get()) < glyphs.size() &&
        std::ferror(rom.get()))
        return 0;
    // Copied only after the read has succeeded, so a failed load leaves the earlier glyphs in
    // place.
    characterRom = glyphs;
    return 1;
}

void redrawScreen() {
    suspendCursorBlink();
    lockScreen();
    if (SDL_Surface* surface = SDL_GetVideoSurface()) {
        // drawGlyph paints set bits only, so without this clearing old characters would show
        // through the new ones.
        SDL_FillRect(surface, nullptr, 0);
        const int n = getPixelSize();
        for (int row = 0; row < terminalRows; ++row)
            for (int column = 0; column < terminalColumns; ++column)
                drawGlyph(glyphWidth * n * column, glyphHeight * n * row, 0, 255, 0,
                          terminalCell(row, column));
        if (!getBlinkCursor())
            drawGlyph(glyphWidth * n * getCursorColumn(), glyphHeight * n * getCursorRow(), 0, 255,
                      0, cursorGlyph());
        SDL_UpdateRect(surface, 0, 0, 0, 0);
    }
    unlockScreen();
    resumeCursorBlink();
}

void drawGlyph(int x, int y, int red, int green, int blue, int code) {
    SDL_Surface* surface = SDL_GetVideoSurface();
    if (!surface || code < 0 || code > 127) return;
    const int n = getPixelSize();
    // With scan lines on and n = 2, each pixel is 2 wide and 1 high, leaving a dark row below;
    // with n = 1 nothing is drawn.
    const int height = getScanline() ? n - 1 : n;
    if (n <= 0 || height <= 0) return; // every rectangle would be empty
    const Uint32 colour = SDL_MapRGB(surface->format, static_cast<Uint8>(red),
                                     static_cast<Uint8>(green), static_cast<Uint8>(blue));
    const std::uint8_t* glyph = &characterRom[static_cast<std::size_t>(code) * glyphHeight];
    for (int i = 0; i < glyphHeight; ++i) {
        for (int j = 1; j <= glyphWidth; ++j) {
            if (!(glyph[i] & (1 << j))) continue;
            // Bit 1 lands at the left edge: for n = 2, bit 7 of row 7 starts at x + 12, y + 14.
            SDL_Rect pixel{static_cast<Sint16>(x + (j - 1) * n), static_cast<Sint16>(y + i * n),
                           static_cast<Uint16>(n), static_cast<Uint16>(height)};
            SDL_FillRect(surface, &pixel, colour);
        }
    }
}

void drawGlyphBlack(int x, int y, int code) {
    // Only drawers, all under the screen lock, read scanline; none sees the brief change.
    if (getScanline()) {
        setScanline(0);
        drawGlyph(x, y, 0, 0, 0, code);
        // Any nonzero setting comes back as 1.
        setScanline(1);
    } else {
        drawGlyph(x, y, 0, 0, 0, code);
    }
}

int cursorGlyph() {
    return getBlockCursor() ? 1 : 64;
}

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
