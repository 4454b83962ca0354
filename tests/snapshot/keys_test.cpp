// F2 and F3 through the window's input step on SDL's dummy driver, with the emulation thread
// running a program that prints all the time (so the thread is often waiting for the screen lock
// that the prompt holds): the file is written, read back into the running machine, and every
// failure is reported in the caption and leaves the machine and the files as they were; a
// snapshot whose tape is gone is loaded, and the caption says both.
#include "operator_fixture.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "frontends/window/caption.h"
#include "frontends/window/event_step.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine_programs.h"
#include "media/tape_deck.h"
#include "messages.h"
#include "screen/terminal.h"
#include "snapshot/snapshot.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tesk {
namespace {

class SnapshotKeys : public test::OperatorTest {
  protected:
    void SetUp() override {
        OperatorTest::SetUp();
        setTerminalSpeed(0);
        test::placeEcho(0x0300, true);
        PC = 0x0300;
        setEmulationSpeed(1000, 50);
        setFullSpeed(true);
        startEmulation();
    }
    void TearDown() override {
        stopEmulation();
        OperatorTest::TearDown();
    }

    // F2 or F3, then the answer to the prompt (and a Return for a failure's message).
    static void press(SDLKey key, const std::string& answer, bool dismiss = false) {
        test::push(test::keyEvent(key, 0));
        test::pushAnswer(answer);
        if (dismiss) test::pushKey(SDLK_RETURN);
        ASSERT_EQ(pollInput(), 1);
        EXPECT_TRUE(test::queueEmpty()) << "every key was taken";
    }

    static std::string caption() { return composeCaption(SDL_GetTicks()); }

    // Marks in memory that the program never touches, read while the machine stands still.
    static void mark(Byte value) {
        pauseEmulation();
        for (Address a = 0x2000; a < 0x2100; ++a)
            pokeMemory(a, value);
        resumeEmulation();
    }
    static bool marked(Byte value) {
        pauseEmulation();
        bool all = true;
        for (Address a = 0x2000; a < 0x2100; ++a)
            all = all && peekMemory(a) == value;
        resumeEmulation();
        return all;
    }
    static std::uint64_t cycles() {
        pauseEmulation();
        const std::uint64_t now = trueCycles;
        resumeEmulation();
        return now;
    }
};

TEST_F(SnapshotKeys, F2SavesTheRunningMachineAndF3PutsItBack) {
    mark(0x11);
    ASSERT_TRUE(test::waitUntil([] { return cycles() > 20'000; }));
    press(SDLK_F2, "game.snap");
    EXPECT_NE(caption().find("Saved game.snap"), std::string::npos) << caption();
    Snapshot saved;
    ASSERT_FALSE(readSnapshotFile("game.snap", saved));
    EXPECT_EQ(saved.memory[0x2000], 0x11);
    EXPECT_EQ(saved.processor.pc >= 0x0300 && saved.processor.pc < 0x031B, true);

    mark(0x22);
    // Far enough on that the machine cannot come back there between the load and the look.
    ASSERT_TRUE(test::waitUntil([&] { return cycles() > saved.processor.trueCycles + 300'000; },
                                std::chrono::minutes(1)));
    const std::uint64_t before = cycles();
    press(SDLK_F3, "game.snap");
    EXPECT_NE(caption().find("Loaded game.snap"), std::string::npos) << caption();
    EXPECT_TRUE(marked(0x11));
    const std::uint64_t after = cycles();
    EXPECT_GE(after, saved.processor.trueCycles);
    EXPECT_LT(after, before) << "back at the saved point";
    // ... and running on from there.
    EXPECT_TRUE(test::waitUntil([&] { return cycles() > after + 20'000; }));
}

TEST_F(SnapshotKeys, ASnapshotWhoseTapeIsGoneLoadsAndTheCaptionSaysBoth) {
    showMessagesInWindow(true); // as the window does at start-up
    Snapshot withTape = takeSnapshot();
    const std::string gone = std::filesystem::absolute("gone.wav").string();
    withTape.cassette = CassetteState{true, {}, {gone, TapeState::cued, 0, 1000, false}};
    ASSERT_FALSE(
        writeSnapshotFile("tape.snap", encodeSnapshot(withTape, SnapshotCompression::normal)));
    press(SDLK_F3, "tape.snap");
    EXPECT_EQ(caption(), std::string(windowCaption) +
                             " - Loaded tape.snap; The snapshot's tape is not in the deck: Could "
                             "not open '" +
                             gone + "'");
    EXPECT_TRUE(aciPlugged());
    EXPECT_EQ(tapeState(), TapeState::none);
}

TEST_F(SnapshotKeys, FailuresAreReportedAndChangeNothing) {
    mark(0x33);
    press(SDLK_F2, "missing/game.snap", true);
    EXPECT_NE(caption().find("Could not write missing/game.snap"), std::string::npos) << caption();

    test::writeFile("junk.snap", std::string("no snapshot at all"));
    press(SDLK_F3, "junk.snap", true);
    EXPECT_NE(caption().find("junk.snap is not a Tesk snapshot"), std::string::npos) << caption();
    EXPECT_TRUE(marked(0x33));

    press(SDLK_F3, "nowhere.snap", true);
    EXPECT_NE(caption().find("Could not open nowhere.snap"), std::string::npos) << caption();
    EXPECT_TRUE(marked(0x33));

    // Escape at the name: nothing is written, nothing is said.
    resetCaption();
    test::push(test::keyEvent(SDLK_F2, 0));
    test::pushText("quiet.snap");
    test::pushKey(SDLK_ESCAPE);
    ASSERT_EQ(pollInput(), 1);
    EXPECT_FALSE(test::fileExists("quiet.snap"));
    EXPECT_EQ(caption(), windowCaption);
}

TEST_F(SnapshotKeys, ANameStartingWithTildeSlashIsUnderTheHomeFolder) {
    std::optional<std::string> saved;
    if (const char* home = std::getenv("HOME")) saved = home;
    std::filesystem::create_directory("home");
    const std::string home = (std::filesystem::current_path() / "home").string();
    setenv("HOME", home.c_str(), 1);
    mark(0x44);
    press(SDLK_F2, "~/game.snap");
    EXPECT_TRUE(test::fileExists("home/game.snap")) << caption();
    EXPECT_NE(caption().find("Saved " + home + "/game.snap"), std::string::npos) << caption();
    mark(0x55);
    press(SDLK_F3, "~/game.snap");
    EXPECT_TRUE(marked(0x44)) << caption();
    // Only "~/" at the start: "~game.snap" is a name in the working folder.
    press(SDLK_F3, "~game.snap", true);
    EXPECT_NE(caption().find("Could not open ~game.snap"), std::string::npos) << caption();
    if (saved)
        setenv("HOME", saved->c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace
} // namespace tesk
