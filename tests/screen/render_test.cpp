// Rendering at pixel level on the dummy video driver, against a model of the drawing rules
// written here: each emulated pixel an n x n square (n x n-1 with scan lines), bits 1-7 from
// left to right, empty cells as glyph 0, the steady cursor only when the cursor does not blink.
#include "screen_fixture.h"

#include "screen/blink.h"

#include <array>
#include <atomic>
#include <string>

namespace tesk::test {
namespace {

using RenderTest = ScreenTest;

// The whole frame that the terminal's contents should give.
std::vector<std::uint8_t> expectedFrame(int n, bool scanlines, int cursor, std::uint8_t green) {
    const auto rom = fixtureCharacterRom();
    const int width = 280 * n, height = 192 * n;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width * height), 0);
    auto lit = [&](int code, int i, int j) {
        return (rom[static_cast<std::size_t>(code * 8 + i)] >> j) & 1;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int row = y / (8 * n), column = x / (7 * n);
            const int i = (y % (8 * n)) / n, j = (x % (7 * n)) / n + 1;
            if (scanlines && y % n == n - 1) continue;
            bool on = lit(terminalCell(row, column), i, j);
            if (cursor >= 0 && row == getCursorRow() && column == getCursorColumn())
                on = on || lit(cursor, i, j);
            if (on) frame[static_cast<std::size_t>(y * width + x)] = green;
        }
    return frame;
}

void print(const std::string& text) {
    for (char c : text)
        putTerminalChar(static_cast<std::uint8_t>(c));
}

TEST_F(RenderTest, RedrawMatchesTheModelAtEveryScale) {
    struct Case {
        int n;
        int scanline;
        int blink;
        int block;
    };
    const Case cases[] = {
        {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0},
        {1, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 1, 0}, {3, 1, 1, 1}, {1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << ", scanline " << c.scanline << ", blink "
                                        << c.blink << ", block " << c.block);
        openScreen(c.n);
        setScanline(c.scanline);
        setBlinkCursor(c.blink);
        setBlockCursor(c.block);
        resetTerminal();
        // A test glyph in the first and the last cell, text between, the cursor after it.
        print(std::string(1, static_cast<char>(testGlyph)) + "AB\r");
        for (int row = 1; row < 23; ++row)
            print("\r");
        print(std::string(39, 'A') + static_cast<char>(testGlyph));
        print("A#");
        redrawScreen();
        const int cursor = c.blink ? -1 : (c.block ? 1 : 64);
        const auto expected = expectedFrame(c.n, c.scanline != 0, cursor, green);
        const auto actual = snapshot();
        ASSERT_EQ(actual.size(), expected.size());
        std::size_t wrong = 0, first = 0;
        for (std::size_t k = 0; k < actual.size(); ++k)
            if (actual[k] != expected[k] && wrong++ == 0) first = k;
        EXPECT_EQ(wrong, 0u) << "first wrong pixel at x " << first % (280u * c.n) << ", y "
                             << first / (280u * c.n);
    }
}

TEST_F(RenderTest, GlyphBitsMapLeftToRightFromBitOne) {
    openScreen(1);
    lockScreen();
    SDL_FillRect(surface, nullptr, 0);
    drawGlyph(10, 20, 0, 255, 0, testGlyph);
    unlockScreen();
    // Row 0 is 0x01: nothing. Row 1 is 0x02: only the leftmost pixel. Row 2 is 0x80: the seventh.
    for (int x = 9; x < 18; ++x) {
        EXPECT_EQ(pixel(x, 20), 0) << "x " << x;
        EXPECT_EQ(pixel(x, 21), x == 10 ? green : 0) << "x " << x;
        EXPECT_EQ(pixel(x, 22), x == 16 ? green : 0) << "x " << x;
    }
}

TEST_F(RenderTest, ScanlinesAtScaleOneHideEverything) {
    openScreen(1);
    setScanline(1);
    setBlinkCursor(0);
    resetTerminal();
    print("###");
    redrawScreen();
    for (std::uint8_t value : snapshot())
        ASSERT_EQ(value, 0);
}

TEST_F(RenderTest, BlackGlyphIsFullSquaresAndLeavesScanlinesOn) {
    openScreen(2);
    setScanline(1);
    lockScreen();
    SDL_FillRect(surface, nullptr, 255);
    drawGlyphBlack(14, 16, testGlyph);
    unlockScreen();
    EXPECT_EQ(getScanline(), 1);
    const auto rom = fixtureCharacterRom();
    const auto pixels = snapshot();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 14; ++x) {
            const bool set =
                (rom[static_cast<std::size_t>(testGlyph * 8 + y / 2)] >> (x / 2 + 1)) & 1;
            EXPECT_EQ(pixels[static_cast<std::size_t>((16 + y) * 560 + 14 + x)], set ? 0 : 255)
                << "x " << x << ", y " << y;
        }
    EXPECT_EQ(pixels[static_cast<std::size_t>(15 * 560 + 14)], 255) << "nothing outside the glyph";
}

TEST_F(RenderTest, DrawingFollowsAReplacedVideoMode) {
    openScreen(2);
    setBlinkCursor(0);
    resetTerminal();
    openScreen(1); // the old surface is gone; drawing must use the new one
    print("#");
    EXPECT_EQ(snapshot(), expectedFrame(1, false, 64, green));
}

// Runs fn on a thread of its own and reports whether it finished within the timeout, so a
// deadlock fails the test instead of hanging it.
bool finishesOnItsOwnThread(void (*fn)(), int timeoutMs = 10000) {
    static std::atomic<bool> done;
    static void (*body)();
    done = false;
    body = fn;
    SDL_Thread* thread = SDL_CreateThread(
        [](void*) {
            body();
            done = true;
            return 0;
        },
        nullptr);
    if (!thread) return false;
    if (!waitFor([] { return done.load(); }, timeoutMs)) return false;
    SDL_WaitThread(thread, nullptr);
    return true;
}

TEST_F(RenderTest, RedrawInsideAHeldLockTakesItAgain) {
    openScreen(2);
    setBlinkCursor(0);
    resetTerminal();
    // As a prompt does: hold the lock, and redraw from inside it on the same thread.
    EXPECT_TRUE(finishesOnItsOwnThread([] {
        suspendCursorBlink();
        lockScreen();
        lockScreen();
        putTerminalChar('A');
        unlockScreen();
        unlockScreen();
        resumeCursorBlink();
    }));
    EXPECT_EQ(terminalCell(0, 0), 'A');
    // Released as often as taken: another thread can now draw.
    EXPECT_TRUE(finishesOnItsOwnThread([] { putTerminalChar('B'); }));
    EXPECT_EQ(terminalCell(0, 1), 'B');
}

TEST_F(RenderTest, LockHeldOnceMoreThanReleasedStillExcludesOthers) {
    openScreen(1);
    setBlinkCursor(0);
    resetTerminal();
    lockScreen();
    lockScreen();
    unlockScreen();
    std::atomic<bool> drew{false};
    SDL_Thread* other = SDL_CreateThread(
        [](void* flag) {
            putTerminalChar('A');
            static_cast<std::atomic<bool>*>(flag)->store(true);
            return 0;
        },
        &drew);
    ASSERT_NE(other, nullptr);
    SDL_Delay(200); // room for a faulty lock to let the other thread through
    EXPECT_FALSE(drew.load());
    unlockScreen();
    EXPECT_TRUE(waitFor([&] { return drew.load(); }));
    SDL_WaitThread(other, nullptr);
}

TEST_F(RenderTest, CharacterRomLoadsFromTheWorkingDirectory) {
    std::filesystem::remove(dir.file("rom/charmap.rom"));
    EXPECT_EQ(loadCharacterRom(), 0);
    writeFile(dir.file("rom/charmap.rom"), std::vector<std::uint8_t>(8, 0xFE)); // glyph 0 only
    EXPECT_EQ(loadCharacterRom(), 1);
    // The glyphs beyond the short file are blank, not what an earlier image held there.
    openScreen(1);
    lockScreen();
    SDL_FillRect(surface, nullptr, 0);
    drawGlyph(0, 0, 0, 255, 0, testGlyph);
    drawGlyph(7, 0, 0, 255, 0, 0);
    unlockScreen();
    const auto pixels = snapshot();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 14; ++x)
            EXPECT_EQ(pixels[static_cast<std::size_t>(y * 280 + x)], x < 7 ? 0 : green)
                << "x " << x << ", y " << y;
}

TEST_F(RenderTest, CharacterRomThatIsNoRegularFileCountsAsMissing) {
    for (const NotRegular kind : notRegularKinds) {
        SCOPED_TRACE(describe(kind));
        std::filesystem::remove_all(dir.file("rom/charmap.rom"));
        makeNotRegular(dir.file("rom/charmap.rom"), kind);
        EXPECT_EQ(loadCharacterRom(), 0);
    }
}

// Read when the program is loaded, before any test or fixture can change them.
const std::array<int, 4> settingsAtStartUp = {getPixelSize(), getScanline(), getFullscreen(),
                                              getBlockCursor()};

TEST_F(RenderTest, SettingsStartAtTheirDefaultsAndAreStoredWithoutChecks) {
    EXPECT_EQ(settingsAtStartUp, (std::array<int, 4>{2, 0, 0, 0}));
    EXPECT_EQ(
        (std::array<int, 4>{getPixelSize(), getScanline(), getFullscreen(), getBlockCursor()}),
        settingsAtStartUp)
        << "the fixture starts from the start-up values";
    for (int value : {-1, 0, 7}) {
        setPixelSize(value);
        setScanline(value);
        setFullscreen(value);
        setBlockCursor(value);
        EXPECT_EQ(getPixelSize(), value);
        EXPECT_EQ(getScanline(), value);
        EXPECT_EQ(getFullscreen(), value);
        EXPECT_EQ(getBlockCursor(), value);
    }
}

} // namespace
} // namespace tesk::test
