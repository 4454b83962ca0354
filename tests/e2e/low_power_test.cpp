// The window with --low-power, whose main loop sleeps until it has work: everything a person
// does still works, and each piece of work wakes it. A missed wake shows here as a wait that
// does not end: a type-in whose next key does not go once the monitor took the last, a
// caption message that stays, a quit that is not seen. How little it costs is measured by
// bench/window, never here.
#include "user.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

namespace tesk::e2e {
namespace {

const std::vector<std::string> lowPower{"--low-power"};

std::vector<std::string> with(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--low-power");
    return arguments;
}

TEST(LowPower, TypesInAFileThenTakesKeysAndAPromptAndQuitsByCtrlQ) {
    User user{readableSettings};
    // Every key of the type-in goes once the monitor has taken the one before.
    test::writeFile(user.file("session.txt"), "300: 11 22 33 44\n300.303\n");
    user.start(with({"--type", "session.txt"}));
    ASSERT_TRUE(user.waitForText("0300: 11 22 33 44")) << user.screen().dump();

    // Keys typed one by one, each after the echo of the one before.
    ASSERT_TRUE(user.waitForQuiet());
    ASSERT_TRUE(user.typeLine("301.302"));
    EXPECT_TRUE(user.waitForText("0301: 22 33")) << user.screen().dump();

    // A dialogue on the prompt line, answered key by key, writes its file.
    ASSERT_TRUE(user.open('s', "Enter file to save:"));
    ASSERT_TRUE(user.answer("Enter file to save:", "saved.txt"));
    ASSERT_TRUE(user.answer("Enter (A)scii or (B)inary:", "A"));
    ASSERT_TRUE(user.answer("Enter starting address:", "0300"));
    ASSERT_TRUE(user.answer("Enter ending address:", "0303"));
    EXPECT_TRUE(waitUntil(
        [&] {
            return test::fileExists(user.file("saved.txt")) &&
                   test::readFile(user.file("saved.txt")).find("0300: 11 22 33 44") !=
                       std::string::npos;
        },
        10s));
    // The machine goes on taking keys once the prompt has closed.
    ASSERT_TRUE(user.typeLine("302"));
    EXPECT_TRUE(user.waitForText("0302: 33")) << user.screen().dump();

    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "blockCursor"), "1");
}

// Takes eight keys into 0x0300 and shows nothing until it has them all, then a '*': no output
// wakes the loop meanwhile, only the keys being taken. Started from the reset vector.
const std::vector<std::uint8_t> quietReader = {
    0xA9, 0xA7, 0x8D, 0x11, 0xD0, 0xA2, 0x00,        // LDA #$A7, STA KBDCR, LDX #0
    0xAD, 0x11, 0xD0, 0x10, 0xFB,                    // wait: LDA KBDCR, BPL wait
    0xAD, 0x10, 0xD0, 0x9D, 0x00, 0x03, 0xE8,        // LDA KBD, STA $0300,X, INX
    0xE0, 0x08, 0xD0, 0xF0,                          // CPX #8, BNE wait
    0xA9, 0xAA, 0x8D, 0x12, 0xD0, 0x4C, 0x9C, 0x02}; // LDA #'*', STA DSP, JMP to itself

TEST(LowPower, AProgramThatTakesKeysSilentlyGetsTheWholeTypeIn) {
    User user{readableSettings};
    test::writeFile(user.file("reader.bin"), quietReader);
    test::writeFile(user.file("vector.bin"), std::vector<std::uint8_t>{0x80, 0x02});
    test::writeFile(user.file("keys.txt"), std::string("ABCDEFGH"));
    user.start(
        with({"--load", "reader.bin@280", "--load", "vector.bin@FFFC", "--type", "keys.txt"}));
    ASSERT_TRUE(user.waitForText("*")) << user.screen().dump();
    ASSERT_TRUE(user.open('s', "Enter file to save:"));
    ASSERT_TRUE(user.answer("Enter file to save:", "keys.bin"));
    ASSERT_TRUE(user.answer("Enter (A)scii or (B)inary:", "B"));
    ASSERT_TRUE(user.answer("Enter starting address:", "0300"));
    ASSERT_TRUE(user.answer("Enter ending address:", "0307"));
    EXPECT_TRUE(waitUntil(
        [&] {
            return test::fileExists(user.file("keys.bin")) &&
                   test::readFile(user.file("keys.bin")) == "\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8";
        },
        10s));
    EXPECT_EQ(user.quit(), 0);
}

TEST(LowPower, ACaptionMessageLeavesOnTimeWhileNothingElseHappens) {
    User user{readableSettings};            // no blink thread: nothing else wakes the loop
    user.start({"--low-power", "--notes"}); // a toggle's note is the timed message
    ASSERT_TRUE(user.waitForGreeting());
    ASSERT_TRUE(user.waitForQuiet());
    Session& session = user.session();
    session.ctrl('c');
    const auto shown = [&] {
        return session.title().find("block cursor: off") != std::string::npos;
    };
    ASSERT_TRUE(waitUntil(shown, 5s)) << session.title();
    const auto seen = Clock::now();
    // The message stays its 2 s from the key: it has gone well before the loop's longest
    // sleep would have ended without a wake for it.
    ASSERT_TRUE(waitUntil([&] { return !shown(); }, 3500ms)) << session.title();
    EXPECT_GE(Clock::now() - seen, 1s);
    EXPECT_EQ(session.title(), Session::caption);
    EXPECT_EQ(user.quit(), 0);
}

TEST(LowPower, ATerminationSignalEndsAnIdleRunAsCtrlQDoes) {
    User user{readableSettings};
    user.start(lowPower);
    ASSERT_TRUE(user.waitForGreeting());
    ASSERT_TRUE(user.waitForQuiet());
    ASSERT_EQ(kill(user.session().process().pid(), SIGTERM), 0);
    EXPECT_EQ(user.session().process().waitForExit(10s), 0);
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "blockCursor"), "1");
}

TEST(LowPower, TheCloseButtonEndsIt) {
    User user{readableSettings};
    user.start(lowPower);
    ASSERT_TRUE(user.waitForGreeting());
    user.session().clickCloseButton();
    EXPECT_EQ(user.session().process().waitForExit(10s), 0);
}

} // namespace
} // namespace tesk::e2e
