// The type-in queue driving our monitor ROM on the real processor, PIA and terminal: the
// processor is stepped on the test thread with typeInStep between instructions, as the event loop
// and the headless runner call it, and output is unpaced, so nothing here waits on the clock.
// Cancelling and the caption go through the real pollInput with SDL's dummy video driver.
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "frontends/common/key_queue.h"
#include "frontends/common/typein.h"
#include "frontends/window/event_step.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "machine_programs.h"
#include "media/image_files.h"
#include "prompts/prompt.h"
#include "screen/render.h"
#include "screen/screen_lock.h"
#include "screen/terminal.h"
#include "start_up_state.h"
#include "test_files.h"
#include "wait_until.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace tesk {
namespace {

// Far more instructions than any text here needs; reaching it means the typing got stuck.
constexpr long stepLimit = 50'000'000;

class TypeIn : public ::testing::Test {
  protected:
    void SetUp() override {
        test::restoreStartUpState();
        test::copyRoms(dir.path());
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_NE(SDL_SetVideoMode(560, 384, 8, 0), nullptr);
        ASSERT_EQ(loadCharacterRom(), 1);
        ASSERT_EQ(loadMonitorRom(), 1);
        poll = test::findKeyboardPoll();
        ASSERT_NE(poll, 0) << "no keyboard poll in the image";
        setTerminalSpeed(-1);
        powerOn();
    }

    void TearDown() override {
        cancelTypeIn();
        pollInput(); // the caption back to its plain text
        SDL_Event ignored;
        while (SDL_PollEvent(&ignored)) {}
    }

    // A fresh machine reset into the monitor; it has not yet configured its keyboard.
    static void powerOn() {
        resetTerminal();
        clearMemory();
        resetPia();
        cpuReset();
    }

    // Steps the processor with the queue beside it until everything queued has been taken and
    // the monitor waits at its keyboard poll again.
    void typeAll() {
        for (long steps = 0; steps < stepLimit; ++steps) {
            cpuStep();
            typeInStep();
            if (!typeInActive() && PC == poll) return;
        }
        FAIL() << "typing never finished: " << typeInDone() << " of " << typeInTotal();
    }

    // Steps until the queue has typed some of its text.
    void typeSome(std::size_t keys) {
        for (long steps = 0; steps < stepLimit && typeInDone() < keys; ++steps) {
            cpuStep();
            typeInStep();
        }
        ASSERT_EQ(typeInDone(), keys);
        ASSERT_EQ(typeInActive(), 1);
    }

    void run(long steps) {
        for (long k = 0; k < steps; ++k) {
            cpuStep();
            typeInStep();
        }
    }

    // The screen's rows down to the last one with text.
    static std::vector<std::string> screen() {
        std::vector<std::string> rows;
        const std::string text = terminalText();
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = text.find('\n', start);
            rows.push_back(text.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return rows;
    }

    test::TempDir dir;
    Address poll = 0;
};

SDL_Event keyPress(SDLKey sym, Uint16 unicode, int mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = static_cast<SDLMod>(mod);
    event.key.keysym.unicode = unicode;
    return event;
}

SDL_Event middleButton() {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_MIDDLE;
    event.button.state = SDL_PRESSED;
    return event;
}

void push(SDL_Event event) {
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

std::string caption() {
    char* title = nullptr;
    SDL_WM_GetCaption(&title, nullptr);
    return title ? title : "";
}

TEST(Translation, KeepsWhatTheKeyboardCanSendAndDropsTheRest) {
    test::restoreStartUpState();
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"nothing", "", ""},
        {"line feed", "A\nB\n", "A\rB\r"},
        {"carriage return and line feed are one line end", "A\r\nB\r\n", "A\rB\r"},
        {"carriage return alone", "A\rB\r", "A\rB\r"},
        {"line feed then carriage return are two", "\n\r", "\r\r"},
        {"empty lines stay", "A\n\n\r\n\rB", "A\r\r\r\rB"},
        {"lower case folds", "hello, world", "HELLO, WORLD"},
        {"tab is a space", "10\tPRINT", "10 PRINT"},
        {"the whole range 0x20-0x5F passes", " !\"#$%&'()*+,-./0123456789:;<=>?@",
         " !\"#$%&'()*+,-./0123456789:;<=>?@"},
        {"upper half", "ABCXYZ[\\]^_", "ABCXYZ[\\]^_"},
        {"0x60-0x7F dropped", "`{|}~\x7F", ""},
        {"controls dropped", std::string("\x01\x08\x1B\x00Z", 5), "Z"},
        {"two-byte UTF-8 dropped whole", "CAF\xC3\xA9!", "CAF!"},
        {"three- and four-byte UTF-8 dropped whole",
         "1\xE2\x82\xAC"
         "2\xF0\x9F\x98\x80"
         "3",
         "123"},
        {"stray bytes from 0x80 up dropped",
         "\x80"
         "A\xFF"
         "B\xC3",
         "AB"},
        {"a broken sequence keeps the ASCII after it",
         "\xE2"
         "A",
         "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translateForKeyboard(c.in), c.out) << c.name;
}

TEST_F(TypeIn, WaitsUntilTheProgramConfiguresItsKeyboard) {
    ASSERT_EQ(keyboardReady(), 0);
    ASSERT_EQ(queueTypeIn("300\n", "test"), 1);
    const std::uint32_t taken = keysTaken();
    typeInStep(); // nothing is configured yet: no key may go
    EXPECT_EQ(readKbd(), 0);
    EXPECT_EQ(typeInDone(), 0u);
    typeAll();
    EXPECT_EQ(keysTaken() - taken, 4u);
    EXPECT_EQ(screen(), (std::vector<std::string>{"\\", "300", "", "0300: 00"}));
}

// The file, typed into the monitor, stores what the load dialogue's text format stores from it:
// address lines, continuation lines, lower-case digits and a Windows line end included.
TEST_F(TypeIn, HexDumpTypedStoresTheSameBytesAsLoadingIt) {
    std::string dump;
    unsigned seed = 12345;
    auto nextByte = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0xFF;
    };
    std::array<char, 16> field{};
    for (int line = 0; line < 40; ++line) {
        const unsigned at = 0x0300 + 8 * static_cast<unsigned>(line);
        if (line % 10 == 9) {
            dump += ":"; // continues after the previous line's last byte
        } else {
            std::snprintf(field.data(), field.size(), line % 7 == 3 ? "%04x:" : "%04X:", at);
            dump += field.data();
        }
        for (int k = 0; k < 8; ++k) {
            std::snprintf(field.data(), field.size(), " %02X", nextByte());
            dump += field.data();
        }
        dump += line == 5 ? "\r\n" : "\n";
    }
    const std::string path = dir.file("dump.txt");
    test::writeFile(path, dump);

    powerOn();
    ASSERT_EQ(loadTextImage(path.c_str()), 1);
    std::vector<Byte> loaded;
    for (unsigned a = 0x0280; a < 0xFF00; ++a)
        loaded.push_back(peekMemory(static_cast<Address>(a)));
    ASSERT_NE(peekMemory(0x0300), 0) << "the loader stored nothing";

    powerOn();
    ASSERT_EQ(queueTypeIn(dump, "dump"), 1);
    typeAll();
    std::vector<Byte> typed;
    for (unsigned a = 0x0280; a < 0xFF00; ++a)
        typed.push_back(peekMemory(static_cast<Address>(a)));
    EXPECT_EQ(typed, loaded);
}

// The monitor prints a long dump after each Return while the next key waits; every key is
// taken once, in order, and the last command's output shows it all arrived.
TEST_F(TypeIn, NothingIsLostWhileTheProgramPrints) {
    const std::string session = "300.3FF\n"
                                "300: 11 22 33\n"
                                "300.37F\n"
                                "310: 44\n"
                                "300.302 310\n";
    const std::uint32_t taken = keysTaken();
    ASSERT_EQ(queueTypeIn(session, "session"), 1);
    typeAll();
    EXPECT_EQ(keysTaken() - taken, session.size());
    EXPECT_EQ(peekMemory(0x0300), 0x11);
    EXPECT_EQ(peekMemory(0x0302), 0x33);
    EXPECT_EQ(peekMemory(0x0310), 0x44);
    const std::vector<std::string> rows = screen();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(rows.end() - 4, rows.end()),
              (std::vector<std::string>{"300.302 310", "", "0300: 11 22 33", "0310: 44"}));
}

TEST_F(TypeIn, SeveralTextsAreTypedOneAfterTheOther) {
    ASSERT_EQ(queueTypeIn("300: 1\n", "first"), 1);
    ASSERT_EQ(queueTypeIn("301: 2\n300.301\n", "second"), 1);
    EXPECT_EQ(typeInTotal(), 22u);
    typeAll();
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows.back(), "0300: 01 02");
    EXPECT_EQ(typeInTotal(), 0u) << "an empty queue counts afresh";
}

// The window's way: the program runs on the emulation thread and displays there, while the
// queue steps on this thread, as the event loop steps it. The answer behind --after "?" waits
// until the program, busy counting and taking any key as a break, has asked.
TEST_F(TypeIn, AfterTextIsWatchedOnTheEmulationThread) {
    // 0300: count 65 536 times, a key meanwhile prints "!"; then "?" and echo keys for ever.
    const std::vector<Byte> program = {
        0xA0, 0x00, 0xA2, 0x00, 0xAD, 0x11, 0xD0, 0x30, 0x19, 0xCA, 0xD0, 0xF8, 0x88, 0xD0,
        0xF3, 0xA9, 0xBF, 0x20, 0xEF, 0xFF, 0xAD, 0x11, 0xD0, 0x10, 0xFB, 0xAD, 0x10, 0xD0,
        0x20, 0xEF, 0xFF, 0x4C, 0x14, 0x03, 0xA9, 0xA1, 0x20, 0xEF, 0xFF, 0x4C, 0x27, 0x03};
    for (std::size_t i = 0; i < program.size(); ++i)
        pokeMemory(static_cast<Address>(0x0300 + i), program[i]);
    ASSERT_EQ(queueTypeIn("300R\n", "run"), 1);
    ASSERT_EQ(queueTypeIn("42\n", "answer", "?"), 1);
    static const PiaWatcher watcher{typeInDisplayed, [] {}};
    setPiaWatcher(&watcher);
    setEmulationSpeed(1000, 50);
    setFullSpeed(true);
    startEmulation();
    const auto shows = [](const std::string& text) {
        lockScreen();
        const bool shown = terminalText().find(text) != std::string::npos;
        unlockScreen();
        return shown;
    };
    const bool answered = test::waitUntil([&] {
        typeInStep();
        return !typeInActive() && shows("0300: A0?42");
    });
    stopEmulation();
    setPiaWatcher(nullptr);
    EXPECT_TRUE(answered) << terminalText();
    EXPECT_FALSE(shows("!"));
}

TEST_F(TypeIn, WaitsWhileAPromptIsOpen) {
    setTypeInHold(promptIsOpen); // as the window holds it
    typeAll();                   // to the greeting
    ASSERT_EQ(queueTypeIn("300\n", "test"), 1);
    const std::uint32_t taken = keysTaken();
    openPrompt("Enter file to load:");
    run(100'000);
    EXPECT_EQ(keysTaken(), taken);
    EXPECT_EQ(typeInDone(), 0u);
    EXPECT_EQ(typeInActive(), 1);
    closePrompt();
    typeAll();
    EXPECT_EQ(screen(), (std::vector<std::string>{"\\", "300", "", "0300: 00"}));
}

TEST_F(TypeIn, RefusesTextOverOneMebibyte) {
    typeAll();
    testing::internal::CaptureStderr();
    EXPECT_EQ(queueTypeIn(std::string(typeInLimit + 1, 'A'), "big.txt"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Not typing big.txt: more than 1 MiB of text\n");
    EXPECT_EQ(typeInActive(), 0);
    run(10'000);
    EXPECT_EQ(screen(), std::vector<std::string>{"\\"});

    testing::internal::CaptureStderr();
    EXPECT_EQ(queueTypeIn(std::string(typeInLimit, 'A'), "limit.txt"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(typeInTotal(), typeInLimit);
}

// Which operator keys end a type-in. The ones that do are delivered after it as usual; the
// others leave it running.
TEST_F(TypeIn, OperatorKeysThatTypeEndIt) {
    struct Case {
        const char* name;
        SDL_Event event;
        bool cancels;
    };
    const std::vector<Case> cases = {
        {"a letter", keyPress(SDLK_x, 'x'), true},
        {"Escape", keyPress(SDLK_ESCAPE, 27), true},
        {"Return", keyPress(SDLK_RETURN, 13), true},
        {"Ctrl with a letter that is no command", keyPress(SDLK_a, 1, KMOD_LCTRL), true},
        {"a keypad digit", keyPress(SDLK_KP1, '1'), true},
        {"Shift alone", keyPress(SDLK_LSHIFT, 0, KMOD_LSHIFT), false},
        {"Ctrl alone", keyPress(SDLK_RCTRL, 0, KMOD_RCTRL), false},
        {"an arrow key", keyPress(SDLK_LEFT, 0), false},
        {"Ctrl+C", keyPress(SDLK_c, 3, KMOD_LCTRL), false},
        {"Ctrl+W", keyPress(SDLK_w, 23, KMOD_LCTRL), false},
        {"Insert", keyPress(SDLK_INSERT, 0), false},
        {"Shift+Insert", keyPress(SDLK_INSERT, 0, KMOD_LSHIFT), false},
        {"Ctrl+Insert", keyPress(SDLK_INSERT, 0, KMOD_RCTRL), false},
        {"the middle button", middleButton(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cancelTypeIn();
        powerOn();
        typeAll();
        ASSERT_EQ(queueTypeIn("300.3FF\n", "test"), 1);
        typeSome(3);
        const std::size_t done = typeInDone();
        push(c.event);
        pollInput();
        EXPECT_EQ(typeInActive(), c.cancels ? 0 : 1);
        if (c.cancels) {
            typeAll();
            EXPECT_EQ(typeInDone(), 0u);
            EXPECT_LE(screen().size(), 3u) << "the dump command was typed whole";
        } else {
            EXPECT_GE(typeInDone(), done);
        }
    }
    // Ctrl+C and Ctrl+W toggled settings; put them back.
    push(keyPress(SDLK_c, 3, KMOD_LCTRL));
    pollInput();
    push(keyPress(SDLK_w, 23, KMOD_LCTRL));
    pollInput();
}

TEST_F(TypeIn, ACancellingKeyIsDeliveredAfterwards) {
    typeAll();
    ASSERT_EQ(queueTypeIn("300.3FF\n", "test"), 1);
    typeSome(3);
    push(keyPress(SDLK_z, 'z'));
    pollInput();
    EXPECT_EQ(readKbd(), 0xDA);
    run(100'000);
    EXPECT_EQ(typeInActive(), 0);
    EXPECT_EQ(screen().back(), "300Z");
}

TEST_F(TypeIn, ResetEndsIt) {
    typeAll();
    ASSERT_EQ(queueTypeIn("300.3FF\n", "test"), 1);
    typeSome(3);
    push(keyPress(SDLK_r, 18, KMOD_RCTRL));
    pollInput();
    EXPECT_EQ(typeInActive(), 0);
    run(100'000); // the monitor starts afresh, greeting where the cursor was; nothing more arrives
    EXPECT_EQ(typeInActive(), 0);
    const std::vector<std::string> rows = screen();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].back(), '\\');
    EXPECT_EQ(rows[1].find('.'), std::string::npos);
    EXPECT_EQ(getCursorRow(), 2);
}

TEST_F(TypeIn, HardResetEndsIt) {
    typeAll();
    ASSERT_EQ(queueTypeIn("300.3FF\n", "test"), 1);
    typeSome(3);
    push(keyPress(SDLK_h, 8, KMOD_LCTRL));
    pollInput(); // starts the emulation thread again
    stopEmulation();
    EXPECT_EQ(typeInActive(), 0);
    EXPECT_EQ(typeInTotal(), 0u);
}

TEST_F(TypeIn, CaptionShowsTheProgressOfALongTypeInOnly) {
    typeAll();
    ASSERT_EQ(caption(), "");
    ASSERT_EQ(queueTypeIn(std::string(200, ' '), "short"), 1);
    for (int k = 0; k < 50'000 && typeInActive(); ++k) {
        cpuStep();
        pollInput();
        ASSERT_EQ(caption(), "") << "a short type-in leaves the caption alone";
    }
    ASSERT_EQ(typeInActive(), 0);

    std::string text;
    for (int k = 0; k < 30; ++k)
        text += "300: 01 02 03\n"; // 14 characters a line, 420 in all
    ASSERT_EQ(queueTypeIn(text, "long"), 1);
    std::vector<std::string> seen;
    for (long k = 0; k < stepLimit && typeInActive(); ++k) {
        cpuStep();
        pollInput();
        const std::string now = caption();
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    }
    ASSERT_EQ(typeInActive(), 0);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "Tesk Apple 1 Emulator - typing 0%");
    EXPECT_EQ(seen[seen.size() - 2], "Tesk Apple 1 Emulator - typing 99%");
    EXPECT_EQ(seen.back(), "Tesk Apple 1 Emulator");
    for (std::size_t k = 1; k + 1 < seen.size(); ++k) {
        int before = 0, after = 0;
        ASSERT_EQ(std::sscanf(seen[k - 1].c_str(), "Tesk Apple 1 Emulator - typing %d%%", &before),
                  1);
        ASSERT_EQ(std::sscanf(seen[k].c_str(), "Tesk Apple 1 Emulator - typing %d%%", &after), 1);
        EXPECT_EQ(after, before + 1) << "the percentage counts up one at a time";
    }

    ASSERT_EQ(queueTypeIn(text, "cancelled"), 1);
    for (int k = 0; k < 5000; ++k) {
        cpuStep();
        pollInput();
    }
    ASSERT_NE(caption(), "Tesk Apple 1 Emulator");
    push(keyPress(SDLK_ESCAPE, 27));
    pollInput();
    pollInput();
    EXPECT_EQ(caption(), "Tesk Apple 1 Emulator");
}

} // namespace
} // namespace tesk

namespace tesk {
namespace {

// Every test starts from the program's start-up state, with nothing waiting to be typed: text
// left queued by one test would otherwise be typed into the next one's machine.
TEST(StartUpState, LeavesNothingQueuedToType) {
    test::restoreStartUpState();
    writeKbdCr(0xA7);
    ASSERT_EQ(queueTypeIn("300R\n", "left over", "?"), 1);
    ASSERT_EQ(queueTypeIn("FF00\n", "left over"), 1);
    offerKey('A', false);
    offerKey('B', false);
    ASSERT_EQ(typeInActive(), 1);
    ASSERT_EQ(queuedKeys(), 1u);
    test::restoreStartUpState();
    EXPECT_EQ(typeInActive(), 0);
    EXPECT_EQ(typeInTotal(), 0u);
    EXPECT_EQ(typeInHeldByAfter(), 0);
    EXPECT_EQ(queuedKeys(), 0u);
    // And the next key goes straight to the register.
    writeKbdCr(0xA7);
    offerKey('C', false);
    EXPECT_EQ(queuedKeys(), 0u);
    EXPECT_EQ(readKbdCr(), 0xA7);
    EXPECT_EQ(readKbd(), 0xC3);
}

} // namespace
} // namespace tesk
