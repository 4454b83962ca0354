// Reading the window's text back from its pixels with the character ROM, as a person reads it.
//
// The terminal is 40 x 24 cells of 7 x 8 emulated pixels, green glyphs on black, the cell in
// column c and row r at (7n·c, 8n·r) for the scale factor n; each emulated pixel is judged by the
// top-left window pixel of its n x n square, which the scan-line look leaves lit. The prompt
// line, when open, covers the bottom 17n rows in white and shows black glyphs: its message at
// y = 176n, its input at y = 184n.
//
// A cell whose pixels match no glyph reads as '?'. The block cursor (glyph 1) reads as
// cursorMark; glyph 0x40, which is also the blinking cursor's shape, reads as '@'.
#pragma once

#include "harness.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tesk::e2e {

inline constexpr char cursorMark = '\x01';

class CharacterRom {
  public:
    explicit CharacterRom(const std::string& path); // rom/charmap.rom of a working directory
    // The code whose glyph has exactly these eight rows (bits 1..7 of each), or '?' when none
    // has; the codes are tried in the order given, so the first of several equal glyphs wins.
    char match(const std::array<std::uint8_t, 8>& rows, const std::string& codes) const;

  private:
    std::array<std::uint8_t, 1024> bytes_{};
};

struct ScreenText {
    std::array<std::string, 24> rows; // 40 characters each
    // The rows with the cursor mark blanked and trailing blanks removed.
    std::vector<std::string> lines() const;
    // Where the block cursor is drawn, if it is.
    std::optional<std::pair<int, int>> cursor() const; // column, row
    bool contains(const std::string& text) const;
    std::string dump() const; // for failure messages
};

struct PromptText {
    bool open = false; // the white prompt area is shown
    std::string message;
    std::string input; // what the input line shows, cursor mark included
};

// The scale factor of a picture of the window, 0 when it has no window size.
int scaleOf(const Picture& picture);
// The terminal glyph (green on black) whose top-left corner is at (x, y) of the picture.
char readGlyph(const Picture& picture, const CharacterRom& rom, int x, int y, int n);
ScreenText readScreen(const Picture& picture, const CharacterRom& rom);
PromptText readPrompt(const Picture& picture, const CharacterRom& rom);

} // namespace tesk::e2e
