#include "shell/input.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "prompts/memory_image.h"
#include "prompts/setting_prompts.h"
#include "screen/blink.h"
#include "screen/render.h"
#include "screen/terminal.h"
#include "screen/video.h"

#include <SDL.h>

#include <array>

namespace tesk {
namespace {

int toggled(int value) {
    return value == 0 ? 1 : 0;
}

int blinkingCursor() {
    setBlinkCursor(toggled(getBlinkCursor()));
    if (getBlinkCursor())
        startCursorBlink();
    else
        stopCursorBlink();
    return 1;
}

// The new shape shows at the next drawing of the cursor.
int cursorShape() {
    setBlockCursor(toggled(getBlockCursor()));
    return 1;
}

int ramLimit() {
    setRam8k(toggled(getRam8k()));
    return 1;
}

int fullScreen() {
    DisplayMode mode = currentDisplayMode();
    mode.fullscreen = toggled(mode.fullscreen);
    changeDisplayMode(mode); // keeps the old mode, and the old setting, when this one fails
    SDL_ShowCursor(getFullscreen() ? 0 : 1);
    SDL_Delay(50);
    redrawScreen();
    return 1;
}

// The processor, terminal, PIA and memory are reset while no emulation thread runs.
int hardReset() {
    stopEmulation();
    cpuReset();
    resetTerminal();
    resetPia();
    clearMemory();
    SDL_Delay(200);
    startEmulation();
    return 1;
}

int loadMemory() {
    promptLoadMemory();
    return 1;
}

// At scale 1 a scan line would leave no pixel row to draw, so the key does nothing there.
int scanLines() {
    if (getPixelSize() > 1) {
        setScanline(toggled(getScanline()));
        redrawScreen();
    }
    return 1;
}

int pixelSize() {
    promptPixelSize();
    return 1;
}

int quit() {
    return 0;
}

// Memory, screen and emulation thread stay; the processor resets between two instructions.
int reset() {
    resetPia();
    requestCpuReset();
    return 1;
}

int saveMemory() {
    promptSaveMemory();
    return 1;
}

int terminalSpeed() {
    promptTerminalSpeed();
    return 1;
}

int irqVector() {
    promptIrqVector();
    return 1;
}

int writableRom() {
    setWriteInRom(toggled(getWriteInRom()));
    return 1;
}

struct Command {
    SDLKey key;
    int (*run)();
};

constexpr std::array<Command, 14> commands{{
    {SDLK_b, blinkingCursor},
    {SDLK_c, cursorShape},
    {SDLK_e, ramLimit},
    {SDLK_f, fullScreen},
    {SDLK_h, hardReset},
    {SDLK_l, loadMemory},
    {SDLK_n, scanLines},
    {SDLK_p, pixelSize},
    {SDLK_q, quit},
    {SDLK_r, reset},
    {SDLK_s, saveMemory},
    {SDLK_t, terminalSpeed},
    {SDLK_v, irqVector},
    {SDLK_w, writableRom},
}};

const Command* commandFor(const SDL_keysym& key) {
    if ((key.mod & (KMOD_LCTRL | KMOD_RCTRL)) == 0) return nullptr;
    for (const Command& command : commands)
        if (command.key == key.sym) return &command;
    return nullptr;
}

void offerToKeyboard(const SDL_Event& event) {
    if (!keyboardReady() || event.type != SDL_KEYDOWN) return;
    const SDL_keysym& key = event.key.keysym;
    if ((key.unicode & 0xFF80) != 0 || key.sym >= 128) return;
    Byte ch = static_cast<Byte>(key.unicode & 0x7F);
    if (ch >= 'a' && ch <= 'z') ch &= 0x5F;
    if (ch < 0x60) pressKey(ch);
}

} // namespace

int pollInput() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) return 0;
        if (event.type == SDL_KEYDOWN) {
            if (const Command* command = commandFor(event.key.keysym)) return command->run();
        }
        offerToKeyboard(event);
    }
    return 1;
}

} // namespace tesk
