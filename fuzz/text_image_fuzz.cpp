// The text image loader on arbitrary files, read from a real file as Ctrl+L reads it. Loaded
// bytes go through the memory bus, so a byte for the display register reaches the terminal and
// a redraw: SDL runs with its dummy video driver, at scale 1 and without output pacing. An odd
// input length runs with RAM above 8 KiB and the ROM page write-protected, an even one with
// both writable. Either way all of memory must afterwards be what the reference model below
// makes of the file.
#include "fuzz_files.h"
#include "machine/memory.h"
#include "media/image_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The byte fields of a line from position first on: two hex characters every three, up to the
// first that is no byte or the end of the line. Returns the address after the last byte.
unsigned storeFields(tesk::fuzz::ReferenceMemory& memory, const std::string& line,
                     std::size_t first, unsigned address) {
    for (std::size_t position = first; position < line.size(); position += 3) {
        const auto value = tesk::fuzz::referenceHexField(line.c_str() + position, 2);
        if (!value) break;
        memory.store(address++, static_cast<std::uint8_t>(*value));
    }
    return address & 0xFFFF;
}

// The file is read in pieces of at most 1023 characters, each ending after a newline; a piece
// counts up to its first zero. A piece starting with '/' or a newline is skipped; ": " goes on
// where the previous line with an address ended; otherwise a four-character address begins it
// and its byte fields start in column 6.
void loadModel(tesk::fuzz::ReferenceMemory& memory, const std::uint8_t* data, std::size_t size) {
    std::optional<unsigned> next;
    for (std::size_t begin = 0; begin < size;) {
        std::size_t end = begin;
        while (end < size && end - begin < 1023)
            if (data[end++] == '\n') break;
        std::string line(reinterpret_cast<const char*>(data + begin), end - begin);
        begin = end;
        line.resize(std::strlen(line.c_str()));
        if (line.empty() || line[0] == '/' || line[0] == '\n') continue;
        if (line.size() >= 2 && line[0] == ':' && line[1] == ' ') {
            if (next) next = storeFields(memory, line, 2, *next);
            continue;
        }
        if (const auto address = tesk::fuzz::referenceHexField(line.c_str(), 4))
            next = storeFields(memory, line, 6, *address & 0xFFFF);
    }
}

} // namespace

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
    fuzz::ReferenceMemory expected{copyMemoryRange(0x0000, 0xFFFF), protect, !protect};
    loadModel(expected, data, size);
    fuzz::writeInput("image.txt", data, size);
    loadTextImage("image.txt");
    if (copyMemoryRange(0x0000, 0xFFFF) != expected.bytes)
        fuzz::fail("memory differs from the reference model");
    return 0;
}
