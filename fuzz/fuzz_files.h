// What the fuzz targets share: a private working directory, entered once, in which each input
// is written to a real file for the code under test to open, as the program opens its files.
#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace tesk::fuzz
