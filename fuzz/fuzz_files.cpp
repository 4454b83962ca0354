/*
 * Gives fuzz targets a disposable working directory, real input files, a windowless screen and an
 * independent model to check loaders against. Setup failures and broken properties both end in
 * fail, which aborts. Hex parsing yields an address that may exceed 16 bits, and
 * ReferenceMemory::store wraps it.
 */
#include "fuzz_files.h"

#include "cfile.h"
#include "screen/render.h"
#include "screen/terminal.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace tesk::fuzz {

namespace {

std::string scratch;

void removeScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

} // namespace

void enterScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tesk-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) fail("no scratch directory");
    scratch = pattern;
    // Runs on normal exit only; abort skips atexit handlers, so a failing run leaves its directory
    // behind.
    std::atexit(removeScratchDirectory);
}

void writeInput(const char* path, const std::uint8_t* data, std::size_t size) {
    CFile file(path, "wb");
    // Closing explicitly catches write errors that surface only when buffered data is flushed.
    if (!file || std::fwrite(data, 1, size, file.get()) != size || file.close() != 0)
        fail("could not write the input file");
}

void fail(const char* what) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

std::optional<unsigned> referenceHexField(const char* text, std::size_t width) {
    std::string field;
    for (std::size_t i = 0; i < width && text[i] != '\0'; ++i)
        field += text[i];
    // Reading past the field yields a zero, so looking ahead for the x needs no bounds check.
    const auto at = [&](std::size_t i) { return i < field.size() ? field[i] : '\0'; };
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::size_t i = 0;
    while (at(i) != '\0' && std::string_view(" \t\n\v\f\r").find(at(i)) != std::string_view::npos)
        ++i;
    const bool negative = at(i) == '-';
    if (at(i) == '-' || at(i) == '+') ++i;
    bool anyDigit = false;
    if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) { // the 0 counts as a digit
        anyDigit = true;
        i += 2;
    }
    unsigned value = 0;
    for (; digit(at(i)) >= 0; ++i) {
        value = value * 16 + static_cast<unsigned>(digit(at(i)));
        anyDigit = true;
    }
    if (!anyDigit) return std::nullopt;
    // Unsigned wraparound: "-12" gives 0xFFFFFFEE, which store masks to 0xFFEE.
    return negative ? 0u - value : value;
}

void ReferenceMemory::store(unsigned address, std::uint8_t value) {
    address &= 0xFFFF;
    if (address >= 0xD010 && address <= 0xD013) return;
    // The ROM page obeys writeInRom alone: with both flags set, 0xFF00 is stored but 0xFEFF is
    // dropped.
    if (address >= 0xFF00 ? !writeInRom : address >= 0x2000 && ram8k) return;
    bytes[address] = value;
}

void openUnpacedScreen() {
    // Must precede SDL_Init, which picks the video driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(280, 192, 8, 0)) fail("no video mode");
    setPixelSize(1);
    setTerminalSpeed(-1);
    resetTerminal();
}

} // namespace tesk::fuzz
