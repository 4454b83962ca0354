// The binary image loader on arbitrary files and start answers, read from a real file as
// Ctrl+L reads it. The input's first line (up to eight characters) is the answer to "Enter
// starting address:", the rest the file. Afterwards all of memory must be what the reference
// model says: the file's bytes from the start address on, wrapping at 64 KiB, every other byte
// unchanged, or nothing changed when the answer is no address. An odd input length turns the
// two write protections on. The display register is among the addresses, so SDL runs with its
// dummy video driver, at scale 1 and without output pacing.
#include "convert.h"
#include "fuzz_files.h"
#include "machine/memory.h"
#include "media/image_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    std::size_t cut = 0;
    while (cut < size && cut < 8 && data[cut] != '\n')
        ++cut;
    std::string answer(reinterpret_cast<const char*>(data), cut);
    answer = answer.c_str(); // the prompt's answer ends at its first zero
    const std::uint8_t* file = data + (cut < size ? cut + 1 : cut);
    const std::size_t length = size - static_cast<std::size_t>(file - data);

    fuzz::ReferenceMemory expected{copyMemoryRange(0x0000, 0xFFFF), protect, !protect};
    if (const auto start = fuzz::referenceHexField(answer.c_str(), 4))
        for (std::size_t i = 0; i < length; ++i)
            expected.store(*start + static_cast<unsigned>(i), file[i]);

    fuzz::writeInput("image.bin", file, length);
    // The dialogue loads only when the answer is an address.
    if (const auto parsed = readHexField(answer.c_str(), 4))
        loadBinaryImage("image.bin", static_cast<Address>(*parsed));
    if (copyMemoryRange(0x0000, 0xFFFF) != expected.bytes)
        fuzz::fail("memory differs from the reference model");
    return 0;
}
