// A long session under load: an emulated program prints without pause while the operator types,
// resets, hard-resets, toggles the cursor blink and the scan-line look and opens and closes
// prompts, over and over. The program must keep printing throughout, echo every key typed, show
// each command's effect (a reset restarts the program, a hard reset clears the screen, the
// scan-line look follows Ctrl+N, the settings written at exit follow Ctrl+B, Ctrl+N and the
// speed prompt), end with Ctrl+Q and status 0, and hold its resident memory steady.
//
// The run lasts TESK_SOAK_SECONDS seconds (150 by default). For a release check, run it for an
// hour by starting the test program directly, which has no CTest timeout:
//   TESK_SOAK_SECONDS=3600 build/default/tests/e2e/e2e_soak_test
#include "user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tesk::e2e {
namespace {

// The ROM page for this run: it configures both PIA control registers, prints the reset mark
// once, and then prints the codes 0x20-0x3F (no letter among them) round and round, echoing
// every key that arrives in between. It lives in the ROM page, so neither the reset nor the
// hard reset (which clears RAM only) stops it for long.
constexpr char resetMark = ']';
std::vector<std::uint8_t> printerRom() {
    std::vector<std::uint8_t> page(256, 0xEA);
    const std::vector<std::uint8_t> code = {
        0xA9, 0xA7,            // FF00 LDA #$A7
        0x8D, 0x11,      0xD0, // FF02 STA KBDCR
        0x8D, 0x13,      0xD0, // FF05 STA DSPCR
        0xA9, resetMark,       // FF08 LDA #']'
        0x8D, 0x12,      0xD0, // FF0A STA DSP
        0xE8,                  // FF0D loop: INX
        0x8A,                  // FF0E TXA
        0x29, 0x1F,            // FF0F AND #$1F
        0x09, 0x20,            // FF11 ORA #$20
        0x8D, 0x12,      0xD0, // FF13 STA DSP
        0xAD, 0x11,      0xD0, // FF16 LDA KBDCR
        0x10, 0xF2,            // FF19 BPL loop
        0xAD, 0x10,      0xD0, // FF1B LDA KBD
        0x8D, 0x12,      0xD0, // FF1E STA DSP
        0x4C, 0x0D,      0xFF, // FF21 JMP loop
    };
    std::copy(code.begin(), code.end(), page.begin());
    page[0xFC] = 0x00; // reset vector: $FF00
    page[0xFD] = 0xFF;
    return page;
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The letters on the screen and the reset marks, in reading order: everything but the printed
// codes and the cursor.
std::string keysAndMarks(const ScreenText& screen) {
    std::string seen;
    for (const std::string& row : screen.rows)
        for (char c : row)
            if ((c >= 'A' && c <= 'Z') || c == resetMark) seen += c;
    return seen;
}

// With scan lines every second pixel row of the terminal (scale 2) is black.
bool scanLinesShown(const Picture& picture) {
    for (int y = 1; y < 384 && y < picture.height; y += 2)
        for (int x = 0; x < picture.width; ++x)
            if (picture.at(x, y) != 0) return false;
    return true;
}

int soakSeconds() {
    const char* text = std::getenv("TESK_SOAK_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 150;
}

TEST(Soak, PrintingProgramUnderOperatorCommands) {
    User user{"blinkCursor=1\n", User::Roms::idleMonitor};
    test::writeFile(user.file("rom/monitor.rom"), printerRom());
    user.start();
    Session& session = user.session();

    // Within a few seconds several cells change: the program prints and answers. (The blinking
    // cursor alone changes one.)
    auto printing = [&] {
        const ScreenText before = user.screen();
        return user.waitForScreen(
            [&](const ScreenText& now) {
                int changed = 0;
                for (std::size_t r = 0; r < now.rows.size(); ++r)
                    for (std::size_t c = 0; c < 40; ++c)
                        changed += now.rows[r][c] != before.rows[r][c];
                return changed >= 3;
            },
            10s);
    };
    ASSERT_TRUE(printing());

    // Types a letter and waits for its echo: the last letter on the screen. The letters of a
    // cycle follow each other without repeats, so the echo is told from an older letter.
    auto typeAndSee = [&](char letter) {
        session.type(std::string(1, letter));
        return user.waitForScreen([&](const ScreenText& now) {
            const std::string seen = keysAndMarks(now);
            return !seen.empty() && seen.back() == letter;
        });
    };

    std::vector<long> resident;
    int cycles = 0;
    const auto end = Clock::now() + std::chrono::seconds(soakSeconds());
    for (int cycle = 0; Clock::now() < end; ++cycle, ++cycles) {
        SCOPED_TRACE(cycle);
        for (char letter : std::string("TESK"))
            ASSERT_TRUE(typeAndSee(letter)) << "no echo of " << letter << "\n"
                                            << user.screen().dump();
        session.type("\r");
        session.ctrl('b');
        session.ctrl('n');
        const bool scanLines = cycle % 2 == 0;
        ASSERT_TRUE(waitUntil([&] { return scanLinesShown(session.picture()) == scanLines; }, 10s))
            << "scan lines should be " << (scanLines ? "on" : "off");
        ASSERT_TRUE(printing());

        ASSERT_TRUE(user.open('t', "Enter terminal speed:"));
        ASSERT_TRUE(user.answer("Enter terminal speed:", cycle % 2 ? "60" : "400"));
        ASSERT_TRUE(user.waitForPrompt([](const PromptText& p) { return !p.open; }));
        ASSERT_TRUE(printing());

        // A reset starts the program again: its mark follows the letter typed before it.
        ASSERT_TRUE(typeAndSee('R'));
        session.ctrl('r');
        ASSERT_TRUE(user.waitForScreen([](const ScreenText& now) {
            const std::string seen = keysAndMarks(now);
            const std::size_t r = seen.rfind('R');
            return r != std::string::npos && seen.find(resetMark, r) != std::string::npos;
        })) << user.screen().dump();
        ASSERT_TRUE(printing());
        // A hard reset clears the screen: no letter is left, and the mark comes first.
        ASSERT_TRUE(typeAndSee('H'));
        session.ctrl('h');
        ASSERT_TRUE(user.waitForScreen([](const ScreenText& now) {
            const std::string seen = keysAndMarks(now);
            return now.rows[0][0] == resetMark &&
                   seen.find_first_not_of(resetMark) == std::string::npos;
        })) << user.screen().dump();
        ASSERT_TRUE(printing());

        ASSERT_TRUE(user.open('v', "Enter IRQ/BRK vector:"));
        session.type("12\x1b");
        ASSERT_TRUE(user.waitForPrompt([](const PromptText& p) { return !p.open; }));
        ASSERT_TRUE(printing());
        resident.push_back(residentKiB(session.process().pid()));
    }
    // One more blink toggle after an even number of cycles, so that a toggle that does nothing
    // cannot pass for an even number of them.
    if (cycles % 2 == 0) session.ctrl('b');
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(user.errors(), "");
    // Each cycle toggled the blink and the scan lines once; the last one answered the speed.
    const std::string settings = user.file("tesk.cfg");
    EXPECT_EQ(settingIn(settings, "blinkCursor"), "0");
    EXPECT_EQ(settingIn(settings, "scanline"), cycles % 2 ? "1" : "0");
    EXPECT_EQ(settingIn(settings, "terminalSpeed"), (cycles - 1) % 2 ? "60" : "400");

    // Steady: after the first cycles have warmed every cache up, the resident size may wobble
    // but not climb.
    ASSERT_GE(resident.size(), 4u);
    const long settled = resident[resident.size() / 4];
    const long last = resident.back();
    std::printf("resident memory: first %ld KiB, settled %ld KiB, last %ld KiB over %zu cycles\n",
                resident.front(), settled, last, resident.size());
    EXPECT_LE(last, settled + settled / 10 + 1024);
}

} // namespace
} // namespace tesk::e2e
