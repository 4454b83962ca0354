// The settings reader on arbitrary files: whatever tesk.cfg holds, reading it must neither fail
// nor leave a setting outside what the program can use, and the file written back at exit must
// read back as the same settings.
#include "frontends/window/settings.h"
#include "fuzz_files.h"
#include "machine/memory.h"
#include "screen/blink.h"
#include "screen/render.h"
#include "screen/terminal.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

std::array<int, 8> currentSettings() {
    using namespace tesk;
    return {getPixelSize(),  getScanline(),   getTerminalSpeed(), getRam8k(),
            getWriteInRom(), getFullscreen(), getBlinkCursor(),   getBlockCursor()};
}

bool isFlag(int value) {
    return value == 0 || value == 1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tesk::fuzz::enterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tesk;
    fuzz::writeInput("tesk.cfg", data, size);
    loadSettings();
    const std::array<int, 8> read = currentSettings();
    if (read[0] < 1 || read[0] > 3) fuzz::fail("scale factor outside 1..3");
    for (std::size_t flag : {1u, 3u, 4u, 5u, 6u, 7u})
        if (!isFlag(read[flag])) fuzz::fail("a flag is neither 0 nor 1");
    saveSettings();
    loadSettings();
    if (currentSettings() != read) fuzz::fail("the saved settings read back differently");
    return 0;
}
