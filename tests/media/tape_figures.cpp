// Figures of the tape deck and the cassette ROM, measured on the real parts (not a test):
//   - the wall-clock time of a load of a 30-second tape (4 KiB after a 4 s header), headless
//     and in the window (under a private Xvfb, from the Return of the read command to the
//     monitor's prompt below it);
//   - the tolerances: how far the speed may be off, how low the level and the SNR may go,
//     for a tape that still loads byte for byte at 44.1 kHz, by stepping each until it fails.
//
//   tesk_tape_figures            (run from anywhere; it works in a temporary folder)
#include "frontends/headless/run.h"
#include "machine/memory.h"
#include "start_up_state.h"
#include "tape_synth.h"
#include "test_files.h"
#include "user.h"

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tesk;

std::vector<std::uint8_t> randomBytes(std::size_t count) {
    std::mt19937 random(30);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Loads the tape into 0x1000.. and says whether the bytes came in, and how long it took.
bool loads(const test::TempDir& dir, const std::vector<std::uint8_t>& data,
           const test::TapeRecipe& recipe, double* seconds = nullptr) {
    test::restoreStartUpState();
    test::copyRoms(dir.path());
    const std::string tape = dir.file("tape.wav");
    if (!test::writeTape(tape, {data}, recipe)) return false;
    char line[64];
    std::snprintf(line, sizeof line, "C100R\n1000.%04XR\n",
                  static_cast<unsigned>(0x1000 + data.size() - 1));
    const std::string typed = dir.file("typed.txt");
    test::writeFile(typed, std::string(line));
    const auto started = std::chrono::steady_clock::now();
    const char* argv[] = {"tesk",        "--headless", "--tape",  tape.c_str(),   "--type",
                          typed.c_str(), "--idle",     "3000000", "--max-cycles", "900000000"};
    HeadlessOptions options;
    if (parseHeadlessCommandLine(10, argv, options)) return false;
    runHeadlessMachine(options, nullptr);
    if (seconds)
        *seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (std::size_t i = 0; i < data.size(); ++i)
        if (peekMemory(static_cast<Address>(0x1000 + i)) != data[i]) return false;
    return true;
}

// The last value from start, stepping by step, at which the tape still loads.
double lastThatLoads(const test::TempDir& dir, double start, double step, double stop,
                     void (*apply)(test::TapeRecipe&, double)) {
    const auto data = randomBytes(256);
    double last = start;
    for (double v = start; step > 0 ? v <= stop : v >= stop; v += step) {
        test::TapeRecipe r;
        apply(r, v);
        if (!loads(dir, data, r)) break;
        last = v;
    }
    return last;
}

} // namespace

int main() {
    const test::TempDir dir;
    const auto big = randomBytes(4096);
    test::TapeRecipe thirty;
    const std::vector<double> samples = test::synthesise({big}, thirty);
    double seconds = 0;
    const bool ok = loads(dir, big, thirty, &seconds);
    std::printf("headless load of a %.1f s tape (4096 bytes after a 4 s header): %s in %.0f ms "
                "(including synthesising and decoding the file)\n",
                samples.size() / 44100.0, ok ? "loaded" : "FAILED", seconds * 1000);

    {
        e2e::User user{e2e::readableSettings};
        test::writeTape(user.file("thirty.wav"), {big}, thirty);
        user.start({"--tape", "thirty.wav"});
        if (user.waitForGreeting() && user.typeLine("C100R") && user.waitForText("C100: A9*")) {
            const auto started = std::chrono::steady_clock::now();
            user.typeLine("1000.1FFFR");
            const bool back = user.waitForScreen(
                [](const e2e::ScreenText& screen) {
                    const auto lines = screen.lines();
                    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
                        if (lines[i] == "1000.1FFFR" && lines[i + 1] == "\\") return true;
                    return false;
                },
                std::chrono::seconds(120));
            std::printf(
                "window load of the same tape: %s in %.0f ms\n", back ? "back" : "FAILED",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() *
                    1000);
        }
        user.quit();
    }

    std::printf("tolerances at 44.1 kHz, 256 random bytes, 4 s header:\n");
    std::printf("  fastest speed that loads: %+.0f %%\n",
                100 * (lastThatLoads(dir, 1.0, 0.01, 1.6,
                                     [](test::TapeRecipe& r, double v) { r.speed = v; }) -
                       1));
    std::printf("  slowest speed that loads: %+.0f %%\n",
                100 * (lastThatLoads(dir, 1.0, -0.01, 0.4,
                                     [](test::TapeRecipe& r, double v) { r.speed = v; }) -
                       1));
    std::printf(
        "  lowest level that loads (16-bit): %.0f dB\n",
        lastThatLoads(dir, 0, -5, -100, [](test::TapeRecipe& r, double v) { r.levelDb = v; }));
    std::printf("  lowest SNR that loads (white noise): %.0f dB\n",
                lastThatLoads(dir, 40, -1, 0, [](test::TapeRecipe& r, double v) { r.snrDb = v; }));
    std::printf("  largest DC offset that loads at -6 dB: %.2f of full scale\n",
                lastThatLoads(dir, 0, 0.05, 0.5, [](test::TapeRecipe& r, double v) {
                    r.levelDb = -6;
                    r.dcOffset = v;
                }));
    return 0;
}
