// Full redraws per second at scale 1, 2 and 3, and unpaced terminal output in characters per
// second, on SDL's dummy video driver with the committed character ROM (rom/charmap.rom).
//
// The screen is full: all 960 cells hold printable characters, so every redraw clears the
// surface, fills one rectangle per lit glyph pixel of every cell and shows the whole surface,
// exactly as the emulator does for each character of output.
#include "screen/blink.h"
#include "screen/render.h"
#include "screen/terminal.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace tesk;

bool openScreen(int n) {
    setPixelSize(n);
    return SDL_SetVideoMode(280 * n, 192 * n, 8, SDL_SWSURFACE) != nullptr;
}

// Every printable code in turn, 959 of them, so the cursor ends in the last cell unscrolled.
void fillScreen() {
    setTerminalSpeed(-1);
    resetTerminal();
    for (int k = 0; k < terminalRows * terminalColumns - 1; ++k)
        putTerminalChar(static_cast<std::uint8_t>(0x21 + k % 0x3F));
}

void redraws(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    if (!openScreen(n)) {
        state.SkipWithError("no video mode");
        return;
    }
    setBlinkCursor(0); // the steady cursor is drawn too
    fillScreen();
    for (auto _ : state)
        redrawScreen();
    state.counters["redraws/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(redraws)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void unpacedOutput(benchmark::State& state) {
    if (!openScreen(2)) {
        state.SkipWithError("no video mode");
        return;
    }
    setBlinkCursor(0);
    fillScreen(); // scrolling output over a full screen, as a listing does
    int k = 0;
    for (auto _ : state)
        putTerminalChar(static_cast<std::uint8_t>(0x21 + k++ % 0x3F));
    state.counters["chars/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(unpacedOutput)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (chdir(TESK_SOURCE_DIR) != 0 || SDL_Init(SDL_INIT_VIDEO) < 0 || !loadCharacterRom()) {
        std::fprintf(stderr, "screen_bench: needs SDL and rom/charmap.rom\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
