// The window's main loop, polling (the default) and sleeping until it has work (--low-power):
// the time from an XTest key press to the key in KBD, and the processor time of the main thread
// and of the whole process while the monitor waits for a key (blinking cursor on, as by
// default). Not a test: figures are measured, never asserted.
//
//   build/default/bench/window/window_bench          both modes, as a Markdown table
//   build/default/bench/window/window_bench --measure [--low-power]   one run, one line of figures
//
// Each run is a process of its own: the window runs in it on its main thread, on a private Xvfb,
// while a second thread presses the keys on its own X connection and watches KBD in memory, so
// the time is the main loop's alone, not the emulated program's.
#include "frontends/common/quit.h"
#include "frontends/window/life.h"
#include "harness.h"
#include "machine/pia.h"
#include "test_files.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int keyCount = 300;
constexpr auto idleTime = 10s;

// utime + stime in clock ticks from a /proc stat file.
long ticksOf(const std::string& statPath) {
    std::ifstream in(statPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) ticks += std::stol(field);
        if (i == 15) return ticks + std::stol(field);
    }
    return ticks;
}

struct Figures {
    double medianMs = 0;
    double p95Ms = 0;
    double worstMs = 0;
    double mainPercent = 0;
    double processPercent = 0;
    bool ok = false;
};

Figures figures;

template <class Condition> bool waitFor(Condition condition, Clock::duration timeout) {
    const auto end = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void measureIdle() {
    const std::string self = "/proc/" + std::to_string(getpid());
    const long mainBefore = ticksOf(self + "/task/" + std::to_string(getpid()) + "/stat");
    const long processBefore = ticksOf(self + "/stat");
    const auto start = Clock::now();
    std::this_thread::sleep_for(idleTime);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const long mainAfter = ticksOf(self + "/task/" + std::to_string(getpid()) + "/stat");
    const long processAfter = ticksOf(self + "/stat");
    figures.mainPercent = 100.0 * static_cast<double>(mainAfter - mainBefore) / tick / seconds;
    figures.processPercent =
        100.0 * static_cast<double>(processAfter - processBefore) / tick / seconds;
}

// Digits, each different from the one before, so that KBD changes with every key; now and then
// a Return, not timed, so that the monitor's line never grows long.
void measureLatency(Display* display) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> jitter(20, 80);
    std::vector<double> times;
    // Each key goes once the program has taken the one before, so that none waits in the key
    // queue for the emulation's next slice: what is timed is the main loop's part alone.
    const auto press = [&](KeySym keysym, bool timed, char c) {
        const KeyCode code = XKeysymToKeycode(display, keysym);
        const std::uint32_t taken = tesk::keysTaken();
        const auto key = static_cast<tesk::Byte>(c | 0x80);
        const auto start = Clock::now();
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XFlush(display);
        while (tesk::peekPiaRegister(0xD010) != key) {
            if (Clock::now() - start > 2s) {
                std::fprintf(stderr, "key %c did not reach KBD\n", c);
                return false;
            }
            std::this_thread::sleep_for(20us);
        }
        if (timed)
            times.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        if (!waitFor([&] { return tesk::keysTaken() != taken; }, 2s)) return false;
        // A person's keys come at any moment, not in step with the emulation's slices.
        std::this_thread::sleep_for(std::chrono::milliseconds(jitter(random)));
        return true;
    };
    for (int k = 0; k < keyCount; ++k) {
        const char c = static_cast<char>('0' + k % 10);
        if (!press(static_cast<KeySym>(c), true, c)) return;
        if (k % 20 == 19 && !press(0xFF0D, false, '\r')) return;
    }
    std::sort(times.begin(), times.end());
    figures.medianMs = times[times.size() / 2];
    figures.p95Ms = times[times.size() * 95 / 100];
    figures.worstMs = times.back();
    figures.ok = true;
}

void measure(const tesk::e2e::XServer& server) {
    Display* display = server.display();
    if (waitFor([] { return tesk::keyboardReady() != 0; }, 20s)) {
        std::this_thread::sleep_for(1s); // the greeting drawn, the start-up's work done
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11) {
            // SDL takes the keys on its managed window, its drawing window's parent.
            const Window window = info.info.x11.wmwindow;
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, window, &attributes);
            int x = 0;
            int y = 0;
            Window child = 0;
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y,
                                  &child);
            XTestFakeMotionEvent(display, DefaultScreen(display), x + attributes.width / 2,
                                 y + attributes.height / 2, CurrentTime);
            XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
            XSync(display, False);
            measureIdle();
            measureLatency(display);
        }
    }
    tesk::requestQuit();
}

int measureRun(bool lowPower) {
    // Static, so that they go only after the window's exit work, which runWindow registers later.
    static tesk::e2e::XServer server;
    static tesk::test::TempDir dir; // entered: the window reads rom/ and writes tesk.cfg here
    std::filesystem::create_directory(dir.file("rom"));
    for (const char* rom : {"charmap.rom", "monitor.rom"})
        std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/rom/" + rom,
                                   dir.file(std::string("rom/") + rom));
    setenv("DISPLAY", server.name().c_str(), 1);
    tesk::CommandLine line;
    line.lowPower = lowPower;
    std::thread measurer(measure, std::cref(server));
    const int status = tesk::runWindow(line);
    measurer.join();
    if (status != 0 || !figures.ok) return 1;
    std::printf("%.3f %.3f %.3f %.2f %.2f\n", figures.medianMs, figures.p95Ms, figures.worstMs,
                figures.mainPercent, figures.processPercent);
    return 0;
}

bool runChild(const char* program, bool lowPower, Figures& out) {
    const std::string command =
        std::string("'") + program + "' --measure" + (lowPower ? " --low-power" : "");
    FILE* child = popen(command.c_str(), "r");
    if (!child) return false;
    const int read = std::fscanf(child, "%lf %lf %lf %lf %lf", &out.medianMs, &out.p95Ms,
                                 &out.worstMs, &out.mainPercent, &out.processPercent);
    return pclose(child) == 0 && read == 5;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments[0] == "--measure")
        return measureRun(arguments.size() > 1 && arguments[1] == "--low-power");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    Figures polling;
    Figures low;
    if (!runChild(self.c_str(), false, polling) || !runChild(self.c_str(), true, low)) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("| %d keys, %lld s idle | polling (default) | --low-power |\n|---|---|---|\n",
                keyCount, static_cast<long long>(idleTime.count()));
    std::printf("| key press (XTest) to the key in KBD, median | %.2f ms | %.2f ms |\n",
                polling.medianMs, low.medianMs);
    std::printf("| the same, 95th percentile | %.2f ms | %.2f ms |\n", polling.p95Ms, low.p95Ms);
    std::printf("| the same, worst | %.2f ms | %.2f ms |\n", polling.worstMs, low.worstMs);
    std::printf("| main thread while idle | %.1f %% of a core | %.1f %% of a core |\n",
                polling.mainPercent, low.mainPercent);
    std::printf("| whole process while idle | %.1f %% of a core | %.1f %% of a core |\n",
                polling.processPercent, low.processPercent);
    return 0;
}
