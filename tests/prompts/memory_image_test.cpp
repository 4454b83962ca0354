// Memory images: the save and load dialogues driven through Ctrl+S and Ctrl+L with real key
// events, the exact bytes of the files they write, and the loaders against hand-made files.
#include "operator_fixture.h"

#include "frontends/window/event_step.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "media/image_files.h"
#include "messages.h"
#include "prompts/memory_image.h"
#include "prompts/prompt.h"
#include "screen/terminal.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tesk::test {
namespace {

// Each test talks to the dialogues through the real event queue and judges them by three things:
// the text on stderr, the bytes in the file and the cells of memory. save() and load() wrap
// dialogue() and hand back what was printed, so an empty string stands for success. Tests that
// need the exit by Escape, or answers longer than the queue, drive the prompt themselves.
class MemoryImageTest : public OperatorTest {
  protected:
    // Opens a dialogue with its control key and answers each question; a spare Escape behind the
    // answers ends a dialogue that asks more than expected. Returns whether the Escape was left.
    bool dialogue(SDLKey key, const std::vector<std::string>& answers) {
        // Everything is queued before the single pollInput call, because that one call has to
        // carry the dialogue from its first question to its end.
        push(controlKey(key));
        for (const std::string& answer : answers)
            pushAnswer(answer);
        // If the dialogue asked one question more, it would consume this Escape and the poll below
        // would find the queue empty. If it ended early, an unread answer key would come out
        // first. Both make the result false.
        pushKey(SDLK_ESCAPE);
        EXPECT_EQ(pollInput(), 1);
        SDL_Event left;
        return SDL_PollEvent(&left) == 1 && left.type == SDL_KEYDOWN &&
               left.key.keysym.sym == SDLK_ESCAPE;
    }

    std::string save(const std::vector<std::string>& answers) {
        ::testing::internal::CaptureStderr();
        // A failed expectation does not stop the helper, so the capture is always closed by the
        // next line; gtest allows just one stderr capture at a time.
        EXPECT_TRUE(dialogue(SDLK_s, answers));
        return ::testing::internal::GetCapturedStderr();
    }

    std::string load(const std::vector<std::string>& answers) {
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(dialogue(SDLK_l, answers));
        return ::testing::internal::GetCapturedStderr();
    }

    // Distinct neighbouring values make a shifted or swapped byte visible. Both casts wrap, the
    // address past FFFF to 0000 and the value past FF to 00.
    static void pokeCounting(Address from, int count, Byte first) {
        for (int i = 0; i < count; ++i)
            pokeMemory(static_cast<Address>(from + i), static_cast<Byte>(first + i));
    }
};

// Ten bytes from 0000 give a full line of eight and a line of two at 0008. Every byte is followed
// by a space, the last line has no newline, and the header drops the folder.
TEST_F(MemoryImageTest, TextSaveWritesHeaderAndLinesOfEight) {
    std::filesystem::create_directory("dir");
    pokeCounting(0x0000, 10, 0xA0);
    EXPECT_EQ(save({"dir/prog.txt", "A", "0000", "0009"}), "");
    EXPECT_EQ(readFile("dir/prog.txt"), "// Tesk Save - prog.txt\n"
                                        "\n"
                                        "0000: A0 A1 A2 A3 A4 A5 A6 A7 \n"
                                        "0008: A8 A9 ");
}

// Lines break where the address is a multiple of eight, not after eight bytes: from 0003 the first
// line holds five bytes, up to 0007, and the next starts at 0008. The mode and the hex digits may
// be lower case.
TEST_F(MemoryImageTest, TextSaveStartingOffAMultipleOfEight) {
    pokeCounting(0x0003, 8, 0x13);
    EXPECT_EQ(save({"p.txt", "a", "0003", "000a"}), "");
    EXPECT_EQ(readFile("p.txt"), "// Tesk Save - p.txt\n"
                                 "\n"
                                 "0003: 13 14 15 16 17 \n"
                                 "0008: 18 19 1A ");
}

// The end address belongs to the range, so equal start and end save one byte rather than none.
TEST_F(MemoryImageTest, OneAddressRange) {
    pokeMemory(0x1234, 0x5C);
    EXPECT_EQ(save({"one.txt", "A", "1234", "1234"}), "");
    EXPECT_EQ(readFile("one.txt"), "// Tesk Save - one.txt\n\n1234: 5C ");
    EXPECT_EQ(save({"one.bin", "B", "1234", "1234"}), "");
    EXPECT_EQ(readFile("one.bin"), std::string(1, '\x5C'));
}

// The values 00 to 7F include the zero byte, line feed and carriage return, so an image cut at a
// zero or translated as text would fail the size or the comparison.
TEST_F(MemoryImageTest, BinarySaveOfAPage) {
    pokeCounting(0x0280, 128, 0x00);
    EXPECT_EQ(save({"page.bin", "b", "0280", "02FF"}), "");
    const std::string bytes = readFile("page.bin");
    ASSERT_EQ(bytes.size(), 128u);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(static_cast<Byte>(bytes[i]), i) << i;
}

// The header takes what follows the last slash; only a name without a slash is cut at its last
// backslash. So a\b.txt gives b.txt, while a/b\c.txt keeps b\c.txt.
TEST_F(MemoryImageTest, HeaderCarriesTheBaseName) {
    std::filesystem::create_directory("a");
    const struct {
        const char* typed;
        const char* header;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"a\\b.txt", "b.txt"},
        {"a\\b/c.txt", "c.txt"},
        {"a/b\\c.txt", "b\\c.txt"},
    };
    for (const auto& c : cases) {
        // Here the backslash is an ordinary character of a folder's name, and that folder must
        // exist before the save can create c.txt in it.
        if (std::string(c.typed).find("a\\b/") == 0) std::filesystem::create_directory("a\\b");
        pokeMemory(0x0010, 0x77);
        EXPECT_EQ(save({c.typed, "A", "0010", "0010"}), "") << c.typed;
        EXPECT_EQ(readFile(c.typed), std::string("// Tesk Save - ") + c.header + "\n\n0010: 77 ")
            << c.typed;
    }
}

// Register writes at D010 and D013 leave the array beneath them at zero, and the save prints those
// zeros. The poked neighbours 11 and 22 show that the range around the registers is read from the
// array too.
TEST_F(MemoryImageTest, SaveShowsTheArrayNotThePiaRegisters) {
    writeByte(0xD010, 0xC1); // KBD
    writeByte(0xD013, 0x27); // DSPCR
    pokeMemory(0xD00F, 0x11);
    pokeMemory(0xD014, 0x22);
    EXPECT_EQ(save({"pia.txt", "A", "D00F", "D014"}), "");
    EXPECT_EQ(readFile("pia.txt"), "// Tesk Save - pia.txt\n\nD00F: 11 \nD010: 00 00 00 00 22 ");
}

TEST_F(MemoryImageTest, TextRoundTripThroughBothDialogues) {
    pokeCounting(0x0300, 21, 0x40);
    EXPECT_EQ(save({"rt.txt", "A", "0300", "0314"}), "");
    // The saved range is cleared so that the values checked below can come only from the load.
    for (Address a = 0x0300; a <= 0x0314; ++a)
        pokeMemory(a, 0);
    EXPECT_EQ(load({"rt.txt", "A"}), ""); // no address question for a text image
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(peekMemory(static_cast<Address>(0x0300 + i)), 0x40 + i) << i;
    EXPECT_EQ(peekMemory(0x0315), 0);
    EXPECT_EQ(peekMemory(0x02FF), 0);
}

TEST_F(MemoryImageTest, BinaryRoundTripThroughBothDialogues) {
    pokeCounting(0x0E00, 40, 0x90);
    EXPECT_EQ(save({"rt.bin", "B", "0E00", "0E27"}), "");
    // A binary image carries no address of its own, so the load asks for one and can put the bytes
    // somewhere other than where they were saved.
    EXPECT_EQ(load({"rt.bin", "B", "4000"}), "");
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(peekMemory(static_cast<Address>(0x4000 + i)), 0x90 + i) << i;
    EXPECT_EQ(peekMemory(0x4028), 0);
}

// Sixteen of the 32 bytes fit from FFF0 to FFFF; the seventeenth, F0, goes to 0000 and the rest
// follow it.
TEST_F(MemoryImageTest, BinaryLoadWrapsPastTheTopOfMemory) {
    std::vector<std::uint8_t> bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0xE0 + i);
    writeFile("wrap.bin", bytes);
    EXPECT_EQ(load({"wrap.bin", "B", "FFF0"}), "");
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(peekMemory(static_cast<Address>(0xFFF0 + i)), 0xE0 + i) << i;
        EXPECT_EQ(peekMemory(static_cast<Address>(i)), 0xF0 + i) << i;
    }
}

TEST_F(MemoryImageTest, EmptyBinaryImageWritesNothing) {
    writeFile("empty.bin", std::string());
    pokeMemory(0x0200, 0x55);
    EXPECT_EQ(load({"empty.bin", "B", "0200"}), "");
    EXPECT_EQ(peekMemory(0x0200), 0x55);
}

TEST_F(MemoryImageTest, ANameThatIsNoRegularFileCannotBeOpened) {
    // A FIFO or an endless device would hang the loaders in fopen or in reading.
    pokeMemory(0x0300, 0x99);
    for (const NotRegular kind : notRegularKinds) {
        SCOPED_TRACE(describe(kind));
        // All kinds are made under the same name, so the one from the round before has to go
        // first.
        std::filesystem::remove_all("x");
        makeNotRegular("x", kind);
        ::testing::internal::CaptureStderr();
        // Called directly, the loaders return 0 and print nothing; the message in the checks below
        // comes from the dialogue around them.
        EXPECT_EQ(loadTextImage("x"), 0);
        EXPECT_EQ(loadBinaryImage("x", 0x0300), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(load({"x", "A"}), "Could not open x\n");
        EXPECT_EQ(load({"x", "B", "0300"}), "Could not open x\n");
        // The address is still asked for, but a file that cannot be opened is reported ahead of a
        // bad address.
        EXPECT_EQ(load({"x", "b", "xyz"}), "Could not open x\n");
        EXPECT_EQ(peekMemory(0x0300), 0x99);
    }
}

// With ram8k set, 1FFF takes a load but 2000 and FEFF do not, while FF00 still does; with
// writeInRom clear, FF00 and FFFF are closed. The loaders return 1 even when the byte was refused,
// so the result does not tell whether anything was stored.
TEST_F(MemoryImageTest, LoadsObeyTheWriteProtections) {
    const struct {
        int ram8k;
        int writeInRom;
        Address address;
        bool kept;
    } cases[] = {
        {1, 1, 0x1FFF, true},  {1, 1, 0x2000, false}, {1, 1, 0xFEFF, false}, {1, 1, 0xFF00, true},
        {0, 0, 0xFF00, false}, {0, 0, 0xFFFF, false}, {0, 0, 0xFEFF, true},  {0, 1, 0x8000, true},
    };
    for (const auto& c : cases) {
        setRam8k(c.ram8k);
        setWriteInRom(c.writeInRom);
        // The poke must get past the protection just set: the fourth row leaves 6B at FF00, and
        // the fifth expects 00 there with ROM writes off.
        pokeMemory(c.address, 0x00);
        char text[64];
        std::snprintf(text, sizeof text, "%04X: 5A \n", c.address);
        writeFile("p.txt", std::string(text));
        EXPECT_EQ(loadTextImage("p.txt"), 1);
        EXPECT_EQ(peekMemory(c.address), c.kept ? 0x5A : 0x00) << text;
        // A value other than the text image's 5A, so that a byte left by the first loader cannot
        // pass for the second one's work.
        writeFile("p.bin", std::string(1, '\x6B'));
        EXPECT_EQ(loadBinaryImage("p.bin", c.address), 1);
        EXPECT_EQ(peekMemory(c.address), c.kept ? 0x6B : 0x00) << text;
    }
}

TEST_F(MemoryImageTest, LoadedPiaBytesReachTheRegistersAndTheTerminal) {
    // The display register's redraw takes the screen lock again inside the open prompt.
    setTerminalSpeed(0);
    // C8 and C9 without their top bit are 48 and 49, the letters H and I. Each has a line of its
    // own because a second byte on one line would go to D013.
    writeFile("pia.txt", "D010: C1 \nD012: C8 \nD012: C9 \n");
    EXPECT_EQ(load({"pia.txt", "A"}), "");
    EXPECT_EQ(readByte(0xD010), 0xC1);
    EXPECT_EQ(terminalCell(0, 0), 'H');
    EXPECT_EQ(terminalCell(0, 1), 'I');
    EXPECT_EQ(getCursorColumn(), 2);
    // The bytes went to the register, not to the array beneath it.
    EXPECT_EQ(peekMemory(0xD012), 0x00);
}

// Fields are found by column: the address in the first four characters, then a byte every three
// characters from the seventh. The checks for zero rely on memory being clear when the test
// starts.
TEST_F(MemoryImageTest, TextLoaderColumnRules) {
    writeFile("rules.txt", "// Tesk Save - rules.txt\n"
                           "\n"
                           "0300: A9\n"                             // no trailing space
                           "0310: ab cd ef \n"                      // lower-case digits
                           "0320:\n"                                // shorter than seven characters
                           "0330: 01 02 03 04 05 06 07 08 09 0A \n" // more than eight bytes
                           "0340: 11 ZZ 13 \n"                      // a bad field ends the line
                           "0350- 21 22 \n"                         // the separator is not examined
                           "XYZW: 31 \n"                            // no address: skipped
                           "/0360: 41 \n"                           // a comment
                           "0370: 51 52 \r\n"); // a carriage return ends nothing
    loadTextImage("rules.txt");
    EXPECT_EQ(peekMemory(0x0300), 0xA9);
    EXPECT_EQ(peekMemory(0x0301), 0x00);
    EXPECT_EQ(peekMemory(0x0310), 0xAB);
    EXPECT_EQ(peekMemory(0x0311), 0xCD);
    EXPECT_EQ(peekMemory(0x0312), 0xEF);
    EXPECT_EQ(peekMemory(0x0320), 0x00);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(peekMemory(static_cast<Address>(0x0330 + i)), i + 1) << i;
    EXPECT_EQ(peekMemory(0x0340), 0x11);
    // Neither the bad field nor the good 13 behind it is stored, and 13 does not move up into the
    // gap.
    EXPECT_EQ(peekMemory(0x0341), 0x00);
    EXPECT_EQ(peekMemory(0x0342), 0x00);
    EXPECT_EQ(peekMemory(0x0350), 0x21);
    EXPECT_EQ(peekMemory(0x0351), 0x22);
    EXPECT_EQ(peekMemory(0x0360), 0x00);
    EXPECT_EQ(peekMemory(0x0370), 0x51);
    EXPECT_EQ(peekMemory(0x0371), 0x52);
    EXPECT_EQ(peekMemory(0x0372), 0x00);
}

// The third byte after FFFE lands at 0000. The file has no newline at its end, and its last field
// must count all the same.
TEST_F(MemoryImageTest, TextLoaderAddressWrapsAndFieldsReachTheLineEnd) {
    writeFile("wrap.txt", "FFFE: 01 02 03 04");
    loadTextImage("wrap.txt");
    EXPECT_EQ(peekMemory(0xFFFE), 0x01);
    EXPECT_EQ(peekMemory(0xFFFF), 0x02);
    EXPECT_EQ(peekMemory(0x0000), 0x03);
    EXPECT_EQ(peekMemory(0x0001), 0x04);
}

// A line that starts with a colon and has no address carries on one past the last byte stored: 4C
// follows 0283 at 0284. After 10 ZZ only 0290 was stored, so 20 goes to 0291, and after FFFF the
// next cell is 0000.
TEST_F(MemoryImageTest, ContinuationLinesGoOnAfterTheLastByte) {
    writeFile("dump.txt", ": 99 98 \n" // before any address: skipped
                          "0280: A9 01 85 02\n"
                          ": 4C B0\n"
                          ": E2 \n"
                          "0290: 10 ZZ\n" // stops after one byte
                          ": 20 \n"
                          "FFFF: 7E\n"
                          ": 7F\n");
    loadTextImage("dump.txt");
    const std::vector<Byte> expected{0xA9, 0x01, 0x85, 0x02, 0x4C, 0xB0, 0xE2};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(peekMemory(static_cast<Address>(0x0280 + i)), expected[i]) << i;
    EXPECT_EQ(peekMemory(0x0287), 0x00);
    EXPECT_EQ(peekMemory(0x0290), 0x10);
    EXPECT_EQ(peekMemory(0x0291), 0x20);
    EXPECT_EQ(peekMemory(0xFFFF), 0x7E);
    EXPECT_EQ(peekMemory(0x0000), 0x7F);
    // Had the leading line been loaded from 0000, its 99 would be hidden by the later 7F, but its
    // 98 would show at 0001. The assertion stops at the first wrong cell instead of reporting
    // hundreds.
    for (Address a = 0x0001; a < 0x0280; ++a)
        ASSERT_EQ(peekMemory(a), 0x00) << a;
}

TEST_F(MemoryImageTest, LongLinesAreReadInPieces) {
    // 339 byte fields fill exactly the 1023 characters of one read; what follows on the same line
    // is read as a line of its own, here one that looks like an addressed line.
    std::string text = "0400: ";
    char field[8];
    for (int k = 0; k < 339; ++k) {
        std::snprintf(field, sizeof field, "%02X ", (k * 7) & 0xFF);
        text += field;
    }
    // Six characters of address and 339 fields of three make 6 + 1017 = 1023; a different count
    // would move the split and test something else.
    ASSERT_EQ(text.size(), 1023u);
    text += "0600: 44 \n0700: 33 \n";
    writeFile("long.txt", text);
    // This is 0553, the cell after the last field. If the rest of the line were taken as more
    // fields, its first two digits, 06, would overwrite the marker.
    pokeMemory(0x0400 + 339, 0x5A);
    loadTextImage("long.txt");
    for (int k = 0; k < 339; ++k)
        ASSERT_EQ(peekMemory(static_cast<Address>(0x0400 + k)), (k * 7) & 0xFF) << k;
    EXPECT_EQ(peekMemory(0x0400 + 339), 0x5A);
    EXPECT_EQ(peekMemory(0x0600), 0x44);
    // After the split line the loader is back in step with the real line ends.
    EXPECT_EQ(peekMemory(0x0700), 0x33);
}

// G and the slash sit just outside the hex digits in ASCII. An end below the start, 02FF after
// 0300, counts as a bad end, and an empty mode as a bad mode. The save cases would show a file
// opened, and so emptied, before all answers were checked.
TEST_F(MemoryImageTest, ErrorsEndTheDialogueAndLeaveTheFileAlone) {
    const std::string before = "precious contents";
    const struct {
        SDLKey key;
        std::vector<std::string> answers;
        const char* message;
    } cases[] = {
        {SDLK_s, {"keep.txt", "X"}, "Invalid character for mode\n"},
        {SDLK_s, {"keep.txt", ""}, "Invalid character for mode\n"},
        {SDLK_s, {"keep.txt", "A", "G000"}, "Invalid address for start\n"},
        {SDLK_s, {"keep.txt", "A", ""}, "Invalid address for start\n"},
        {SDLK_s, {"keep.txt", "A", "0300", "/"}, "Invalid address for end\n"},
        {SDLK_s, {"keep.txt", "B", "0300", "02FF"}, "Invalid address for end\n"},
        {SDLK_l, {"keep.txt", "C"}, "Invalid character for mode\n"},
        {SDLK_l, {"keep.txt", "B", "xyz"}, "Invalid address for start\n"},
        {SDLK_l, {"missing.txt", "A"}, "Could not open missing.txt\n"},
        {SDLK_l, {"missing.bin", "B", "0300"}, "Could not open missing.bin\n"},
        {SDLK_l, {"missing.bin", "B", "xyz"}, "Could not open missing.bin\n"},
        {SDLK_s, {"no/such/dir.txt", "A", "0000", "0001"}, "Could not open no/such/dir.txt\n"},
        {SDLK_s, {"no/such/dir.bin", "B", "0000", "0001"}, "Could not open no/such/dir.bin\n"},
    };
    pokeMemory(0x0300, 0x99);
    for (const auto& c : cases) {
        // Written afresh each round, so damage done by one case cannot carry over into the next.
        writeFile("keep.txt", before);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(dialogue(c.key, c.answers)) << c.message;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(readFile("keep.txt"), before) << c.message;
        EXPECT_EQ(peekMemory(0x0300), 0x99) << c.message;
    }
}

// Answers a dialogue key by key, for answers longer than the event queue holds; returns what it
// printed.
std::string answerKeyByKey(PromptStepHandler step, const std::vector<std::string>& answers) {
    ::testing::internal::CaptureStderr();
    // No control key opens this prompt, so the helper sets the length limit and opens it itself,
    // then hands each key straight to the step handler.
    promptMaxLength = static_cast<int>(promptCapacity);
    openPrompt("?");
    int open = 1;
    for (const std::string& answer : answers) {
        for (char c : answer)
            EXPECT_EQ(promptKey(charEvent(c).key.keysym, step), 1);
        // Each Return overwrites the result, so the check below sees the last one: 0 once the
        // dialogue has closed after its final answer.
        open = promptKey(keyEvent(SDLK_RETURN, '\r').key.keysym, step);
    }
    closePrompt();
    EXPECT_EQ(open, 0) << "the dialogue asked more";
    return ::testing::internal::GetCapturedStderr();
}

TEST_F(MemoryImageTest, AFileNameOfTheWholeInputLineIsKeptWhole) {
    // Too long for the file system; the message shows that none of it was cut.
    const std::string name(1024, 'n');
    // The prompt takes 1024 characters; the keys of "tail" are accepted without closing it, but do
    // not reach the name.
    EXPECT_EQ(answerKeyByKey(saveMemoryStep, {name + "tail", "A", "0000", "0000"}),
              "Could not open " + name + "\n");
    EXPECT_EQ(answerKeyByKey(loadMemoryStep, {name, "B", "0000"}), "Could not open " + name + "\n");
}

// The end address is typed but not confirmed with Return. Opening the file any earlier than that
// would already have emptied it.
TEST_F(MemoryImageTest, EscapeBeforeTheLastStepTouchesNoFile) {
    writeFile("keep.bin", "old");
    push(controlKey(SDLK_s));
    pushAnswer("keep.bin");
    pushAnswer("B");
    pushAnswer("0000");
    pushText("0010");
    pushKey(SDLK_ESCAPE);
    EXPECT_EQ(pollInput(), 1);
    // Here the Escape is the dialogue's own and must be used up, unlike the spare one in
    // dialogue().
    EXPECT_TRUE(queueEmpty());
    EXPECT_EQ(readFile("keep.bin"), "old");
}

// Opening this device works and writing to it fails, hence "write" and not "open" in the message.
// With 16 bytes, a buffered stream may notice the failure only when it is flushed or closed.
TEST_F(MemoryImageTest, AFailedWriteIsReported) {
    if (!fileExists("/dev/full")) GTEST_SKIP() << "no device that is always full";
    pokeCounting(0x0000, 16, 1);
    for (const char* mode : {"A", "B"}) {
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(dialogue(SDLK_s, {"/dev/full", mode, "0000", "000F"}));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not write /dev/full\n");
    }
}

// Taking the messages also empties the list, so each call returns just what came since the one
// before.
std::vector<std::string> windowTexts() {
    std::vector<std::string> texts;
    for (const WindowMessage& message : takeWindowMessages())
        texts.push_back(message.text);
    return texts;
}

TEST_F(MemoryImageTest, WhatWorkedIsToldToTheWindowOnlyAndErrorsToBoth) {
    showMessagesInWindow(true);
    writeFile("prog.txt", "0280: A2 00\n: BD 90 02\n0300: 01\n");
    // Each command's line waits for the next round of the main loop, which would show it.
    using Lines = std::vector<std::string>;
    // Without notes (the default) only the failures reach the window.
    EXPECT_EQ(load({"prog.txt", "a"}), "");
    EXPECT_EQ(save({"copy.bin", "b", "0280", "0284"}), "");
    // One check covers both the load and the save above.
    EXPECT_EQ(windowTexts(), Lines{});
    EXPECT_EQ(load({"missing.txt", "A"}), "Could not open missing.txt\n");
    EXPECT_EQ(windowTexts(), Lines{"Could not open missing.txt"});

    showNotesInWindow(true);
    EXPECT_EQ(load({"prog.txt", "a"}), "");
    // The count adds up all lines, 2 + 3 + 1, though 0300 lies apart from the rest; the address is
    // the first one loaded.
    EXPECT_EQ(windowTexts(), Lines{"loaded 6 bytes at 0280"});
    EXPECT_EQ(save({"copy.bin", "b", "0280", "0284"}), "");
    EXPECT_EQ(windowTexts(), Lines{"saved 0280.0284 to copy.bin"});
    // The five bytes wrap from FFFF to 0000, and the note gives the start in upper case as typed
    // answers need not be.
    EXPECT_EQ(load({"copy.bin", "B", "fffe"}), "");
    EXPECT_EQ(windowTexts(), Lines{"loaded 5 bytes at FFFE"});
    EXPECT_EQ(load({"missing.txt", "A"}), "Could not open missing.txt\n");
    EXPECT_EQ(windowTexts(), Lines{"Could not open missing.txt"});
    EXPECT_EQ(save({"x.bin", "q"}), "Invalid character for mode\n");
    EXPECT_EQ(windowTexts(), Lines{"Invalid character for mode"});
    // The length is given because the second byte is zero and would otherwise end the string.
    EXPECT_EQ(readFile("copy.bin"), std::string("\xA2\x00\xBD\x90\x02", 5));
}

// The dialogues take the name as typed: "~/" is a folder named "~" in the working directory,
// whatever HOME says, and the messages name the file as typed.
TEST_F(MemoryImageTest, ANameIsUsedAsTypedTildeIncluded) {
    // HOME belongs to the whole process, so it is put back at the end. It is copied because setenv
    // may invalidate the pointer getenv returned, and the checks between are expectations, which
    // do not leave the test early.
    std::optional<std::string> saved;
    if (const char* home = std::getenv("HOME")) saved = home;
    std::filesystem::create_directory("home");
    setenv("HOME", dir_.file("home").c_str(), 1);
    writeFile("home/img.txt", "0300: 10 11 12\n");
    // Memory holds 20 21 22 and the file 10 11 12, so a load from or a save to the home folder
    // would show.
    pokeCounting(0x0300, 3, 0x20);

    EXPECT_EQ(load({"~/img.txt", "A"}), "Could not open ~/img.txt\n");
    EXPECT_EQ(peekMemory(0x0300), 0x20) << "the home folder's file is not read";
    EXPECT_EQ(load({"~/nofile", "B", "0300"}), "Could not open ~/nofile\n");
    EXPECT_EQ(save({"~/img.txt", "A", "0300", "0302"}), "Could not open ~/img.txt\n");
    EXPECT_EQ(readFile("home/img.txt"), "0300: 10 11 12\n") << "the home folder's file is kept";

    // From here the same name works, because a folder really called "~" now exists in the working
    // directory.
    std::filesystem::create_directory("~");
    EXPECT_EQ(save({"~/img.txt", "A", "0300", "0302"}), "");
    EXPECT_EQ(readFile("~/img.txt"), "// Tesk Save - img.txt\n\n0300: 20 21 22 ");
    clearMemory();
    EXPECT_EQ(load({"~/img.txt", "A"}), "");
    EXPECT_EQ(peekMemory(0x0302), 0x22);
    if (saved)
        setenv("HOME", saved->c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace
} // namespace tesk::test
