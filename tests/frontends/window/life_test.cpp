// Start-up for real, in this process: the window on the dummy driver, both ROMs from rom/, the
// processor reset through the monitor's vector, the emulation and blink threads, and the
// monitor's first output in the text buffer. Closing the window ends the main loop.
#include "screen_fixture.h"

#include "cpu/emulation.h"
#include "frontends/window/life.h"

#include <SDL.h>

#include <atomic>
#include <thread>

namespace tesk::test {
namespace {

// Prints "A#" through DSP, then waits in a loop.
std::vector<std::uint8_t> tinyMonitor() {
    std::vector<std::uint8_t> rom(256, 0);
    const std::uint8_t code[] = {
        0xA9, 0xC1, 0x8D, 0x12, 0xD0, // LDA #'A'+$80; STA DSP
        0xA9, 0xA3, 0x8D, 0x12, 0xD0, // LDA #'#'+$80; STA DSP
        0x4C, 0x0A, 0xFF,             // JMP *
    };
    std::copy(std::begin(code), std::end(code), rom.begin());
    rom[0xFC] = 0x00; // reset vector: 0xFF00
    rom[0xFD] = 0xFF;
    return rom;
}

// True when the cell shows exactly the glyph, read from the surface under the screen lock.
bool cellShows(int column, int code) {
    const auto rom = fixtureCharacterRom();
    SDL_Surface* surface = SDL_GetVideoSurface();
    const int n = getPixelSize();
    const auto green = static_cast<std::uint8_t>(SDL_MapRGB(surface->format, 0, 255, 0));
    bool same = true;
    lockScreen();
    for (int y = 0; y < 8 * n; ++y)
        for (int x = 0; x < 7 * n; ++x) {
            const bool lit = (rom[static_cast<std::size_t>(code * 8 + y / n)] >> (x / n + 1)) & 1;
            const auto value = static_cast<std::uint8_t*>(
                surface->pixels)[y * surface->pitch + 7 * n * column + x];
            same = same && value == (lit ? green : 0);
        }
    unlockScreen();
    return same;
}

// A working directory with both ROMs for a start-up in this process. Static, so that each
// directory outlives the exit work, which writes tesk.cfg into it.
const TempDir& startUpDirectory() {
    static TempDir dir;
    std::filesystem::create_directories(dir.file("rom"));
    writeFile(dir.file("rom/charmap.rom"), fixtureCharacterRom());
    writeFile(dir.file("rom/monitor.rom"), tinyMonitor());
    return dir;
}

// Waits for the tiny monitor's output, then closes the window so that the main loop ends;
// false when the output did not come. The screen is read under the screen lock, as every reader
// of the screen does; the emulation thread prints under it, and it starts only after SDL and
// its event queue, so taking the lock also orders this thread after them.
bool closeOnceTheMonitorHasPrinted() {
    const bool shown = waitUntil([] {
        lockScreen();
        const bool done =
            terminalCell(0, 0) == 'A' && terminalCell(0, 1) == '#' && getCursorColumn() == 2;
        unlockScreen();
        return done;
    });
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    while (SDL_PushEvent(&quit) != 0) // the queue exists once the window does
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return shown;
}

using MachineStartup = StartUpTest;

TEST_F(MachineStartup, RunsTheMonitorAndShowsItsOutput) {
    startUpDirectory();
    std::atomic<bool> shown{false};
    std::thread watcher([&] { shown = closeOnceTheMonitorHasPrinted(); });
    EXPECT_EQ(runWindow(), 0);
    watcher.join();
    ASSERT_TRUE(shown.load());
    // The window shows it too, in green from the character ROM (SDL shuts down only at exit).
    ASSERT_NE(SDL_GetVideoSurface(), nullptr);
    EXPECT_TRUE(cellShows(0, 'A'));
    EXPECT_TRUE(cellShows(1, testGlyph));
}

TEST_F(MachineStartup, RealSpeedComesFromTheCommandLineOnly) {
    for (const bool realSpeed : {false, true}) {
        SCOPED_TRACE(realSpeed ? "--real-speed" : "no option");
        restoreStartUpState();
        startUpDirectory();
        CommandLine line;
        line.realSpeed = realSpeed;
        std::thread closer(closeOnceTheMonitorHasPrinted);
        EXPECT_EQ(runWindow(line), 0);
        closer.join();
        EXPECT_EQ(getPacing(), realSpeed ? Pacing::realSpeed : Pacing::slices);
    }
}

TEST_F(MachineStartup, KeysRepeatAfterHalfASecondThenEvery30Ms) {
    startUpDirectory();
    int delay = -1, interval = -1;
    SDL_GetKeyRepeat(&delay, &interval);
    ASSERT_EQ(delay, 0) << "no repeat before the start-up turns it on";
    std::thread closer(closeOnceTheMonitorHasPrinted);
    EXPECT_EQ(runWindow(), 0);
    closer.join();
    SDL_GetKeyRepeat(&delay, &interval);
    EXPECT_EQ(delay, 500);
    EXPECT_EQ(interval, 30);
}

// The scale factor comes from the settings file, where it is always 1 to 3; a scale the driver
// refuses (no file here, so the one set below stays) stands for a display that cannot give the
// mode.
TEST_F(MachineStartup, VideoModeThatCannotBeSetIsReportedAndEndsTheProgram) {
    startUpDirectory();
    setPixelSize(-1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runWindow(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Could not set video mode to -280x-192x8\n");
    EXPECT_EQ(SDL_GetVideoSurface(), nullptr);
}

} // namespace
} // namespace tesk::test
