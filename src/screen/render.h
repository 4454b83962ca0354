// Drawing the terminal into the 8-bit video surface, the character ROM and the screen lock.
//
// The character ROM (rom/charmap.rom, a regular file; anything else counts as missing) holds 128
// glyphs of 8 bytes, the top row first; in each byte bits 1-7 are the seven pixels from left to
// right and bit 0 is never drawn. The screen is 40 x 24 cells of 7 x 8 emulated pixels, each
// emulated pixel an n x n square of surface pixels (n = pixelSize), or n wide and n - 1 high with
// the scan-line look on. Text and cursor are green (0, 255, 0 through the surface's palette) on
// pixel value 0.
//
// redrawScreen repaints everything from the text buffer (terminal.h): it suspends the cursor
// blink, takes the screen lock, clears, draws the 960 cells and, when the cursor does not blink,
// a steady cursor (glyph 64, or glyph 1 with blockCursor on), shows the surface and lets go in
// reverse order. The surface is fetched afresh on every drawing, since the video mode may be
// replaced between two of them (under the screen lock).
//
// The screen lock serialises every drawing into the surface, every update of the window and every
// change of video mode. The thread holding it may take it again (a redraw nested in an open
// prompt does); it is free once released as often as taken. resetTerminal creates it. drawGlyph
// and drawGlyphBlack are called only with the lock held.
#pragma once

namespace tesk {

// A cell of the terminal is one glyph: 7 x 8 emulated pixels.
constexpr int glyphWidth = 7;
constexpr int glyphHeight = 8;

int loadCharacterRom();
void redrawScreen();
void drawGlyph(int x, int y, int red, int green, int blue, int code);
// Black at full pixel height whatever the scan-line look says (the prompt line's text).
void drawGlyphBlack(int x, int y, int code);
void lockScreen();
void unlockScreen();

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
