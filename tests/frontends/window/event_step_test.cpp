// pollInput on SDL's dummy driver: key events pushed with SDL_PushEvent, delivered to the real PIA
// or carried out as commands on the real modules.
#include "operator_fixture.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "frontends/window/event_step.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "screen/blink.h"
#include "screen/render.h"
#include "screen/terminal.h"

#include <atomic>
#include <string>
#include <thread>

namespace tesk::test {
namespace {

constexpr int noKey = -1;

class InputTest : public OperatorTest {
  protected:
    static void configureKeyboard() {
        writeByte(0xD011, 0xA7);
        ASSERT_NE(keyboardReady(), 0);
    }

    // The key waiting in KBD, taken the way the emulated program takes it, or noKey.
    static int takeKey() {
        if (readByte(0xD011) != 0xA7) return noKey;
        return readByte(0xD010);
    }
};

TEST_F(InputTest, TypedCharacters) {
    const struct {
        const char* name;
        SDLKey sym;
        int mod;
        Uint16 unicode;
        int kbd;
    } cases[] = {
        {"a", SDLK_a, KMOD_NONE, 'a', 0xC1},
        {"shifted A", SDLK_a, KMOD_LSHIFT, 'A', 0xC1},
        {"z", SDLK_z, KMOD_NONE, 'z', 0xDA},
        {"digit", SDLK_1, KMOD_NONE, '1', 0xB1},
        {"Return", SDLK_RETURN, KMOD_NONE, 0x0D, 0x8D},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, 0x08, 0x88},
        {"Escape", SDLK_ESCAPE, KMOD_NONE, 0x1B, 0x9B},
        {"underscore", SDLK_MINUS, KMOD_LSHIFT, '_', 0xDF},
        {"at sign", SDLK_2, KMOD_LSHIFT, '@', 0xC0},
        {"grave accent", SDLK_BACKQUOTE, KMOD_NONE, '`', noKey},
        {"left brace", SDLK_LEFTBRACKET, KMOD_LSHIFT, '{', noKey},
        {"vertical bar", SDLK_BACKSLASH, KMOD_LSHIFT, '|', noKey},
        {"tilde", SDLK_BACKQUOTE, KMOD_LSHIFT, '~', noKey},
        {"Delete", SDLK_DELETE, KMOD_NONE, 0x7F, noKey},
        {"Latin-1 letter", SDLK_e, KMOD_NONE, 0xE9, noKey},
        {"beyond Latin-1", SDLK_e, KMOD_NONE, 0x20AC, noKey},
        {"keypad digit", SDLK_KP5, KMOD_NONE, '5', noKey},
        {"keypad plus", SDLK_KP_PLUS, KMOD_NONE, '+', noKey},
        {"no translation", SDLK_a, KMOD_NONE, 0, 0x80},
        {"Ctrl+A", SDLK_a, KMOD_LCTRL, 0x01, 0x81},
        {"right Ctrl+D", SDLK_d, KMOD_RCTRL, 0x04, 0x84},
        {"Ctrl+G", SDLK_g, KMOD_LCTRL | KMOD_LSHIFT, 0x07, 0x87},
        {"Alt+a", SDLK_a, KMOD_LALT, 'a', 0xC1},
        {"Meta+Shift+b", SDLK_b, KMOD_LMETA | KMOD_RSHIFT, 'B', 0xC2},
    };
    configureKeyboard();
    for (const auto& c : cases) {
        writeByte(0xD010, 0x00);
        push(keyEvent(c.sym, c.unicode, c.mod));
        EXPECT_EQ(pollInput(), 1) << c.name;
        EXPECT_EQ(takeKey(), c.kbd) << c.name;
    }
}

TEST_F(InputTest, KeyReleasesAndOtherEventsAreIgnored) {
    configureKeyboard();
    push(keyEvent(SDLK_a, 'a', KMOD_NONE, SDL_KEYUP));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    push(motion);
    EXPECT_EQ(pollInput(), 1);
    EXPECT_TRUE(queueEmpty());
    EXPECT_EQ(takeKey(), noKey);
}

TEST_F(InputTest, NothingReachesAnUnconfiguredKeyboard) {
    pushText("ab");
    push(controlKey(SDLK_e)); // commands still work
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(getRam8k(), 1);
    EXPECT_EQ(readByte(0xD010), 0x00);
    configureKeyboard();
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(takeKey(), noKey); // the dropped keys were not kept anywhere
}

// The second key waits in the key queue until the program has taken the first.
TEST_F(InputTest, TwoKeysBeforeARead) {
    configureKeyboard();
    pushText("ab");
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(takeKey(), 0xC1);
    EXPECT_EQ(takeKey(), noKey);
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(takeKey(), 0xC2);
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(takeKey(), noKey);
}

TEST_F(InputTest, CloseEventAndQuitEndTheProgram) {
    const struct {
        const char* name;
        SDL_Event event;
    } cases[] = {
        {"Ctrl+Q", controlKey(SDLK_q)},
        {"Ctrl+Shift+Q", controlKey(SDLK_q, KMOD_LSHIFT)},
        {"right Ctrl+Alt+Q", keyEvent(SDLK_q, 0x11, KMOD_RCTRL | KMOD_LALT)},
    };
    for (const auto& c : cases) {
        push(c.event);
        push(charEvent('x'));
        EXPECT_EQ(pollInput(), 0) << c.name;
        EXPECT_FALSE(queueEmpty()) << c.name; // the x is left for a next call
    }
    SDL_Event close{};
    close.type = SDL_QUIT;
    push(close);
    EXPECT_EQ(pollInput(), 0);
    push(charEvent('q'));
    EXPECT_EQ(pollInput(), 1);
}

TEST_F(InputTest, EventsBehindACommandWaitForTheNextCall) {
    configureKeyboard();
    push(controlKey(SDLK_e));
    push(charEvent('a'));
    push(controlKey(SDLK_w));
    push(charEvent('b'));
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(getRam8k(), 1);
    EXPECT_EQ(getWriteInRom(), 1);
    EXPECT_EQ(takeKey(), noKey);
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(getWriteInRom(), 0);
    EXPECT_EQ(takeKey(), 0xC1);
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(takeKey(), 0xC2);
}

TEST_F(InputTest, TogglesFlipTheirSetting) {
    const struct {
        SDLKey key;
        int (*get)();
        void (*set)(int);
    } cases[] = {
        {SDLK_c, getBlockCursor, setBlockCursor},
        {SDLK_e, getRam8k, setRam8k},
        {SDLK_w, getWriteInRom, setWriteInRom},
    };
    for (const auto& c : cases) {
        for (int start : {0, 1, 5, -1}) {
            c.set(start);
            push(controlKey(c.key, KMOD_LALT));
            EXPECT_EQ(pollInput(), 1);
            EXPECT_EQ(c.get(), start == 0 ? 1 : 0) << c.key << " from " << start;
        }
    }
}

TEST_F(InputTest, CursorShapeAndScanLinesAtScaleOneDrawNothing) {
    openScreen(1);
    fillSurface(0x55);
    const auto before = surfaceBytes();
    push(controlKey(SDLK_c));
    EXPECT_EQ(pollInput(), 1);
    setScanline(0);
    push(controlKey(SDLK_n));
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(getScanline(), 0);
    EXPECT_EQ(surfaceBytes(), before);
}

TEST_F(InputTest, ScanLinesAtScaleTwoToggleAndRedraw) {
    for (int start : {0, 1}) {
        setScanline(start);
        fillSurface(0x55);
        push(controlKey(SDLK_n));
        EXPECT_EQ(pollInput(), 1);
        EXPECT_EQ(getScanline(), 1 - start);
        EXPECT_TRUE(allPixels(0, 175 * 2, 560, 17 * 2, 0)) << "the terminal was redrawn";
    }
}

TEST_F(InputTest, FullScreenTogglesTheModeAndThePointer) {
    setTerminalSpeed(0);
    putTerminalChar('#'); // something for the redraw to show in the new surface
    for (int on : {1, 0}) {
        push(controlKey(SDLK_f));
        EXPECT_EQ(pollInput(), 1);
        EXPECT_EQ(getFullscreen(), on);
        const SDL_Surface* s = SDL_GetVideoSurface();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->w, 560);
        EXPECT_EQ(s->h, 384);
        EXPECT_EQ(s->format->BitsPerPixel, 8);
        EXPECT_EQ((s->flags & SDL_FULLSCREEN) != 0, on == 1);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), on ? 0 : 1);
        EXPECT_FALSE(allPixels(0, 0, 14, 16, 0)) << "the terminal was not redrawn";
    }
}

// Another drawer holds the screen lock for a while and looks at the surface before letting go.
struct LockHolder {
    std::atomic<int> holding{0};
    std::atomic<int> sawFullscreen{-1};
};

int holdScreenLock(void* data) {
    auto* holder = static_cast<LockHolder*>(data);
    lockScreen();
    holder->holding.store(1);
    SDL_Delay(100); // time for a mode change that ignored the lock to happen meanwhile
    const SDL_Surface* s = SDL_GetVideoSurface();
    holder->sawFullscreen.store(s && (s->flags & SDL_FULLSCREEN) != 0 ? 1 : 0);
    unlockScreen();
    return 0;
}

TEST_F(InputTest, FullScreenWaitsForTheScreenLock) {
    LockHolder holder;
    SDL_Thread* drawer = SDL_CreateThread(holdScreenLock, &holder);
    ASSERT_NE(drawer, nullptr);
    while (holder.holding.load() == 0)
        SDL_Delay(1);
    push(controlKey(SDLK_f));
    EXPECT_EQ(pollInput(), 1);
    SDL_WaitThread(drawer, nullptr);
    EXPECT_EQ(holder.sawFullscreen.load(), 0) << "the surface was replaced under another drawer";
    EXPECT_NE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN, 0u);
}

// Where SDL draws the pointer itself (as the dummy driver does), showing and hiding it saves and
// restores surface pixels; under ThreadSanitizer this shows whether that happens apart from
// another thread's drawing.
TEST_F(InputTest, FullScreenShowsAndHidesThePointerApartFromOtherDrawing) {
    setTerminalSpeed(0);
    std::atomic<bool> printing{true};
    std::atomic<int> printed{0};
    std::thread printer([&] {
        while (printing.load()) {
            putTerminalChar('#');
            printed.fetch_add(1);
        }
    });
    for (int toggle = 0; toggle < 6; ++toggle) {
        push(controlKey(SDLK_f));
        EXPECT_EQ(pollInput(), 1);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), getFullscreen() ? 0 : 1);
    }
    printing.store(false);
    printer.join();
    EXPECT_GT(printed.load(), 0);
    EXPECT_EQ(getFullscreen(), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), 1);
}

TEST_F(InputTest, FullScreenThatCannotBeSetKeepsTheOldMode) {
    // A scale factor the driver refuses stands for a mode the display cannot give.
    setPixelSize(-1);
    ::testing::internal::CaptureStderr();
    push(controlKey(SDLK_f));
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Could not set video mode to -280x-192x8\n");
    EXPECT_EQ(getFullscreen(), 0);
    EXPECT_EQ(getPixelSize(), -1);
    const SDL_Surface* s = SDL_GetVideoSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 560);
    EXPECT_EQ(s->flags & SDL_FULLSCREEN, 0u);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), 1);
}

TEST_F(InputTest, BlinkToggleStopsAndStartsTheThread) {
    setBlinkCursor(1);
    startCursorBlink();
    push(controlKey(SDLK_b));
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(getBlinkCursor(), 0);
    // With the thread stopped nothing draws the cursor cell any more; a thread left running
    // would draw it within two half periods (one of them a drawing phase).
    fillSurface(0);
    SDL_Delay(1100);
    lockScreen();
    EXPECT_TRUE(allPixels(0, 0, 14, 16, 0)) << "the blink thread still draws";
    unlockScreen();
    push(controlKey(SDLK_b));
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(getBlinkCursor(), 1);
    // A new thread draws the cursor at once.
    EXPECT_TRUE(waitUntil([] {
        lockScreen();
        const bool drawn = !allPixels(0, 0, 14, 16, 0);
        unlockScreen();
        return drawn;
    }));
    stopCursorBlink();
}

} // namespace
} // namespace tesk::test
