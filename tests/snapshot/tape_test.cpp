// The cassette card and its deck in snapshots, on the real machine with tapes from the tests'
// synthesiser: a load cut in two by a snapshot (kept in memory, or written to a file and read
// back) goes on to the same bytes and the same cycle as one straight load; a tape whose file is
// gone leaves the deck empty with one line; the memory map at 0xC000-0xC1FF is always the
// snapshot's, card or no card; the command line's tape options go on top of a snapshot; and a
// step of the rewind ring takes the tape back with the machine.
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "frontends/headless/run.h"
#include "headless_runs.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "media/tape_deck.h"
#include "messages.h"
#include "snapshot/rewind.h"
#include "snapshot/snapshot.h"
#include "start_up_state.h"
#include "tape_synth.h"
#include "test_files.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tesk {
namespace {

constexpr Address loadAt = 0x0300;
constexpr std::size_t loadSize = 256;
// Far enough into the run that the header is over and the bytes are coming: the tape starts at
// the ROM's first read, a few thousand cycles in, and its header lasts four seconds.
constexpr std::uint64_t halfway = 4'800'000;

std::vector<std::uint8_t> tapeBytes() {
    std::mt19937 random(64);
    std::vector<std::uint8_t> bytes(loadSize);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

std::vector<std::uint8_t> loaded() {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < loadSize; ++i)
        bytes.push_back(peekMemory(static_cast<Address>(loadAt + i)));
    return bytes;
}

void expectSameDeck(const TapeDeckState& a, const TapeDeckState& b) {
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.recording, b.recording);
}

class SnapshotTape : public test::StartUpTest {
  protected:
    void SetUp() override {
        StartUpTest::SetUp();
        test::copyRoms(dir.path());
        ASSERT_TRUE(test::writeTape(dir.file("game.wav"), {tapeBytes()}));
        test::writeFile(dir.file("typed.txt"), std::string("C100R\n0300.03FFR\n"));
    }
    void TearDown() override { showMessagesInWindow(false); }

    // The headless machine with the arguments, to the end of the load and an idle wait after it
    // unless the arguments cap it sooner; snapshot, when given, is the one it starts from.
    static HeadlessResult run(std::vector<std::string> args,
                              const std::optional<Snapshot>& snapshot = {}) {
        args.insert(args.begin(), {"--idle", "3000000", "--max-cycles", "400000000"});
        HeadlessOptions options = test::headlessOptions(args);
        if (snapshot) options.snapshot = snapshot;
        return runHeadlessMachine(options, nullptr);
    }

    // The machine stopped half-way through the load of game.wav.
    Snapshot halfLoaded() {
        const HeadlessResult half =
            run({"--tape", dir.file("game.wav"), "--type", dir.file("typed.txt"), "--max-cycles",
                 std::to_string(halfway)});
        EXPECT_EQ(half.stop, HeadlessStop::cycleCap);
        return captureMachine();
    }

    test::TempDir dir;
};

TEST_F(SnapshotTape, AHalfPlayedTapeGoesOnByteExactFromTheSnapshot) {
    const HeadlessResult straight =
        run({"--tape", dir.file("game.wav"), "--type", dir.file("typed.txt")});
    ASSERT_EQ(straight.stop, HeadlessStop::idle);
    ASSERT_EQ(loaded(), tapeBytes()) << "the straight load reads the tape";
    const std::uint64_t endCycles = trueCycles;
    const Address endPc = PC;
    const TapeDeckState endDeck = captureTapeDeck();
    EXPECT_EQ(endDeck.state, TapeState::ended);

    test::restoreStartUpState();
    const Snapshot half = halfLoaded();
    ASSERT_TRUE(half.cassette);
    const TapeDeckState& deck = half.cassette->deck;
    EXPECT_EQ(deck.state, TapeState::playing);
    EXPECT_EQ(deck.path, dir.file("game.wav"));
    EXPECT_GT(deck.position, 4 * realCyclesPerSecond) << "past the header";
    EXPECT_LT(deck.position + realCyclesPerSecond / 5, deck.length) << "bytes still to come";
    EXPECT_NE(loaded(), tapeBytes()) << "the load is not over";
    const std::string file = dir.file("half.snap");
    ASSERT_FALSE(writeSnapshotFile(file, encodeSnapshot(half, SnapshotCompression::normal)));

    // Put back in a machine that has neither card nor tape: all of it as it was.
    test::restoreStartUpState();
    ASSERT_FALSE(aciPlugged());
    restoreMachine(half);
    EXPECT_TRUE(aciPlugged());
    EXPECT_EQ(aciOutputLevel(), half.cassette->output);
    EXPECT_EQ(aciRom(), half.cassette->rom);
    expectSameDeck(captureTapeDeck(), deck);
    Snapshot fromFile;
    ASSERT_FALSE(readSnapshotFile(file, fromFile));
    ASSERT_TRUE(fromFile.cassette);
    EXPECT_EQ(fromFile.cassette->output, half.cassette->output);
    EXPECT_EQ(fromFile.cassette->rom, half.cassette->rom);
    expectSameDeck(fromFile.cassette->deck, deck);

    // Run on, from the snapshot in memory and from the file: the load ends as the straight one.
    struct Way {
        const char* name;
        std::vector<std::string> args;
        std::optional<Snapshot> snapshot;
    };
    const Way ways[] = {{"in memory", {}, half}, {"from the file", {"--snapshot", file}, {}}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        test::restoreStartUpState();
        EXPECT_EQ(run(way.args, way.snapshot).stop, HeadlessStop::idle);
        EXPECT_EQ(loaded(), tapeBytes());
        EXPECT_EQ(trueCycles, endCycles);
        EXPECT_EQ(PC, endPc);
        expectSameDeck(captureTapeDeck(), endDeck);
    }
}

TEST_F(SnapshotTape, EveryStateOfTheDeckComesBackThroughAFile) {
    const std::string tape = dir.file("game.wav");
    // Each sets the deck up on a plugged card; the tape starts at the first read of the input.
    struct Case {
        const char* name;
        void (*make)(const std::string& tape);
    };
    const Case cases[] = {
        {"no tape", [](const std::string&) {}},
        {"cued", [](const std::string& t) { ASSERT_FALSE(loadTape(t)); }},
        {"paused half-way",
         [](const std::string& t) {
             ASSERT_FALSE(loadTape(t));
             aciRead(0xC081);
             trueCycles += 2 * realCyclesPerSecond;
             aciRead(0xC081);
             playPauseTape();
         }},
        {"run out",
         [](const std::string& t) {
             ASSERT_FALSE(loadTape(t));
             aciRead(0xC081);
             trueCycles += 60 * realCyclesPerSecond;
             aciRead(0xC081);
         }},
        {"playing, the output high, a recording under way",
         [](const std::string& t) {
             ASSERT_FALSE(loadTape(t));
             ASSERT_FALSE(startRecording("out.wav"));
             aciRead(0xC081); // flips the output too
             trueCycles += realCyclesPerSecond;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::restoreStartUpState();
        trueCycles = 5'000'000;
        plugAci();
        plugTapeDeck();
        c.make(tape);
        const Snapshot saved = captureMachine();
        ASSERT_TRUE(saved.cassette);
        ASSERT_FALSE(saveSnapshot("deck.snap"));

        test::restoreStartUpState();
        ASSERT_FALSE(loadSnapshot("deck.snap"));
        ASSERT_TRUE(aciPlugged());
        EXPECT_EQ(aciOutputLevel(), saved.cassette->output);
        TapeDeckState expected = saved.cassette->deck;
        expected.recording = false; // a recording is never resumed
        expectSameDeck(captureTapeDeck(), expected);
        EXPECT_FALSE(tapeRecording());
        Snapshot back;
        ASSERT_FALSE(readSnapshotFile("deck.snap", back));
        EXPECT_EQ(back.cassette->deck.recording, saved.cassette->deck.recording);
    }
}

TEST_F(SnapshotTape, ATapeThatNoLongerOpensLeavesTheDeckEmptyWithOneLine) {
    const std::string tape = dir.file("game.wav");
    const std::string keep = test::readFile(tape);
    struct Case {
        const char* name;
        void (*spoil)(const std::string& tape);
        const char* says; // empty: the tape opens and is at the saved place
    };
    const Case cases[] = {
        {"removed", [](const std::string& t) { std::filesystem::remove(t); }, "Could not open"},
        {"now a text file",
         [](const std::string& t) { test::writeFile(t, std::string("no sound here\n")); },
         "as sound"},
        {"now a FIFO",
         [](const std::string& t) {
             std::filesystem::remove(t);
             test::makeNotRegular(t, test::NotRegular::fifo);
         },
         "Could not open"},
        {"a longer tape at the same place",
         [](const std::string& t) {
             test::TapeRecipe longer;
             longer.headerSeconds = 6;
             ASSERT_TRUE(test::writeTape(t, {tapeBytes()}, longer));
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::restoreStartUpState();
        std::filesystem::remove(tape);
        test::writeFile(tape, keep);
        const Snapshot half = halfLoaded();
        ASSERT_FALSE(saveSnapshot("half.snap"));
        c.spoil(tape);

        test::restoreStartUpState();
        showMessagesInWindow(true);
        testing::internal::CaptureStderr();
        const auto problem = loadSnapshot("half.snap");
        const std::string errors = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(problem) << "the snapshot itself is good: " << problem->message;
        EXPECT_EQ(PC, half.processor.pc);
        EXPECT_EQ(trueCycles, half.processor.trueCycles);
        EXPECT_EQ(copyMemoryRange(0, 0xFFFF), half.memory);
        EXPECT_TRUE(aciPlugged());
        EXPECT_EQ(aciOutputLevel(), half.cassette->output);
        const std::vector<WindowMessage> shown = takeWindowMessages();
        if (!*c.says) {
            EXPECT_EQ(errors, "");
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(tapeState(), TapeState::playing);
            EXPECT_EQ(tapePositionCycles(), half.cassette->deck.position);
            EXPECT_GT(tapeLengthCycles(), half.cassette->deck.length);
            continue;
        }
        EXPECT_EQ(tapeState(), TapeState::none);
        const std::string line = "The snapshot's tape is not in the deck: ";
        ASSERT_TRUE(errors.starts_with(line)) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line";
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_NE(errors.find(tape), std::string::npos) << "names the file: " << errors;
        ASSERT_EQ(shown.size(), 1u) << "and the window shows it";
        EXPECT_EQ(shown[0].text + "\n", errors);
    }
}

// Fills 0xC000-0xC1FF of the RAM beneath the card with value.
void fillCardRange(Byte value) {
    for (unsigned a = aciFirst; a < aciEnd; ++a)
        pokeMemory(static_cast<Address>(a), value);
}

// What the processor reads at 0xC100-0xC1FF (the ROM page: no flip, no input).
std::vector<Byte> romPageRead() {
    std::vector<Byte> bytes;
    for (unsigned a = aciRomFirst; a < aciEnd; ++a)
        bytes.push_back(readByte(static_cast<Address>(a)));
    return bytes;
}

TEST_F(SnapshotTape, TheMemoryMapAtC000IsTheSnapshotsCardOrNoCard) {
    fillCardRange(0x5A);
    ASSERT_TRUE(plugAci());
    plugTapeDeck();
    const std::vector<Byte> rom(aciRom().begin(), aciRom().end());
    ASSERT_EQ(romPageRead(), rom);
    ASSERT_FALSE(saveSnapshot("card.snap"));

    test::restoreStartUpState();
    fillCardRange(0xA5);
    ASSERT_FALSE(saveSnapshot("plain.snap"));

    // The card's snapshot into the plain machine: the card answers, the RAM beneath is saved.
    ASSERT_FALSE(loadSnapshot("card.snap"));
    EXPECT_TRUE(aciPlugged());
    EXPECT_EQ(romPageRead(), rom);
    EXPECT_EQ(readByte(0xC000), rom[0]) << "the I/O page reads the ROM's bytes";
    EXPECT_EQ(peekMemory(0xC123), 0x5A);

    // The plain snapshot into a machine with the card, a tape and a recording: all gone, and
    // the recording closed whole.
    ASSERT_FALSE(loadTape(dir.file("game.wav")));
    ASSERT_FALSE(startRecording(dir.file("out.wav")));
    aciWrite(0xC000);
    trueCycles += realCyclesPerSecond / 10;
    ASSERT_FALSE(loadSnapshot("plain.snap"));
    EXPECT_FALSE(aciPlugged());
    EXPECT_EQ(romPageRead(), std::vector<Byte>(0x100, 0xA5));
    EXPECT_EQ(readByte(0xC000), 0xA5);
    writeByte(0xC010, 0x77);
    EXPECT_EQ(peekMemory(0xC010), 0x77) << "plain memory again";
    EXPECT_EQ(tapeState(), TapeState::none);
    EXPECT_FALSE(tapeRecording());
    SF_INFO info{};
    SNDFILE* recorded = sf_open(dir.file("out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(recorded, nullptr);
    EXPECT_NEAR(static_cast<double>(info.frames), recordingRate / 10.0, 2.0);
    sf_close(recorded);
}

TEST_F(SnapshotTape, TheCommandLinesTapeOptionsGoOnTopOfTheSnapshot) {
    ASSERT_TRUE(test::writeTape(dir.file("other.wav"), {{1, 2, 3}}));
    const Snapshot half = halfLoaded();
    ASSERT_FALSE(saveSnapshot("half.snap"));
    test::restoreStartUpState();
    fillCardRange(0x33);
    ASSERT_FALSE(saveSnapshot("plain.snap"));

    // Another tape: in the deck at its start, in place of the snapshot's; the card as saved.
    test::restoreStartUpState();
    run({"--snapshot", "half.snap", "--tape", dir.file("other.wav"), "--max-instructions", "1"});
    EXPECT_TRUE(aciPlugged());
    EXPECT_EQ(tapeName(), "other.wav");
    EXPECT_LT(tapePositionCycles(), 100u);

    // The plain machine with --cassette: the card is plugged in over the saved memory.
    test::restoreStartUpState();
    run({"--snapshot", "plain.snap", "--cassette", "--max-instructions", "1"});
    EXPECT_TRUE(aciPlugged());
    EXPECT_EQ(peekMemory(0xC100), 0x33);
    EXPECT_EQ(readByte(0xC100), aciRom()[0]);

    // A recording goes on from the snapshot's moment: as many samples as the run's cycles make,
    // none for the cycles before the snapshot. The snapshot's tape stays.
    test::restoreStartUpState();
    const std::string out = dir.file("out.wav");
    run({"--snapshot", "half.snap", "--record", out, "--max-cycles", "1023000"});
    EXPECT_EQ(tapeName(), "game.wav");
    SF_INFO info{};
    SNDFILE* recorded = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(recorded, nullptr);
    EXPECT_NEAR(static_cast<double>(info.frames), recordingRate, 10.0);
    sf_close(recorded);
}

TEST_F(SnapshotTape, ARewindStepTakesTheTapeBackWithTheMachine) {
    // 0x0300: LDA $C081; JMP $0300: the program listens to the tape all the time.
    const Byte listen[] = {0xAD, 0x81, 0xC0, 0x4C, 0x00, 0x03};
    for (std::size_t i = 0; i < sizeof listen; ++i)
        pokeMemory(static_cast<Address>(0x0300 + i), listen[i]);
    PC = 0x0300;
    ASSERT_TRUE(plugAci());
    plugTapeDeck();
    ASSERT_FALSE(loadTape(dir.file("game.wav")));
    setEmulationSpeed(1000, 50);
    startRewind();
    const std::uint64_t started = trueCycles;
    while (trueCycles < started + 3 * realCyclesPerSecond)
        runSlice();
    const std::uint64_t before = tapePositionCycles();
    const auto step = rewindOneSecond();
    ASSERT_TRUE(step);
    const TapeDeckState deck = captureTapeDeck();
    EXPECT_EQ(deck.state, TapeState::playing);
    // The tape began at the program's first read, within an instruction of the start.
    EXPECT_NEAR(static_cast<double>(deck.position), static_cast<double>(step->to - started), 8);
    EXPECT_LT(deck.position + realCyclesPerSecond / 2, before);
    stopRewind();
}

} // namespace
} // namespace tesk
