// Drawing the terminal into the 8-bit video surface, and the character ROM.
//
// The character ROM (rom/charmap.rom, a regular file; anything else counts as missing) holds 128
// glyphs of 8 bytes, the top row first; in each byte bits 1-7 are the seven pixels from left to
// right and bit 0 is never drawn. The screen (geometry.h) is 40 x 24 cells of 7 x 8 emulated
// pixels, each emulated pixel an n x n square of surface pixels (n = pixelSize), or n wide and
// n - 1 high with the scan-line look on. Text and cursor are green (0, 255, 0 through the
// surface's palette) on pixel value 0.
//
// redrawScreen repaints everything from the text buffer (terminal.h): it suspends the cursor
// blink, takes the screen lock (screen_lock.h), clears, draws the 960 cells and, when the cursor
// does not blink, a steady cursor (glyph 64, or glyph 1 with blockCursor on), shows the surface
// and lets go in reverse order. The surface is fetched afresh on every drawing, since the video
// mode may be replaced between two of them (under the screen lock). drawGlyph and drawGlyphBlack
// are called only with the lock held.
#pragma once

#include "screen/geometry.h"
#include "screen/screen_lock.h"

namespace tesk {

int loadCharacterRom();
void redrawScreen();
void drawGlyph(int x, int y, int red, int green, int blue, int code);
// Black at full pixel height whatever the scan-line look says (the prompt line's text).
void drawGlyphBlack(int x, int y, int code);

void setPixelSize(int value);
int getPixelSize();
void setScanline(int value);
int getScanline();
void setFullscreen(int value);
int getFullscreen();
void setBlockCursor(int value);
int getBlockCursor();

// The glyph that stands for the cursor: 1 with blockCursor on, otherwise 64.
int cursorGlyph();

} // namespace tesk
