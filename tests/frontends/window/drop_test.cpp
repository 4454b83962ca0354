// A dropped file opened by its kind, on SDL's dummy driver with the real prompt line: snapshots
// are restored as F3 restores them, text images load at once, sound files become the tape as
// with F8, anything else asks for its start address; the results as the window is told them, and
// standard error as the keys and dialogues write it. The files are real: snapshots from the
// writer, sound files from the tests' tape synthesiser through libsndfile.
#include "operator_fixture.h"
#include "tape_synth.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "frontends/window/caption.h"
#include "frontends/window/drop.h"
#include "frontends/window/tape_keys.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "media/tape_deck.h"
#include "messages.h"
#include "prompts/prompt.h"
#include "snapshot/rewind.h"
#include "snapshot/snapshot.h"

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tesk::test {
namespace {

// The magic number that opens a snapshot file (docs/snapshot-format.md).
const std::string snapshotMagic = "\x89TESK\r\n\x1A";

std::vector<std::uint8_t> snapshotOfTheMachine() {
    return encodeSnapshot(captureMachine(), SnapshotCompression::normal);
}

// A short tape: half a second of header and two bytes, in the format given (0: WAV).
void writeSound(const std::string& path, int format = 0) {
    test::TapeRecipe recipe;
    recipe.headerSeconds = 0.5;
    recipe.format = format;
    ASSERT_TRUE(test::writeTape(path, {{0x12, 0x34}}, recipe)) << path;
}

std::vector<std::string> windowTexts() {
    std::vector<std::string> texts;
    for (const WindowMessage& message : takeWindowMessages())
        texts.push_back(message.text);
    return texts;
}

class DropTest : public OperatorTest {
  protected:
    // The window as --notes starts it, so that what worked is told too.
    void SetUp() override {
        OperatorTest::SetUp();
        showMessagesInWindow(true);
        showNotesInWindow(true);
    }

    // Opens the file with the prompt's answers queued as key presses; returns standard error.
    std::string open(const std::string& name, const std::vector<std::string>& answers = {}) {
        for (const std::string& answer : answers)
            pushAnswer(answer);
        ::testing::internal::CaptureStderr();
        openDroppedFile(dir_.file(name));
        EXPECT_EQ(promptIsOpen(), 0);
        EXPECT_TRUE(queueEmpty()) << "the file asked fewer questions than expected";
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST(DropKinds, WhatReadsAsATextImage) {
    const struct {
        std::string head;
        bool text;
    } cases[] = {
        {"0300: A9 00\n", true},
        {"// a listing\r\n\r\n0280: a2 00\r\n", true},
        {"abcd:\n", true},
        {"\t0300: A9\n0301: 00\n", true}, // one line with an address is enough
        {"0300 A9 00\n", false},          // no colon
        {"300: A9 00\n", false},          // three digits
        {"030G: A9\n", false},
        {"hello world\n", false},
        {"", false},
        {std::string("0300: A9\n\0", 10), false}, // a NUL: binary
        {"0300: A9 \xC3\xA9\n", false},           // beyond ASCII
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(looksLikeTextImage(c.head), c.text);
    }
}

TEST_F(DropTest, EachFileGoesToTheFirstKindThatClaimsIt) {
    const std::vector<std::uint8_t> snapshot = snapshotOfTheMachine();
    std::vector<std::uint8_t> damaged = snapshot;
    damaged.resize(damaged.size() / 2);
    const std::string text = "0300: A9 00\n";
    const std::string sound = "a file of sound";
    const struct {
        std::string name;
        std::string contents; // the snapshot, a damaged one, a tape in the format, or these bytes
        std::string kind;
        int format = 0;
    } cases[] = {
        {"prog.txt", text, "text memory image"},
        {"listing", "// a listing\n" + text, "text memory image"},
        {"prog.bin", "\xA9\x00\x60", "binary memory image"},
        {"notes", "hi\n", "binary memory image"},
        {"empty", "", "binary memory image"},
        // The magic number decides, whatever the name, a text image's or a sound file's included;
        // a damaged file is still one, to be refused as F3 refuses it.
        {"game.snap", "snapshot", "snapshot"},
        {"game", "snapshot", "snapshot"},
        {"game.TXT", "snapshot", "snapshot"},
        {"game.wav", "snapshot", "snapshot"},
        {"cut.snap", "damaged", "snapshot"},
        {"magic-only", snapshotMagic, "snapshot"},
        {"almost.snap", snapshotMagic.substr(0, 7) + "\x1B", "binary memory image"},
        {"short.snap", snapshotMagic.substr(0, 5), "binary memory image"},
        // Sound: by its name, or, under any other, because libsndfile opens it.
        {"tape.wav", sound, "tape"},
        {"TAPE.WAV", sound, "tape"},
        {"tape.aiff", sound, "tape", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"tape.flac", sound, "tape", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"tape.ogg", sound, "tape", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"tape", sound, "tape"},
        {"tape.bin", sound, "tape"},
        {"tape.dat", sound, "tape", SF_FORMAT_AU | SF_FORMAT_PCM_16},
        {"noise.wav", "this is no sound\n", "tape"},
        {"nothing.mp3", "", "tape"},
        {"x.aif", "\x01\x02", "tape"},
        {"x.oga", "", "tape"},
        {"x.opus", "", "tape"},
        {"x.au", "", "tape"},
        {"x.snd", "", "tape"},
        {"wav", "\x01\x02", "binary memory image"}, // a name without its dot
        // A text image still comes before a sound file.
        {"image.wav", text, "text memory image"},
    };
    for (const auto& c : cases) {
        const std::string path = dir_.file(c.name);
        if (c.contents == "snapshot")
            writeFile(path, snapshot);
        else if (c.contents == "damaged")
            writeFile(path, damaged);
        else if (c.contents == sound)
            writeSound(path, c.format);
        else
            writeFile(path, c.contents);
        EXPECT_EQ(dropKindOf(path), c.kind) << c.name;
        std::filesystem::remove(path);
    }
    std::filesystem::create_directory(dir_.file("folder.wav"));
    EXPECT_EQ(dropKindOf(dir_.file("folder.wav")), "");
    EXPECT_EQ(dropKindOf(dir_.file("missing.snap")), "");
}

TEST_F(DropTest, ASnapshotIsRestoredAsF3RestoresIt) {
    const std::string name = dir_.file("saved.txt"); // a text image's name: the magic decides
    pokeMemory(0x2000, 0x11);
    PC = 0x1234;
    writeFile(name, snapshotOfTheMachine());
    pokeMemory(0x2000, 0x22);
    PC = 0x0300;
    startRewind();
    const auto ringEntry = [] {
        trueCycles += 2 * realCyclesPerSecond;
        rewindSliceEnd();
        return rewindFigures().entries;
    };
    ASSERT_EQ(ringEntry(), 1u);

    ASSERT_EQ(dropKindOf(name), "snapshot");
    EXPECT_EQ(open("saved.txt"), "");
    EXPECT_EQ(peekMemory(0x2000), 0x11);
    EXPECT_EQ(PC, 0x1234);
    EXPECT_NE(composeCaption(SDL_GetTicks()).find("Loaded " + name), std::string::npos)
        << composeCaption(SDL_GetTicks());
    EXPECT_EQ(rewindFigures().entries, 0u) << "the ring is emptied, as F3 empties it";

    // A damaged one, checked whole: the message on standard error, in the caption and on the
    // prompt line until Return, and the machine and the ring left as they were.
    ASSERT_EQ(ringEntry(), 1u);
    std::vector<std::uint8_t> bytes = snapshotOfTheMachine();
    bytes[bytes.size() / 2] ^= 0x40;
    writeFile(dir_.file("bad.snap"), bytes);
    pokeMemory(0x2000, 0x33);
    const std::string problem = dir_.file("bad.snap") + " is damaged (its CRC-32 does not match)";
    ASSERT_EQ(dropKindOf(dir_.file("bad.snap")), "snapshot");
    EXPECT_EQ(open("bad.snap", {""}), problem + "\n");
    EXPECT_EQ(peekMemory(0x2000), 0x33);
    EXPECT_NE(composeCaption(SDL_GetTicks()).find(problem), std::string::npos);
    EXPECT_EQ(rewindFigures().entries, 1u);
    EXPECT_EQ(windowTexts(), std::vector<std::string>{}) << "told as F3 tells it, not as Ctrl+L";
}

TEST_F(DropTest, ASoundFileBecomesTheTapeAsWithF8) {
    // Without the cassette ROM the card cannot go in, as with F8. (Each kind is checked first:
    // a file taken for a binary image would wait for its address.)
    writeSound(dir_.file("first.wav"));
    ASSERT_EQ(dropKindOf(dir_.file("first.wav")), "tape");
    // The failure waits on the prompt line for Return, as the dialogues' failures do.
    EXPECT_EQ(open("first.wav", {""}), "Could not load the cassette ROM rom/aci.rom\n");
    EXPECT_NE(composeCaption(SDL_GetTicks()).find("Could not load the cassette ROM"),
              std::string::npos);
    EXPECT_FALSE(aciPlugged());
    EXPECT_EQ(tapeState(), TapeState::none);

    std::filesystem::create_directory(dir_.file("rom"));
    std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/rom/aci.rom",
                               dir_.file("rom/aci.rom"));
    EXPECT_EQ(open("first.wav"), "");
    EXPECT_TRUE(aciPlugged()) << "the card is plugged in";
    EXPECT_EQ(tapeState(), TapeState::cued);
    EXPECT_EQ(tapeName(), "first.wav");
    EXPECT_NE(tapeCaptionText().find("tape first.wav"), std::string::npos) << tapeCaptionText();

    // A sound file under another name; then one named as sound that is not: refused as F8
    // refuses it, on standard error, the caption and the prompt line, and the tape before it
    // stays.
    writeSound(dir_.file("second.bin"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    ASSERT_EQ(dropKindOf(dir_.file("second.bin")), "tape");
    EXPECT_EQ(open("second.bin"), "");
    EXPECT_EQ(tapeName(), "second.bin");
    writeFile(dir_.file("notes.wav"), "this is no sound\n");
    ASSERT_EQ(dropKindOf(dir_.file("notes.wav")), "tape");
    EXPECT_TRUE(isUnreadableSound(dir_.file("notes.wav")));
    EXPECT_FALSE(isUnreadableSound(dir_.file("first.wav")));
    EXPECT_FALSE(isUnreadableSound(dir_.file("second.bin")));
    const std::string why =
        "Could not read '" + dir_.file("notes.wav") + "' as sound: Format not recognised.";
    push(keyEvent(SDLK_ESCAPE, 0));
    EXPECT_EQ(open("notes.wav"), why + "\n");
    EXPECT_NE(composeCaption(SDL_GetTicks()).find(why), std::string::npos);
    EXPECT_EQ(tapeName(), "second.bin");
    EXPECT_EQ(tapeState(), TapeState::cued);
}

// A snapshot saved without the cassette card unplugs it, tape and all, and the caption shows
// no tape afterwards.
TEST_F(DropTest, ASnapshotWithoutTheCardTakesTheTapeOutOfTheCaption) {
    writeFile(dir_.file("plain.snap"), snapshotOfTheMachine());
    std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/rom/aci.rom",
                               dir_.file("rom/aci.rom"));
    writeSound(dir_.file("game.wav"));
    EXPECT_EQ(open("game.wav"), "");
    showTapeStatus();
    EXPECT_NE(composeCaption(SDL_GetTicks()).find(" - tape game.wav "), std::string::npos)
        << composeCaption(SDL_GetTicks());
    EXPECT_EQ(open("plain.snap"), "");
    EXPECT_FALSE(aciPlugged());
    showTapeStatus();
    EXPECT_EQ(composeCaption(SDL_GetTicks()).find("tape"), std::string::npos)
        << composeCaption(SDL_GetTicks());
}

TEST_F(DropTest, TextImagesByExtensionOrContentLoadAtOnce) {
    writeFile(dir_.file("a.TXT"), "0300: 01 02\n");
    writeFile(dir_.file("b.mon"), "0310: 03\n");
    writeFile(dir_.file("c.hex"), "");
    writeFile(dir_.file("listing"), "// no extension\n0320: 04 05 06\n");
    EXPECT_EQ(open("a.TXT"), "");
    EXPECT_EQ(open("b.mon"), "");
    EXPECT_EQ(open("c.hex"), "");
    EXPECT_EQ(open("listing"), "");
    EXPECT_EQ(windowTexts(),
              (std::vector<std::string>{"loaded 2 bytes at 0300", "loaded 1 byte at 0310",
                                        "loaded 0 bytes", "loaded 3 bytes at 0320"}));
    EXPECT_EQ(peekMemory(0x0301), 0x02);
    EXPECT_EQ(peekMemory(0x0310), 0x03);
    EXPECT_EQ(peekMemory(0x0322), 0x06);
}

TEST_F(DropTest, OtherFilesAskForTheirStartAddress) {
    // Text that does not read as an image is loaded as bytes too.
    writeFile(dir_.file("prog.bin"), std::vector<std::uint8_t>{0xA9, 0x00, 0x60});
    writeFile(dir_.file("notes"), "hi\n");
    EXPECT_EQ(open("prog.bin", {"0280"}), "");
    EXPECT_EQ(open("notes", {"0400"}), "");
    EXPECT_EQ(windowTexts(),
              (std::vector<std::string>{"loaded 3 bytes at 0280", "loaded 3 bytes at 0400"}));
    EXPECT_EQ(peekMemory(0x0282), 0x60);
    EXPECT_EQ(peekMemory(0x0400), 'h');

    // A wrong address is refused as Ctrl+L refuses it; Escape loads nothing and says nothing.
    EXPECT_EQ(open("prog.bin", {"zz"}), "Invalid address for start\n");
    push(keyEvent(SDLK_ESCAPE, 0));
    EXPECT_EQ(open("prog.bin"), "");
    EXPECT_EQ(windowTexts(), (std::vector<std::string>{"Invalid address for start"}));
    EXPECT_EQ(peekMemory(0x0000), 0x00);
}

TEST_F(DropTest, WhatIsNoRegularFileIsReportedWithoutAQuestion) {
    std::filesystem::create_directory(dir_.file("folder"));
    EXPECT_EQ(open("folder"), "Could not open " + dir_.file("folder") + "\n");
    EXPECT_EQ(open("missing.txt"), "Could not open " + dir_.file("missing.txt") + "\n");
    EXPECT_EQ(windowTexts(),
              (std::vector<std::string>{"Could not open " + dir_.file("folder"),
                                        "Could not open " + dir_.file("missing.txt")}));
}

} // namespace
} // namespace tesk::test
