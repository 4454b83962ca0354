// The text image loader on arbitrary files, read from a real file as Ctrl+L reads it. Loaded
// bytes go through the memory bus, so a byte for the display register reaches the terminal and
// a redraw: SDL runs with its dummy video driver, at scale 1 and without output pacing. Every
// other input runs with RAM above 8 KiB and the ROM page write-protected, and then nothing there
// may change.
#include "fuzz_files.h"
#include "machine/memory.h"
#include "prompts/memory_image.h"
#include "screen/render.h"
#include "screen/terminal.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(280, 192, 8, 0))
        tesk::fuzz::fail("no video mode");
    tesk::setPixelSize(1);
    tesk::setTerminalSpeed(-1);
    tesk::resetTerminal();
    tesk::fuzz::enterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tesk;
    const bool protect = size % 2 == 1;
    setRam8k(protect);
    setWriteInRom(!protect);
    const std::vector<Byte> before = copyMemoryRange(0x2000, 0xFFFF);
    fuzz::writeInput("image.txt", data, size);
    loadTextImage("image.txt");
    if (protect && copyMemoryRange(0x2000, 0xFFFF) != before)
        fuzz::fail("a write-protected byte changed");
    return 0;
}
