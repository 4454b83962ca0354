// The character ROM: the committed image against its text-art source and the glyph rules the
// terminal and the prompt line rely on; the generator against malformed sources.
#include "test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

using tesk::test::readFile;

constexpr int glyphBytes = 8;

const std::string committedPath = std::string(TESK_SOURCE_DIR) + "/rom/charmap.rom";
const std::string sourcePath = std::string(TESK_SOURCE_DIR) + "/rom/src/charmap.txt";

std::string committed() {
    return readFile(committedPath);
}

std::uint8_t row(const std::string& image, int code, int i) {
    return static_cast<std::uint8_t>(image.at(static_cast<std::size_t>(code * glyphBytes + i)));
}

std::string glyph(const std::string& image, int code) {
    return image.substr(static_cast<std::size_t>(code * glyphBytes), glyphBytes);
}

bool blank(const std::string& image, int code) {
    for (int i = 0; i < glyphBytes; ++i)
        if (row(image, code, i) != 0) return false;
    return true;
}

TEST(CharacterRom, BuildReproducesTheCommittedImage) {
    const std::string built = readFile(TESK_CHARMAP_BUILT);
    const std::string image = committed();
    ASSERT_EQ(image.size(), 1024u);
    ASSERT_EQ(built.size(), 1024u);
    for (std::size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(built[i], image[i]) << "byte " << i << " (glyph " << i / glyphBytes << ")";
}

// An independent reading of the text art: every '#' of a block must be the bit of its column
// (leftmost cell bit 1 ... rightmost bit 7) in the byte of its row (top row first), every '.'
// a clear bit, and a printable glyph's label must name its own character.
TEST(CharacterRom, ImageFollowsTheTextArtCellForCell) {
    const std::string image = committed();
    ASSERT_EQ(image.size(), 1024u);
    std::istringstream source(readFile(sourcePath));
    std::array<bool, 128> listed{};
    std::string line;
    while (std::getline(source, line)) {
        if (line.rfind("0x", 0) != 0) continue;
        const int code = std::stoi(line.substr(2, 2), nullptr, 16);
        ASSERT_LT(code, 128) << line;
        listed[static_cast<std::size_t>(code)] = true;
        if (code > 0x20 && code < 0x7F) {
            EXPECT_EQ(line.substr(5), std::string(1, static_cast<char>(code))) << line;
        }
        for (int i = 0; i < glyphBytes; ++i) {
            ASSERT_TRUE(std::getline(source, line));
            ASSERT_EQ(line.size(), 7u) << "glyph " << code << " row " << i;
            for (int column = 0; column < 7; ++column) {
                const bool lit = (row(image, code, i) >> (column + 1)) & 1;
                EXPECT_EQ(lit, line[static_cast<std::size_t>(column)] == '#')
                    << "glyph " << code << " row " << i << " column " << column;
            }
        }
    }
    for (int code = 0x20; code < 0x7F; ++code)
        EXPECT_TRUE(listed[code]) << "glyph " << code;
    for (int code = 0; code < 128; ++code)
        if (!listed[static_cast<std::size_t>(code)]) {
            EXPECT_TRUE(blank(image, code)) << code;
        }
}

TEST(CharacterRom, EmptyCellAndBlockCursor) {
    const std::string image = committed();
    ASSERT_EQ(image.size(), 1024u);
    for (int i = 0; i < glyphBytes; ++i) {
        EXPECT_EQ(row(image, 0, i), 0x00) << "row " << i;
        EXPECT_EQ(row(image, 1, i), 0xFE) << "row " << i; // all seven drawn bits, every row
    }
}

TEST(CharacterRom, BitZeroIsNeverSet) {
    const std::string image = committed();
    ASSERT_EQ(image.size(), 1024u);
    for (std::size_t i = 0; i < image.size(); ++i)
        EXPECT_EQ(image[i] & 1, 0) << "byte " << i;
}

TEST(CharacterRom, PrintableGlyphsAreVisibleAndDistinct) {
    const std::string image = committed();
    ASSERT_EQ(image.size(), 1024u);
    EXPECT_TRUE(blank(image, 0x20)) << "space";
    for (int code = 0x21; code < 0x7F; ++code)
        EXPECT_FALSE(blank(image, code)) << code;
    for (int a = 0x20; a < 0x7F; ++a)
        for (int b = a + 1; b < 0x7F; ++b)
            EXPECT_NE(glyph(image, a), glyph(image, b))
                << static_cast<char>(a) << " and " << static_cast<char>(b);
}

// The face is five pixels wide in the middle of the cell (bits 2-6) and at most seven rows
// high, so characters never touch their neighbours on the line or on the lines around.
TEST(CharacterRom, PrintableGlyphsFitTheFiveBySevenFace) {
    const std::string image = committed();
    ASSERT_EQ(image.size(), 1024u);
    for (int code = 0x21; code < 0x7F; ++code) {
        int top = glyphBytes, bottom = -1;
        for (int i = 0; i < glyphBytes; ++i) {
            const std::uint8_t bits = row(image, code, i);
            EXPECT_EQ(bits & 0x82, 0) << "glyph " << code << " row " << i << " leaves the face";
            if (bits) {
                if (top == glyphBytes) top = i;
                bottom = i;
            }
        }
        EXPECT_LE(bottom - top + 1, 7) << "glyph " << code;
    }
}

// Orientation: a mirrored or upside-down image keeps all the rules above, so a few glyphs with
// an unmistakable direction are checked where their strokes must be.
TEST(CharacterRom, GlyphsAreUprightAndUnmirrored) {
    const std::string image = committed();
    ASSERT_EQ(image.size(), 1024u);
    const auto leftmost = [](std::uint8_t bits) { return std::countr_zero(bits); };
    const auto rightmost = [](std::uint8_t bits) { return 7 - std::countl_zero(bits); };
    // L: the stem in the leftmost face column on every row, the foot on the last row.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(row(image, 'L', i), 0x04) << "L row " << i;
    EXPECT_EQ(row(image, 'L', 6), 0x7C);
    // _ lies on the bottom row of the face, nowhere else.
    for (int i = 0; i < glyphBytes; ++i)
        EXPECT_EQ(row(image, '_', i) != 0, i == 6) << i;
    // / rises to the right, \ to the left.
    EXPECT_GT(leftmost(row(image, '/', 1)), leftmost(row(image, '/', 5)));
    EXPECT_LT(rightmost(row(image, '\\', 1)), rightmost(row(image, '\\', 5)));
    // The descender of p hangs below its bowl: the stem reaches the eighth row.
    EXPECT_NE(row(image, 'p', 7), 0);
    EXPECT_EQ(row(image, 'p', 0), 0);
}

// The generator's bit layout, shown on a minimal source, and its refusal of bad sources.
struct GeneratorCase {
    const char* name;
    std::string source;
    int errorLine; // 0 when the source is good
};

const std::string eightDark = ".......\n.......\n.......\n.......\n.......\n.......\n.......\n";

TEST(CharacterRomGenerator, WritesTheLayoutOrRefusesWithTheLine) {
    const GeneratorCase cases[] = {
        {"good", "; comment\n\n0x02 corners\n#......\n" + eightDark.substr(8) + "......#\n", 0},
        {"good without final newline", "0x7F\n" + eightDark + ".......", 0},
        {"short row", "0x02 x\n......\n", 2},
        {"long row", "0x02 x\n........\n", 2},
        {"wrong cell", "0x02 x\nX......\n", 2},
        {"code too large", "0x80 x\n" + eightDark + ".......\n", 1},
        {"label without code", "0xZZ x\n", 1},
        {"glyph twice", "0x05\n" + eightDark + ".......\n0x05\n", 10},
        {"stray text", "hello\n", 1},
        {"blank line inside a block", "0x03\n.......\n\n", 3},
        {"block cut short", "0x03\n.......\n.......\n", 3},
    };
    for (const GeneratorCase& c : cases) {
        SCOPED_TRACE(c.name);
        tesk::test::TempDir dir;
        tesk::test::writeFile(dir.file("in.txt"), c.source);
        const auto result = tesk::test::runCommand(
            std::string("'") + TESK_CHARMAP_TOOL + "' in.txt out.rom", dir.path());
        if (c.errorLine == 0) {
            EXPECT_EQ(result.status, 0) << result.standardError;
            const std::string image = readFile(dir.file("out.rom"));
            ASSERT_EQ(image.size(), 1024u);
            for (std::size_t i = 0; i < image.size(); ++i) {
                const bool corner = c.source.find("corners") != std::string::npos;
                const int expected = !corner ? 0 : i == 16 ? 0x02 : i == 23 ? 0x80 : 0;
                EXPECT_EQ(static_cast<std::uint8_t>(image[i]), expected) << "byte " << i;
            }
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.standardError.find("line " + std::to_string(c.errorLine) + ":"),
                      std::string::npos)
                << result.standardError;
            EXPECT_FALSE(tesk::test::fileExists(dir.file("out.rom")));
        }
    }
}

TEST(CharacterRomGenerator, MissingSourceFails) {
    tesk::test::TempDir dir;
    const auto result = tesk::test::runCommand(
        std::string("'") + TESK_CHARMAP_TOOL + "' absent.txt out.rom", dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(tesk::test::fileExists(dir.file("out.rom")));
}

} // namespace
