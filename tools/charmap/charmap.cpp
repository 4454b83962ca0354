// Builds the 1024-byte character ROM from its text-art source (rom/src/charmap.txt).
//
//   tesk_charmap SOURCE OUTPUT
//
// The source lists glyphs as a label line "0xHH name" followed by eight rows of seven cells,
// '#' lit and '.' dark; ';' starts a comment line and blank lines separate blocks. Row i of
// glyph k becomes byte 8k + i of the image, its leftmost cell bit 1 and its rightmost bit 7;
// bit 0 stays clear. Unlisted glyphs are blank. Any malformed line, a code above 0x7F or a
// glyph given twice is an error with the line number, and no output is written.
#include "cfile.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int glyphCount = 128;
constexpr int glyphRows = 8;
constexpr int glyphColumns = 7;

using Image = std::array<unsigned char, glyphCount * glyphRows>;

struct Parser {
    Image image{};
    std::array<bool, glyphCount> defined{};
    int glyph = -1; // glyph whose rows are being read, or -1 between blocks
    int row = 0;
    int lineNumber = 0;
    bool failed = false;

    void fail(const char* message) {
        std::fprintf(stderr, "tesk_charmap: line %d: %s\n", lineNumber, message);
        failed = true;
    }

    static bool isRow(const std::string& line) {
        if (line.size() != glyphColumns) return false;
        for (char c : line)
            if (c != '#' && c != '.') return false;
        return true;
    }

    void label(const std::string& line) {
        char* end = nullptr;
        const long code = std::strtol(line.c_str() + 2, &end, 16);
        if (end == line.c_str() + 2 || (*end != '\0' && *end != ' ')) {
            fail("label must be 0x followed by a hex code");
        } else if (code < 0 || code >= glyphCount) {
            fail("glyph code must lie in 0x00-0x7F");
        } else if (defined[static_cast<std::size_t>(code)]) {
            fail("glyph given twice");
        } else {
            glyph = static_cast<int>(code);
            defined[static_cast<std::size_t>(glyph)] = true;
            row = 0;
        }
    }

    void pixels(const std::string& line) {
        unsigned char byte = 0;
        for (int column = 0; column < glyphColumns; ++column)
            if (line[static_cast<std::size_t>(column)] == '#')
                byte = static_cast<unsigned char>(byte | (1u << (column + 1)));
        image[static_cast<std::size_t>(glyph * glyphRows + row)] = byte;
        if (++row == glyphRows) glyph = -1;
    }

    void line(std::string text) {
        ++lineNumber;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (glyph >= 0) {
            if (isRow(text))
                pixels(text);
            else
                fail("expected a row of seven '#' or '.' cells");
        } else if (text.empty() || text[0] == ';') {
            // Blank lines and comments separate blocks.
        } else if (text.rfind("0x", 0) == 0) {
            label(text);
        } else {
            fail("expected a glyph label, a comment or a blank line");
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tesk_charmap SOURCE OUTPUT\n");
        return 2;
    }
    tesk::CFile source(argv[1], "r");
    if (!source) {
        std::fprintf(stderr, "tesk_charmap: cannot read %s\n", argv[1]);
        return 1;
    }
    Parser parser;
    std::string text;
    for (int c; !parser.failed && (c = std::fgetc(source.get())) != EOF;) {
        text.push_back(static_cast<char>(c));
        if (c == '\n') {
            parser.line(text);
            text.clear();
        }
    }
    if (!parser.failed && !text.empty()) parser.line(text);
    if (!parser.failed && parser.glyph >= 0) parser.fail("glyph ends before its eighth row");
    if (parser.failed) return 1;

    tesk::CFile output(argv[2], "wb");
    if (!output ||
        std::fwrite(parser.image.data(), 1, parser.image.size(), output.get()) !=
            parser.image.size() ||
        output.close() != 0) {
        std::fprintf(stderr, "tesk_charmap: cannot write %s\n", argv[2]);
        std::remove(argv[2]); // never leave a truncated image behind for the build to pick up
        return 1;
    }
    return 0;
}
