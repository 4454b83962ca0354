// The operator's control keys and setting prompts, seen in the window and in the settings file
// the program leaves behind. A monitor page that only loops keeps the screen still, so every
// change on it comes from the key under test.
#include "user.h"

#include <gtest/gtest.h>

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

TEST(ControlKeys, FullScreenAndBack) {
    User user{readableSettings, idle};
    user.start();
    user.session().ctrl('f');
    ASSERT_TRUE(waitUntil([&] { return user.session().coversScreen(); }, 5s));
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "fullscreen"), "1");

    // The next start opens full screen at once; Ctrl+F brings the window back.
    User again{test::readFile(user.file("tesk.cfg")), idle};
    again.start();
    EXPECT_TRUE(waitUntil([&] { return again.session().coversScreen(); }, 5s));
    again.session().ctrl('f');
    EXPECT_TRUE(waitUntil(
        [&] { return !again.session().coversScreen() && again.session().windowSize() == size(2); },
        5s));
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

} // namespace
} // namespace tesk::e2e
