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
    std::atexit(removeScratchDirectory);
}

void writeInput(const char* path, const std::uint8_t* data, std::size_t size) {
    CFile file(path, "wb");
    if (!file || std::fwrite(data, 1, size, file.get()) != size || file.close() != 0)
        fail("could not write the input file");
}

void fail(const char* what) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

void openUnpacedScreen() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(280, 192, 8, 0)) fail("no video mode");
    setPixelSize(1);
    setTerminalSpeed(-1);
    resetTerminal();
}

} // namespace tesk::fuzz
