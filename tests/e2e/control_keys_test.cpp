// The operator's control keys and setting prompts, seen in the window and in the settings file
// the program leaves behind. A monitor page that only loops keeps the screen still, so every
// change on it comes from the key under test.
#include "user.h"

#include <gtest/gtest.h>
#include <optional>

#include <algorithm>

namespace tesk::e2e {
namespace {

constexpr auto idle = User::Roms::idleMonitor;
constexpr std::uint32_t greenPixel = 0x00FF00;

std::pair<int, int> size(int n) {
    return {280 * n, 192 * n};
}

TEST(ControlKeys, PixelSizePromptResizesTheWindow) {
    User user{readableSettings, idle};
    user.start();
    ASSERT_EQ(user.session().windowSize(), size(2));

    ASSERT_TRUE(user.open('p', "Enter 1 or 2 for pixel size:"));
    ASSERT_TRUE(user.answer("Enter 1 or 2 for pixel size:", "1"));
    EXPECT_TRUE(waitUntil([&] { return user.session().windowSize() == size(1); }, 5s));
    // The terminal is drawn again at the new size: the block cursor in the top-left cell.
    EXPECT_TRUE(
        user.waitForScreen([](const ScreenText& s) { return s.cursor() == std::pair(0, 0); }));

    ASSERT_TRUE(user.open('p', "Enter 1 or 2 for pixel size:"));
    ASSERT_TRUE(user.answer("Enter 1 or 2 for pixel size:", "3"));
    EXPECT_TRUE(user.waitForError("Invalid size for pixel\n"));
    EXPECT_EQ(user.session().windowSize(), size(1));

    ASSERT_TRUE(user.open('p', "Enter 1 or 2 for pixel size:"));
    ASSERT_TRUE(user.answer("Enter 1 or 2 for pixel size:", "2"));
    EXPECT_TRUE(waitUntil([&] { return user.session().windowSize() == size(2); }, 5s));

    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "pixelSize"), "2");
}

TEST(ControlKeys, EscapeLeavesAPromptWithoutEffectAndTheCloseButtonIsIgnoredThere) {
    User user{readableSettings, idle};
    user.start();
    ASSERT_TRUE(user.open('p', "Enter 1 or 2 for pixel size:"));
    user.session().type("1");
    ASSERT_TRUE(user.waitForPrompt([](const PromptText& p) { return p.input.rfind("1", 0) == 0; }));
    // The prompt takes every event, the close request included.
    user.session().clickCloseButton();
    user.session().type("\x1b");
    ASSERT_TRUE(user.waitForPrompt([](const PromptText& p) { return !p.open; }));
    EXPECT_TRUE(user.session().process().running());
    EXPECT_EQ(user.session().windowSize(), size(2));
    EXPECT_EQ(user.errors(), "");
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "pixelSize"), "2");
}

TEST(ControlKeys, ScanLinesOnlyAtScaleTwo) {
    User user{readableSettings, idle};
    user.start();
    // The steady block cursor fills the top-left cell: at scale 2 both window rows of its first
    // emulated row are lit, and the scan-line look darkens the second.
    ASSERT_TRUE(waitUntil([&] { return user.session().picture().at(0, 1) == greenPixel; }, 5s));
    user.session().ctrl('n');
    EXPECT_TRUE(waitUntil(
        [&] {
            const Picture p = user.session().picture();
            return p.at(0, 0) == greenPixel && p.at(0, 1) == 0;
        },
        5s));
    user.session().ctrl('n');
    EXPECT_TRUE(waitUntil([&] { return user.session().picture().at(0, 1) == greenPixel; }, 5s));

    ASSERT_TRUE(user.open('p', "Enter 1 or 2 for pixel size:"));
    ASSERT_TRUE(user.answer("Enter 1 or 2 for pixel size:", "1"));
    ASSERT_TRUE(waitUntil([&] { return user.session().windowSize() == size(1); }, 5s));
    user.session().ctrl('n');
    // The prompt opens only after the key before it was handled; closing it redraws, and the
    // cursor would vanish if Ctrl+N had switched the look on at scale 1.
    ASSERT_TRUE(user.open('t', "Enter terminal speed:"));
    user.session().type("\x1b");
    EXPECT_TRUE(
        user.waitForScreen([](const ScreenText& s) { return s.cursor() == std::pair(0, 0); }));
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "scanline"), "0");
}

TEST(ControlKeys, CursorShapeAndBlinking) {
    User user{"", idle}; // blinking '@' by default
    user.start();
    auto cell = [&] { return user.screen().rows[0][0]; };
    EXPECT_TRUE(waitUntil([&] { return cell() == '@'; }, 5s));
    EXPECT_TRUE(waitUntil([&] { return cell() == ' '; }, 5s));
    user.session().ctrl('c');
    EXPECT_TRUE(waitUntil([&] { return cell() == cursorMark; }, 5s));

    // Blinking off: after the next redraw the cursor stays, which a blink would undo within
    // half a second.
    user.session().ctrl('b');
    user.session().ctrl('n');
    ASSERT_TRUE(waitUntil([&] { return cell() == cursorMark; }, 5s));
    const auto until = Clock::now() + 1500ms;
    bool steady = true;
    while (steady && Clock::now() < until)
        steady = cell() == cursorMark;
    EXPECT_TRUE(steady);

    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "blinkCursor"), "0");
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "blockCursor"), "1");
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "scanline"), "1");
}

// Without a window manager, a key sent in the moment a full-screen switch moves the window
// can go to the window being left. Each key here is sent again only when the state it must
// change has not changed, so a lost key cannot pass for a working one, nor be counted twice.
bool toggleFullScreen(User& user, bool wantCovered) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        user.session().ctrl('f');
        if (waitUntil([&] { return user.session().coversScreen() == wantCovered; }, 3s))
            return true;
    }
    return false;
}

std::optional<int> quitFromFullScreen(User& user) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        user.session().ctrl('q');
        if (const std::optional<int> status = user.session().process().waitForExit(3s))
            return status;
    }
    return std::nullopt;
}

TEST(ControlKeys, FullScreenAndBack) {
    User user{readableSettings, idle};
    user.start();
    ASSERT_TRUE(toggleFullScreen(user, true));
    EXPECT_EQ(quitFromFullScreen(user), 0);
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "fullscreen"), "1");

    // The next start opens full screen at once; Ctrl+F brings the window back.
    User again{test::readFile(user.file("tesk.cfg")), idle};
    again.start();
    EXPECT_TRUE(waitUntil([&] { return again.session().coversScreen(); }, 5s));
    EXPECT_TRUE(toggleFullScreen(again, false));
    EXPECT_TRUE(waitUntil([&] { return again.session().windowSize() == size(2); }, 5s));
    EXPECT_TRUE(
        again.waitForScreen([](const ScreenText& s) { return s.cursor() == std::pair(0, 0); }));
    EXPECT_EQ(again.quit(), 0);
    EXPECT_EQ(settingIn(again.file("tesk.cfg"), "fullscreen"), "0");
}

TEST(ControlKeys, TogglesAndTerminalSpeedReachTheSettingsFile) {
    User user{readableSettings, idle};
    user.start();
    user.session().ctrl('e');
    user.session().ctrl('w');
    ASSERT_TRUE(user.open('t', "Enter terminal speed:"));
    ASSERT_TRUE(user.answer("Enter terminal speed:", "120"));
    ASSERT_TRUE(user.waitForPrompt([](const PromptText& p) { return !p.open; }));
    EXPECT_EQ(user.quit(), 0);
    const std::string cfg = user.file("tesk.cfg");
    EXPECT_EQ(settingIn(cfg, "ram8k"), "1");
    EXPECT_EQ(settingIn(cfg, "writeInRom"), "0");
    EXPECT_EQ(settingIn(cfg, "terminalSpeed"), "120");
}

// Answers a whole dialogue: each question in turn with its answer, then waits for it to close.
bool dialogue(User& user, char key, const std::vector<std::pair<std::string, std::string>>& qa) {
    if (!user.open(key, qa.front().first)) return false;
    for (const auto& [question, text] : qa)
        if (!user.answer(question, text)) return false;
    return user.waitForPrompt([](const PromptText& p) { return !p.open; });
}

bool saveBinary(User& user, const std::string& file, const std::string& start,
                const std::string& end) {
    return dialogue(user, 's',
                    {{"Enter file to save:", file},
                     {"Enter (A)scii or (B)inary:", "B"},
                     {"Enter starting address:", start},
                     {"Enter ending address:", end}});
}

TEST(ControlKeys, VectorPromptAndTheWritableRomPage) {
    User user{readableSettings, idle};
    user.start();
    ASSERT_TRUE(dialogue(user, 'v', {{"Enter IRQ/BRK vector:", "1a"}}));
    ASSERT_TRUE(saveBinary(user, "v1.bin", "FFFE", "FFFF"));
    EXPECT_EQ(test::readFile(user.file("v1.bin")), std::string("\x1A\x00", 2));
    // Ctrl+W protects the ROM page: the next vector is dropped.
    user.session().ctrl('w');
    ASSERT_TRUE(dialogue(user, 'v', {{"Enter IRQ/BRK vector:", "FF00"}}));
    ASSERT_TRUE(saveBinary(user, "v2.bin", "FFFE", "FFFF"));
    EXPECT_EQ(test::readFile(user.file("v2.bin")), std::string("\x1A\x00", 2));
    user.session().ctrl('w');
    ASSERT_TRUE(dialogue(user, 'v', {{"Enter IRQ/BRK vector:", "FF00"}}));
    ASSERT_TRUE(saveBinary(user, "v3.bin", "FFFE", "FFFF"));
    EXPECT_EQ(test::readFile(user.file("v3.bin")), std::string("\x00\xFF", 2));
    EXPECT_EQ(user.quit(), 0);
}

TEST(ControlKeys, EightKibibyteLimit) {
    User user{readableSettings, idle};
    test::writeFile(user.file("edge.txt"), "1FFE: 11 22 33 44 \n");
    user.start();
    user.session().ctrl('e');
    ASSERT_TRUE(dialogue(
        user, 'l', {{"Enter file to load:", "edge.txt"}, {"Enter (A)scii or (B)inary:", "A"}}));
    ASSERT_TRUE(saveBinary(user, "limited.bin", "1FFE", "2001"));
    EXPECT_EQ(test::readFile(user.file("limited.bin")), std::string("\x11\x22\x00\x00", 4));
    user.session().ctrl('e');
    ASSERT_TRUE(dialogue(
        user, 'l', {{"Enter file to load:", "edge.txt"}, {"Enter (A)scii or (B)inary:", "A"}}));
    ASSERT_TRUE(saveBinary(user, "full.bin", "1FFE", "2001"));
    EXPECT_EQ(test::readFile(user.file("full.bin")), "\x11\x22\x33\x44");
    EXPECT_EQ(user.quit(), 0);
}

// A ROM page that prints without pause: the codes 0x20-0x5F round and round.
std::vector<std::uint8_t> printerRom() {
    std::vector<std::uint8_t> page(256, 0xEA);
    const std::vector<std::uint8_t> code = {
        0xE8,             // FF00 INX
        0x8A,             // FF01 TXA
        0x29, 0x3F,       // FF02 AND #$3F
        0x09, 0x20,       // FF04 ORA #$20
        0x8D, 0x12, 0xD0, // FF06 STA DSP
        0x4C, 0x00, 0xFF, // FF09 JMP $FF00
    };
    std::copy(code.begin(), code.end(), page.begin());
    page[0xFC] = 0x00; // reset vector: $FF00
    page[0xFD] = 0xFF;
    return page;
}

int shownCharacters(const ScreenText& screen) {
    int count = 0;
    for (const std::string& line : screen.lines())
        for (char c : line)
            count += c != ' ';
    return count;
}

TEST(ControlKeys, TerminalSpeedPacesTheOutput) {
    // At one character a second the screen stays nearly empty; the margins below are wide
    // enough for any machine, since unpaced output fills the screen in a moment.
    User user{readableSettings + "terminalSpeed=1\n", idle};
    test::writeFile(user.file("rom/monitor.rom"), printerRom());
    user.start();
    ASSERT_TRUE(user.waitForScreen([](const ScreenText& s) { return shownCharacters(s) >= 1; }));
    const auto watchUntil = Clock::now() + 1500ms;
    int most = 0;
    while (Clock::now() < watchUntil)
        most = std::max(most, shownCharacters(user.screen()));
    EXPECT_LE(most, 8);

    ASSERT_TRUE(dialogue(user, 't', {{"Enter terminal speed:", "5000"}}));
    EXPECT_TRUE(user.waitForScreen([](const ScreenText& s) { return shownCharacters(s) >= 400; }));
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "terminalSpeed"), "5000");
}

} // namespace
} // namespace tesk::e2e
