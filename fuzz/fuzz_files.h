// What the fuzz targets share: a private working directory, entered once, in which each input
// is written to a real file for the code under test to open, as the program opens its files;
// and, for the two image loaders, a reference model of where loaded bytes land, written apart
// from the loaders' own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tesk::fuzz {

// Creates a fresh temporary directory and makes it the working directory.
void enterScratchDirectory();
// Writes size bytes to path (relative to the working directory), replacing what was there.
void writeInput(const char* path, const std::uint8_t* data, std::size_t size);
// Opens a 280 x 192 window on SDL's dummy video driver, at scale 1, with the terminal reset and
// its output unpaced: for targets whose loaded bytes may reach the display register.
void openUnpacedScreen();
// Ends the process with a message when a property of the code under test does not hold, so that
// libFuzzer keeps the input that showed it.
[[noreturn]] void fail(const char* what);

// A hex field as the C library's "%X" conversion reads at most width characters of text (up to
// its first zero): blanks, a sign, an optional 0x, hex digits; a minus negates modulo 2^32.
// Nothing when no digit comes.
std::optional<unsigned> referenceHexField(const char* text, std::size_t width);

// A 64 KiB memory model with the two write protections: stores go where the memory bus puts them
// (nowhere for the four PIA registers, nothing above 8 KiB with ram8k, nothing in the ROM page
// without writeInRom), and every other byte stays as it was.
struct ReferenceMemory {
    std::vector<std::uint8_t> bytes; // all 65 536 of them
    bool ram8k = false;
    bool writeInRom = true;
    void store(unsigned address, std::uint8_t value);
};

} // namespace tesk::fuzz
