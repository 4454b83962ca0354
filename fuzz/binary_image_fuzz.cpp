// The binary image loader on arbitrary files and start answers, read from a real file as
// Ctrl+L reads it. The input's first line (up to eight characters) is the answer to "Enter
// starting address:", the rest the file. Afterwards memory must hold the file's bytes from the
// start address on, wrapping at 64 KiB, or be unchanged when the answer is no address. The
// display register is among the addresses, so SDL runs with its dummy video driver, at scale 1
// and without output pacing.
#include "fuzz_files.h"
#include "machine/memory.h"
#include "prompts/hex_field.h"
#include "prompts/image_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tesk::fuzz::openUnpacedScreen();
    tesk::setRam8k(0);
    tesk::setWriteInRom(1);
    tesk::fuzz::enterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tesk;
    std::size_t cut = 0;
    while (cut < size && cut < 8 && data[cut] != '\n')
        ++cut;
    std::string answer(reinterpret_cast<const char*>(data), cut);
    answer = answer.c_str(); // the prompt's answer ends at its first zero
    const std::uint8_t* file = data + (cut < size ? cut + 1 : cut);
    const std::size_t length = size - static_cast<std::size_t>(file - data);

    const std::vector<Byte> before = copyMemoryRange(0x0000, 0xFFFF);
    fuzz::writeInput("image.bin", file, length);
    // The dialogue loads only when the answer is an address.
    if (const auto parsed = readHexField(answer.c_str(), 4))
        loadBinaryImage("image.bin", static_cast<Address>(*parsed));
    const std::vector<Byte> after = copyMemoryRange(0x0000, 0xFFFF);

    // The C library's reading of a four-character hex field is the reference.
    unsigned start = 0;
    if (std::sscanf(answer.substr(0, 4).c_str(), "%X", &start) != 1) {
        if (after != before) fuzz::fail("memory changed although the start was refused");
        return 0;
    }
    if (length > 0x10000) return 0; // later bytes overwrite earlier ones
    for (std::size_t i = 0; i < length; ++i) {
        const auto address = static_cast<Address>(start + i);
        if (address >= 0xD010 && address <= 0xD013) continue; // the PIA, not memory
        if (after[address] != file[i]) fuzz::fail("a loaded byte is not in memory");
    }
    return 0;
}
