// Drawing the terminal into the 8-bit video surface, the character ROM and the screen lock.
#pragma once

namespace tesk {

int loadCharacterRom();
void redrawScreen();
void drawGlyph(int x, int y, int red, int green, int blue, int code);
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

} // namespace tesk
