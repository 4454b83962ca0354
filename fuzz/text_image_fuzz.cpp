// The text image loader on arbitrary files, read from a real file as Ctrl+L reads it. Loaded
// bytes go through the memory bus, so a byte for the display register reaches the terminal and
// a redraw: SDL runs with its dummy video driver, at scale 1 and without output pacing. Every
// other input runs with RAM above 8 KiB and the ROM page write-protected, and then nothing there
// may change.
#include "fuzz_files.h"
#include "machine/memory.h"
#include "prompts/image_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tesk::fuzz::openUnpacedScreen();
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
