#include "frontends/window/event_step.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "frontends/common/key_queue.h"
#include "frontends/common/machine_start.h"
#include "frontends/common/new_input.h"
#include "frontends/common/typein.h"
#include "frontends/window/caption.h"
#include "frontends/window/debug_keys.h"
#include "frontends/window/drop.h"
#include "frontends/window/snapshot_keys.h"
#include "frontends/window/tape_keys.h"
#include "frontends/window/window_messages.h"
#include "frontends/window/x11/clipboard.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "messages.h"
#include "prompts/memory_image.h"
#include "prompts/setting_prompts.h"
#include "screen/blink.h"
#include "screen/render.h"
#include "screen/terminal.h"
#include "screen/video.h"

#include <SDL.h>

#include <array>
#include <cstdio>
#include <string>

namespace tesk {
namespace {

int toggled(int value) {
    return value == 0 ? 1 : 0;
}

// A toggle tells its new state in the caption, with --notes (messages.h's notes).
void noteState(const char* name, int on) {
    noteLine(std::string(name) + (on ? ": on" : ": off"), toggleMs);
}

void blinkingCursor() {
    setBlinkCursor(toggled(getBlinkCursor()));
    if (getBlinkCursor())
        startCursorBlink();
    else
        stopCursorBlink();
    noteState("blinking", getBlinkCursor());
}

// The new shape shows at the next drawing of the cursor.
void cursorShape() {
    setBlockCursor(toggled(getBlockCursor()));
    noteState("block cursor", getBlockCursor());
}

void ramLimit() {
    setRam8k(toggled(getRam8k()));
    noteState("8 KiB RAM", getRam8k());
}

void fullScreen() {
    DisplayMode mode = currentDisplayMode();
    mode.fullscreen = toggled(mode.fullscreen);
    changeDisplayMode(mode); // keeps the old mode, and the old setting, when this one fails
    // Where SDL draws the pointer itself, showing or hiding it touches the surface's pixels, as
    // the other threads' drawing does.
    lockScreen();
    SDL_ShowCursor(getFullscreen() ? 0 : 1);
    unlockScreen();
    SDL_Delay(50);
    redrawScreen();
}

// The processor, terminal, PIA and memory are reset while no emulation thread runs. No record
// replays the memory cleared, so a debugger session's record starts again after it.
void hardReset() {
    stopEmulation();
    cpuReset();
    clearMachine();
    restartReverseRecording();
    SDL_Delay(200);
    startEmulation();
}

// At scale 1 a scan line would leave no pixel row to draw, so the key does nothing there but
// say so, with --notes.
void scanLines() {
    if (getPixelSize() > 1) {
        setScanline(toggled(getScanline()));
        redrawScreen();
        noteState("scan lines", getScanline());
    } else {
        noteLine("scan lines: only at scale 2", toggleMs);
    }
}

void quit() {}

// Memory, screen and emulation thread stay; the processor resets between two instructions.
void reset() {
    resetPia();
    requestCpuReset();
}

void writableRom() {
    setWriteInRom(toggled(getWriteInRom()));
    noteState("writable ROM", getWriteInRom());
}

struct Command {
    SDLKey key;
    void (*run)();
    int result; // what pollInput returns after it: 0 ends the program
};

constexpr std::array<Command, 14> commands{{
    {SDLK_b, blinkingCursor, 1},
    {SDLK_c, cursorShape, 1},
    {SDLK_e, ramLimit, 1},
    {SDLK_f, fullScreen, 1},
    {SDLK_h, hardReset, 1},
    {SDLK_l, promptLoadMemory, 1},
    {SDLK_n, scanLines, 1},
    {SDLK_p, promptPixelSize, 1},
    {SDLK_q, quit, 0},
    {SDLK_r, reset, 1},
    {SDLK_s, promptSaveMemory, 1},
    {SDLK_t, promptTerminalSpeed, 1},
    {SDLK_v, promptIrqVector, 1},
    {SDLK_w, writableRom, 1},
}};

// The commands that change the machine: while the debugger has it back in time, the recorded
// future is cut off before them (a load prompt that is then cancelled cuts it all the same).
bool changesMachine(const Command& command) {
    return command.key == SDLK_r || command.key == SDLK_h || command.key == SDLK_l ||
           command.key == SDLK_v;
}

// The two commands that reset the program also end what is being typed into it.
bool cancelsTypeIn(const Command& command) {
    return command.key == SDLK_r || command.key == SDLK_h;
}

const Command* commandFor(const SDL_keysym& key) {
    if ((key.mod & (KMOD_LCTRL | KMOD_RCTRL)) == 0) return nullptr;
    for (const Command& command : commands)
        if (command.key == key.sym) return &command;
    return nullptr;
}

// The key goes to the register, or waits in the key queue while the program has not taken the
// one before (key_queue.h).
void offerToKeyboard(const SDL_Event& event, bool repeat) {
    if (!keyboardReady() || event.type != SDL_KEYDOWN) return;
    const SDL_keysym& key = event.key.keysym;
    if ((key.unicode & 0xFF80) != 0 || key.sym >= 128) return;
    Byte ch = static_cast<Byte>(key.unicode & 0x7F);
    if (ch >= 'a' && ch <= 'z') ch &= 0x5F;
    if (ch < 0x60) offerKey(ch, repeat);
}

// A key press of the operator's that types something: any key with a character, and every key
// the keyboard rule would deliver (symbols below 128). Modifier keys alone, Insert, the arrows
// and the function keys type nothing.
bool typesCharacter(const SDL_keysym& key) {
    return key.unicode != 0 || key.sym < 128;
}

// The caption shows how far a long type-in has come.
constexpr std::size_t longTypeIn = 200;

void showTypeInProgress() {
    if (!typeInActive() || typeInTotal() <= longTypeIn) {
        setCaptionPart(CaptionPart::typing, "");
        return;
    }
    const auto percent = typeInDone() * 100 / typeInTotal();
    setCaptionPart(CaptionPart::typing, "typing " + std::to_string(percent) + "%");
}

// Ctrl+Insert copies the screen; Shift+Insert and the middle button paste, but not while a
// type-in runs, so that a held key (which repeats) or a second click cannot paste twice. None
// of them types a key or ends a type-in. Returns whether the event was one of them.
bool selectionEvent(const SDL_Event& event) {
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (event.button.button != SDL_BUTTON_MIDDLE) return false;
        if (!typeInActive()) requestPaste(PasteSource::primary);
        return true;
    }
    if (event.type != SDL_KEYDOWN || event.key.keysym.sym != SDLK_INSERT) return false;
    const SDLMod mod = event.key.keysym.mod;
    if (mod & (KMOD_LCTRL | KMOD_RCTRL)) {
        offerText(terminalText());
        return true;
    }
    if (mod & (KMOD_LSHIFT | KMOD_RSHIFT)) {
        if (!typeInActive()) requestPaste(PasteSource::clipboardThenPrimary);
        return true;
    }
    return false;
}

// Keys a full queue dropped are a failure the user would not see otherwise; told once the
// typing has stopped, in one line.
void tellDroppedKeys() {
    const std::size_t dropped = takeDroppedKeys();
    if (dropped == 0) return;
    reportLine(std::to_string(dropped) + (dropped == 1 ? " key" : " keys") +
               " dropped: the key queue was full");
}

void typePastedText() {
    std::string text;
    if (takePastedText(text)) queueTypeIn(text, "the pasted text");
}

} // namespace

int pollInput() {
    typePastedText();
    openDroppedFiles();
    typeInStep();
    keyQueueStep();
    tellDroppedKeys();
    showTypeInProgress();
    showWindowMessages();
    debugWindowStep();
    showTapeStatus();
    refreshCaption();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) return 0;
        bool repeat = false;
        if (event.type == SDL_KEYDOWN) repeat = isRepeatPress(event.key.keysym.sym);
        if (event.type == SDL_KEYUP) noteKeyRelease(event.key.keysym.sym);
        if (selectionEvent(event)) continue;
        if (event.type == SDL_KEYDOWN) {
            const SDL_keysym& key = event.key.keysym;
            if (handleSnapshotKey(key)) continue;
            if (handleDebugKey(key)) continue;
            if (handleTapeKey(key)) continue;
            if (const Command* command = commandFor(key)) {
                if (changesMachine(*command)) cutFutureBeforeInput();
                if (cancelsTypeIn(*command)) {
                    cancelTypeIn();
                    clearKeyQueue();
                }
                command->run();
                // A prompt or a mode change may have taken the releases of keys held meanwhile.
                forgetHeldKeys();
                return command->result;
            }
            if (typesCharacter(key)) cancelTypeIn();
        }
        offerToKeyboard(event, repeat);
    }
    return 1;
}

} // namespace tesk
