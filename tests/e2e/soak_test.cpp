// A long session under load: an emulated program prints without pause while the operator types,
// resets, hard-resets, toggles the cursor blink and the scan-line look and opens and closes
// prompts, over and over. The program must keep printing and answering throughout, end with
// Ctrl+Q and status 0, and hold its resident memory steady.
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

// The ROM page for this run: it configures both PIA control registers and then prints the codes
// 0x20-0x5F round and round, echoing every key that arrives in between. It lives in the ROM
// page, so neither the reset nor the hard reset (which clears RAM only) stops it for long.
std::vector<std::uint8_t> printerRom() {
    std::vector<std::uint8_t> page(256, 0xEA);
    const std::vector<std::uint8_t> code = {
        0xA9, 0xA7,       // FF00 LDA #$A7
        0x8D, 0x11, 0xD0, // FF02 STA KBDCR
        0x8D, 0x13, 0xD0, // FF05 STA DSPCR
        0xE8,             // FF08 loop: INX
        0x8A,             // FF09 TXA
        0x29, 0x3F,       // FF0A AND #$3F
        0x09, 0x20,       // FF0C ORA #$20
        0x8D, 0x12, 0xD0, // FF0E STA DSP
        0xAD, 0x11, 0xD0, // FF11 LDA KBDCR
        0x10, 0xF2,       // FF14 BPL loop
        0xAD, 0x10, 0xD0, // FF16 LDA KBD
        0x8D, 0x12, 0xD0, // FF19 STA DSP
        0x4C, 0x08, 0xFF, // FF1C JMP loop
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

    std::vector<long> resident;
    const auto end = Clock::now() + std::chrono::seconds(soakSeconds());
    for (int cycle = 0; Clock::now() < end; ++cycle) {
        SCOPED_TRACE(cycle);
        session.type("HELLO, TESK 0123456789\r");
        session.ctrl('b');
        session.ctrl('n');
        ASSERT_TRUE(printing());

        ASSERT_TRUE(user.open('t', "Enter terminal speed:"));
        ASSERT_TRUE(user.answer("Enter terminal speed:", cycle % 2 ? "60" : "400"));
        ASSERT_TRUE(user.waitForPrompt([](const PromptText& p) { return !p.open; }));
        ASSERT_TRUE(printing());

        session.ctrl('r');
        ASSERT_TRUE(printing());
        session.ctrl('h');
        ASSERT_TRUE(printing());

        ASSERT_TRUE(user.open('v', "Enter IRQ/BRK vector:"));
        session.type("12\x1b");
        ASSERT_TRUE(user.waitForPrompt([](const PromptText& p) { return !p.open; }));
        ASSERT_TRUE(printing());
        resident.push_back(residentKiB(session.process().pid()));
    }
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(user.errors(), "");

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
