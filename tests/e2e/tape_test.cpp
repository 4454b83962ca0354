// Tapes in the window, as a user plays one: F8 chooses the file on the prompt line, C100R and a
// read command load it, the caption follows the tape from cued to playing and, once it has run
// out, back to the plain caption; a saved tape written with F7 loads back. The tapes come from
// the tests' synthesiser.
#include "tape_synth.h"
#include "user.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

namespace tesk::e2e {
namespace {

constexpr KeySym f7 = 0xFFC4, f8 = 0xFFC5, f9 = 0xFFC6;

std::vector<std::uint8_t> someBytes() {
    std::mt19937 random(8);
    std::vector<std::uint8_t> bytes(16);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// "0300: B0 B1 ... B7" as the monitor shows eight bytes.
std::string dumpLine(unsigned address, const std::vector<std::uint8_t>& bytes, std::size_t from) {
    char text[64];
    int n = std::snprintf(text, sizeof text, "%04X:", address);
    for (std::size_t i = from; i < from + 8; ++i)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " %02X", bytes[i]);
    return text;
}

bool showsLine(const ScreenText& screen, const std::string& line) {
    for (const std::string& l : screen.lines())
        if (l == line) return true;
    return false;
}

// The cassette ROM has carried out the line and handed back to the monitor: "\" below it.
bool backAfter(const ScreenText& screen, const std::string& line) {
    const auto lines = screen.lines();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == line && lines[i + 1] == "\\") return true;
    return false;
}

TEST(TapeInTheWindow, ChosenWithF8LoadedByTheRomAndFollowedInTheCaption) {
    User user{readableSettings};
    const auto data = someBytes();
    test::TapeRecipe recipe;
    recipe.headerSeconds = 40; // long enough to see it play
    ASSERT_TRUE(test::writeTape(user.file("game.wav"), {data}, recipe));
    user.start();
    ASSERT_TRUE(user.waitForGreeting());
    EXPECT_EQ(user.session().title(), Session::caption);

    user.session().key(f8);
    ASSERT_TRUE(user.waitForPrompt(
        [](const PromptText& p) { return p.open && p.message == "Enter tape file to play:"; }));
    ASSERT_TRUE(user.answer("Enter tape file to play:", "game.wav"));
    ASSERT_TRUE(waitUntil([&] {
        return user.session().title() == "Tesk Apple 1 Emulator - tape game.wav 0:40/0:40 paused" ||
               user.session().title().find("tape game.wav 0:00/0:40 paused") != std::string::npos;
    })) << user.session().title();

    ASSERT_TRUE(user.typeLine("C100R"));
    ASSERT_TRUE(user.waitForText("C100: A9*")) << user.screen().dump();
    ASSERT_TRUE(user.typeLine("300.30FR"));
    // The read starts the tape: the caption says so while it plays, then the tape runs out and
    // the caption is the plain one again.
    EXPECT_TRUE(waitUntil(
        [&] { return user.session().title().find("/0:40 playing") != std::string::npos; }, 20s))
        << user.session().title();
    EXPECT_TRUE(waitUntil([&] { return user.session().title() == Session::caption; }, 60s))
        << user.session().title();
    ASSERT_TRUE(user.waitForScreen([](const ScreenText& s) { return s.lines().size() > 3; }));
    ASSERT_TRUE(user.typeLine("300.30F"));
    EXPECT_TRUE(user.waitForScreen([&](const ScreenText& s) {
        return showsLine(s, dumpLine(0x300, data, 0)) && showsLine(s, dumpLine(0x308, data, 8));
    })) << user.screen().dump();
    EXPECT_EQ(user.quit(), 0);
}

TEST(TapeInTheWindow, SavedWithF7AndLoadedBackWithTheCommandLinesTape) {
    User user{readableSettings};
    user.start();
    ASSERT_TRUE(user.waitForGreeting());
    ASSERT_TRUE(user.typeLine("300: 11 22 33 44 55 66 77 88"));
    user.session().key(f9); // full speed: the ten-second header goes by at once
    EXPECT_TRUE(waitUntil([&] {
        return user.session().title() == "Tesk Apple 1 Emulator - full speed";
    })) << user.session().title();
    user.session().key(f7);
    ASSERT_TRUE(user.answer("Enter file to record:", "saved.wav"));
    EXPECT_TRUE(waitUntil([&] {
        return user.session().title().find("tape saved.wav") != std::string::npos &&
               user.session().title().find("recording - full speed") != std::string::npos;
    })) << user.session().title()
        << "\n"
        << user.errors() << user.prompt().message;
    ASSERT_TRUE(user.typeLine("C100R"));
    ASSERT_TRUE(user.typeLine("300.307W"));
    ASSERT_TRUE(
        user.waitForScreen([](const ScreenText& s) { return backAfter(s, "300.307W"); }, 60s))
        << user.screen().dump();
    user.session().key(f7); // stops the recording
    user.session().key(f9);
    EXPECT_TRUE(waitUntil([&] { return user.session().title() == Session::caption; }))
        << user.session().title();
    EXPECT_EQ(user.quit(), 0);

    // A fresh start with the saved tape on the command line reads it back.
    User again{readableSettings};
    std::filesystem::copy_file(user.file("saved.wav"), again.file("saved.wav"));
    again.start({"--tape", "saved.wav"});
    ASSERT_TRUE(again.waitForGreeting());
    ASSERT_TRUE(again.typeLine("C100R"));
    ASSERT_TRUE(again.typeLine("400.407R"));
    ASSERT_TRUE(
        again.waitForScreen([](const ScreenText& s) { return backAfter(s, "400.407R"); }, 60s))
        << again.screen().dump();
    ASSERT_TRUE(again.typeLine("400.407"));
    EXPECT_TRUE(again.waitForText("0400: 11 22 33 44 55 66 77 88")) << again.screen().dump();
    EXPECT_EQ(again.quit(), 0);
}

TEST(TapeInTheWindow, ATerminationSignalClosesTheRecordingWhole) {
    User user{readableSettings};
    user.start({"--record", "term.wav"});
    ASSERT_TRUE(user.waitForGreeting());
    ASSERT_TRUE(user.typeLine("300: 12 34"));
    ASSERT_TRUE(user.waitForQuiet());
    ASSERT_EQ(kill(user.session().process().pid(), SIGTERM), 0);
    EXPECT_EQ(user.session().process().waitForExit(10s), 0);
    // The file is a sound file of the time the program ran, its header matching its samples.
    SF_INFO info{};
    SNDFILE* file = sf_open(user.file("term.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_GT(info.frames, 1000);
    std::array<char, 4096> log{};
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    EXPECT_EQ(std::string(log.data()).find("should be"), std::string::npos) << log.data();
    sf_close(file);
}

// A prompt runs an event loop of its own; a termination signal still ends the program as Ctrl+Q
// does, whichever prompt is open: the recording closed whole and the settings written.
TEST(TapeInTheWindow, ATerminationSignalEndsTheProgramWhileAPromptIsOpen) {
    const struct {
        const char* name;
        KeySym key;
        bool ctrl;
        const char* question;
    } prompts[] = {
        {"Ctrl+T", 't', true, "Enter terminal speed:"},
        {"F8", 0xFFC5, false, "Enter tape file to play:"},
    };
    for (const auto& prompt : prompts) {
        SCOPED_TRACE(prompt.name);
        User user{readableSettings};
        user.start({"--record", "term.wav"});
        ASSERT_TRUE(user.waitForGreeting());
        // Once the greeting's output has ended the monitor waits for a key, running on while the
        // prompt is open; output would wait for the prompt, and the recording with it.
        ASSERT_TRUE(user.waitForQuiet());
        user.session().ctrl('w'); // a setting to find in the file written at exit
        user.session().key(prompt.key, prompt.ctrl);
        ASSERT_TRUE(user.waitForPrompt(
            [&](const PromptText& p) { return p.open && p.message == prompt.question; }));
        ASSERT_EQ(kill(user.session().process().pid(), SIGTERM), 0);
        EXPECT_EQ(user.session().process().waitForExit(10s), 0);
        EXPECT_EQ(settingIn(user.file("tesk.cfg"), "writeInRom"), "0");
        SF_INFO info{};
        SNDFILE* file = sf_open(user.file("term.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        EXPECT_GT(info.frames, 1000);
        std::array<char, 4096> log{};
        sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
        EXPECT_EQ(std::string(log.data()).find("should be"), std::string::npos) << log.data();
        sf_close(file);
    }
}

} // namespace
} // namespace tesk::e2e
