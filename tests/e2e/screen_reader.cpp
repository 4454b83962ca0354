/*
 * Turns window pixels back into text by exact comparison with glyph bitmaps. The picture's size
 * gives the scale, each cell is sampled into eight row bytes through a colour test, and
 * CharacterRom::match looks those bytes up in an ordered list of codes. Screen and prompt share
 * this path, differing in colour test and code list. A picture of unexpected size reads as a blank
 * screen and a closed prompt, not as an error.
 */
#include "screen_reader.h"

#include <fstream>
#include <stdexcept>

namespace tesk::e2e {
namespace {

// The red test shifts without a mask, so bits 24 and up must be zero: 0x0000FF00 is green,
// 0xFF00FF00 is not.
bool green(std::uint32_t pixel) {
    return ((pixel >> 8) & 0xFF) > 0x80 && (pixel >> 16) < 0x80;
}
bool black(std::uint32_t pixel) {
    return (pixel >> 16) < 0x40 && ((pixel >> 8) & 0xFF) < 0x40 && (pixel & 0xFF) < 0x40;
}
bool white(std::uint32_t pixel) {
    return (pixel >> 16) > 0xC0 && ((pixel >> 8) & 0xFF) > 0xC0 && (pixel & 0xFF) > 0xC0;
}

std::string codeRange(int first, int last) {
    std::string codes;
    for (int code = first; code <= last; ++code)
        codes += static_cast<char>(code);
    return codes;
}

// Text first, so that the space wins over the empty glyph 0 and '@' over nothing else.
const std::string terminalCodes = codeRange(0x20, 0x5F) + '\x01' + '\0';
const std::string promptCodes = codeRange(0x21, 0x7E) + '\x01' + ' ';

// Bit j holds column j - 1, leaving bit 0 clear as match() expects. With n = 2 and x = 14, j = 3
// samples px 18 and sets 0x08. Pixels outside the picture count as unlit.
template <typename Lit>
std::array<std::uint8_t, 8> cellRows(const Picture& picture, int x, int y, int n, Lit lit) {
    std::array<std::uint8_t, 8> rows{};
    for (int i = 0; i < 8; ++i) {
        for (int j = 1; j <= 7; ++j) {
            const int px = x + (j - 1) * n;
            const int py = y + i * n;
            if (px < picture.width && py < picture.height && lit(picture.at(px, py)))
                rows[i] |= static_cast<std::uint8_t>(1u << j);
        }
    }
    return rows;
}

template <typename Lit>
std::string readLine(const Picture& picture, const CharacterRom& rom, int y, Lit lit) {
    const int n = scaleOf(picture);
    std::string line;
    for (int c = 0; c < 40; ++c) {
        char code = rom.match(cellRows(picture, 7 * n * c, y, n, lit), promptCodes);
        line += code;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace

CharacterRom::CharacterRom(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("no character ROM at " + path);
    in.read(reinterpret_cast<char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
}

// Codes must stay below 128, as the ROM holds 128 glyphs of eight bytes: 'A' (65) starts at byte
// 520.
char CharacterRom::match(const std::array<std::uint8_t, 8>& rows, const std::string& codes) const {
    for (char code : codes) {
        const auto glyph = static_cast<std::size_t>(static_cast<unsigned char>(code)) * 8;
        bool same = true;
        for (std::size_t i = 0; i < 8 && same; ++i)
            same = (bytes_[glyph + i] & 0xFE) == rows[i];
        if (same) return code == '\0' ? ' ' : code;
    }
    return '?';
}

// Empty rows are kept, so an index here is still the screen row. The cursor is blanked before
// trimming, so one standing after the text leaves no trace.
std::vector<std::string> ScreenText::lines() const {
    std::vector<std::string> result;
    for (std::string row : rows) {
        for (char& c : row)
            if (c == cursorMark) c = ' ';
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        result.push_back(row);
    }
    return result;
}

std::optional<std::pair<int, int>> ScreenText::cursor() const {
    for (int r = 0; r < 24; ++r) {
        const auto c = rows[static_cast<std::size_t>(r)].find(cursorMark);
        if (c != std::string::npos) return std::pair{static_cast<int>(c), r};
    }
    return std::nullopt;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool ScreenText::contains(const std::string& text) const {
    for (const std::string& line : lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string ScreenText::dump() const {
    std::string text = "+----------------------------------------+\n";
    for (std::string row : rows) {
        for (char& c : row)
            if (c == cursorMark) c = '#';
        text += "|" + row + "|\n";
    }
    return text + "+----------------------------------------+\n";
}

// 280 is 40 cells of 7 pixels, 192 is 24 of 8. Thus 560 x 384 gives 2, while 560 x 192 gives 0.
int scaleOf(const Picture& picture) {
    if (picture.width <= 0 || picture.width % 280 != 0) return 0;
    const int n = picture.width / 280;
    return picture.height == 192 * n ? n : 0;
}

char readGlyph(const Picture& picture, const CharacterRom& rom, int x, int y, int n) {
    return rom.match(cellRows(picture, x, y, n, green), terminalCodes);
}

ScreenText readScreen(const Picture& picture, const CharacterRom& rom) {
    ScreenText text;
    const int n = scaleOf(picture);
    for (int r = 0; r < 24; ++r) {
        std::string& row = text.rows[static_cast<std::size_t>(r)];
        // Without a valid scale the row is still filled with 40 blanks, keeping the width the
        // other methods expect.
        for (int c = 0; c < 40; ++c)
            row += n ? readGlyph(picture, rom, 7 * n * c, 8 * n * r, n) : ' ';
    }
    return text;
}

PromptText readPrompt(const Picture& picture, const CharacterRom& rom) {
    PromptText prompt;
    const int n = scaleOf(picture);
    // The row of n pixels above the message line is always background.
    if (!n || !white(picture.at(0, 175 * n)) || !white(picture.at(279 * n, 175 * n))) return prompt;
    prompt.open = true;
    prompt.message = readLine(picture, rom, 176 * n, black);
    prompt.input = readLine(picture, rom, 184 * n, black);
    return prompt;
}

} // namespace tesk::e2e
