#include "start_up_state.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "cpu/operations.h"
#include "debug/core.h"
#include "debug/symbols.h"
#include "debug/trace.h"
#include "frontends/common/key_queue.h"
#include "frontends/common/typein.h"
#include "frontends/window/caption.h"
#include "frontends/window/x11/clipboard.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "media/tape_deck.h"
#include "messages.h"
#include "prompts/prompt.h"
#include "replay/input_record.h"
#include "screen/blink.h"
#include "screen/render.h"
#include "screen/screen_lock.h"
#include "screen/terminal.h"
#include "snapshot/rewind.h"
#include "test_files.h"

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tesk::test {
namespace {

constexpr Address romPage = 0xFF00;

void restoreSettings() {
    setPixelSize(2);
    setScanline(0);
    setTerminalSpeed(60);
    setRam8k(0);
    setWriteInRom(1);
    setFullscreen(0);
    setBlinkCursor(1);
    setBlockCursor(0);
}

// The character ROM starts as zeros; the only way in is the loader, so it reads a blank image.
void clearCharacterRom() {
    const TempDir blank;
    std::filesystem::create_directory(blank.file("rom"));
    writeFile(blank.file("rom/charmap.rom"), std::vector<std::uint8_t>(1024, 0));
    loadCharacterRom();
}

void restoreMemory() {
    for (unsigned a = 0; a < 0x10000; ++a)
        pokeMemory(static_cast<Address>(a), 0);
    const std::string rom = readFile(std::string(TESK_SOURCE_DIR) + "/rom/monitor.rom");
    for (std::size_t i = 0; i < rom.size() && i < 0x100; ++i)
        pokeMemory(static_cast<Address>(romPage + i), static_cast<Byte>(rom[i]));
}

void restoreProcessor() {
    PC = 0;
    A = X = Y = S = 0;
    P = 0x24;
    effectiveAddress = 0;
    cycleCount = 0;
    trueCycles = 0;
    irqPending = nmiPending = 0;
    setCpuResetPending(false);
    cpuReset();
}

void restorePrompt() {
    promptInput.fill('\0');
    promptMaxLength = static_cast<int>(promptCapacity);
    promptStep = 1;
    setPromptIdleWork(nullptr);
    setPromptAbandon(nullptr);
}

} // namespace

void restoreStartUpState() {
    // Threads first, so that nothing runs or draws while the rest is put back.
    stopClipboard();
    stopEmulation();
    stopRewind();
    stopInputRecord();
    resetDebugger();
    stopTrace();
    clearSymbols();
    stopBlinkAndDestroyDrawingLocks();
    resumeCursorBlink();
    setEmulationSpeed(0, 0);
    setPacing(Pacing::slices);
    setFullSpeed(false);
    // The cassette card out, the deck empty and not recording.
    stopRecording();
    ejectTape();
    setTapeListener(nullptr);
    setAciTape(nullptr);
    unplugAci();

    SDL_Quit();
    SDL_EnableKeyRepeat(0, 0);
    SDL_EnableUNICODE(0);
    SDL_SetModState(KMOD_NONE);

    // The data registers start at zero too; the display's zero shows nothing and, unpaced, waits
    // for nothing.
    setTerminalSpeed(0);
    writeKbd(0);
    writeDsp(0);
    resetPia();

    restoreSettings();
    clearCharacterRom();
    restoreMemory();
    resetTerminal();
    restorePrompt();
    cancelTypeIn();
    clearKeyQueue();
    setTypeInHold(nullptr);
    setKeyQueueHold(nullptr);
    forgetHeldKeys();
    resetCaption();
    showMessagesInWindow(false);
    showNotesInWindow(false);
    restoreProcessor();
}

} // namespace tesk::test
