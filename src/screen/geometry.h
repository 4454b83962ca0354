// The shape of the emulated screen, in emulated pixels, and its colours: the one place for the
// numbers that the terminal, the cursor blink, the prompt line and the video mode share.
//
// The screen is 40 x 24 cells of 7 x 8 pixels, 280 x 192 in all. On the window each emulated
// pixel is an n x n square of surface pixels, n being the scale factor (pixelSize), so every
// position below is multiplied by n. The prompt line covers the bottom rows from promptTop on:
// its message is drawn at row promptMessageY, the answer at promptInputY.
#pragma once

namespace tesk {

constexpr int terminalRows = 24;
constexpr int terminalColumns = 40;

// A cell of the terminal is one glyph.
constexpr int glyphWidth = 7;
constexpr int glyphHeight = 8;

constexpr int screenWidth = terminalColumns * glyphWidth; // 280
constexpr int screenHeight = terminalRows * glyphHeight;  // 192
constexpr int videoDepth = 8; // bits per surface pixel (the messages say "x8")

constexpr int promptTop = 175;
constexpr int promptMessageY = 176;
constexpr int promptInputY = 184;
constexpr int promptHeight = screenHeight - promptTop; // 17

// Text and cursor are green on the background, pixel value 0; the prompt line is dark text on
// pixel value 255.
struct Colour {
    int red;
    int green;
    int blue;
};
constexpr Colour textColour{0, 255, 0};
constexpr Colour promptTextColour{0, 0, 0};
constexpr int backgroundPixel = 0;
constexpr int promptPaperPixel = 255;

} // namespace tesk
