// Measures what a user feels, on the real program under Xvfb, and prints it as Markdown: the
// time from start to the first frame and to the monitor's greeting, the time from a key press to
// its echo at the monitor (200 keys), from Shift+Insert to the first pasted character echoed, the
// processor time each thread takes while the monitor waits for a key, and the resident memory. Not
// a test: figures are measured, never asserted.
//
//   build/default/tests/e2e/tesk_e2e_figures
#include "selection.h"
#include "user.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace tesk::e2e {
namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// utime + stime of each thread of the process, in clock ticks.
std::map<int, long> threadTicks(pid_t pid) {
    std::map<int, long> ticks;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks)) {
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long utime = 0;
        long stime = 0;
        for (int i = 3; fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) {
                stime = std::stol(field);
                break;
            }
        }
        ticks[std::stoi(entry.path().filename())] = utime + stime;
    }
    return ticks;
}

std::string statusLine(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) {
            const auto first = line.find_first_not_of(" \t", key.size() + 1);
            return line.substr(first);
        }
    return "?";
}

void startUp() {
    std::vector<double> frame;
    std::vector<double> greeting;
    for (int run = 0; run < 5; ++run) {
        User user{readableSettings};
        user.start();
        frame.push_back(ms(Clock::now() - user.session().process().started()));
        if (!user.waitForGreeting()) return (void)std::puts("no greeting");
        greeting.push_back(ms(Clock::now() - user.session().process().started()));
        user.quit();
    }
    std::printf("| start to first frame (window shown), median of 5 | %.0f ms |\n", median(frame));
    std::printf("| start to the monitor's greeting, median of 5 | %.0f ms |\n", median(greeting));
}

void latency() {
    User user{readableSettings};
    user.start();
    if (!user.waitForGreeting()) return (void)std::puts("no greeting");
    Session& session = user.session();
    session.setKeyGap(0);
    const int n = scaleOf(session.picture());
    CharacterRom rom(user.file("rom/charmap.rom"));

    const std::string digits = "0123456789ABCDEF";
    std::mt19937 random(7);
    std::uniform_int_distribution<int> jitter(0, 100);
    std::vector<double> latency;
    while (latency.size() < 200) {
        for (char c : digits) {
            const auto cursor = user.screen().cursor();
            if (!cursor) return (void)std::puts("no cursor");
            // A person's keys come at any moment, not in step with the emulation's slices.
            std::this_thread::sleep_for(std::chrono::milliseconds(jitter(random)));
            const int x = 7 * n * cursor->first;
            const int y = 8 * n * cursor->second;
            session.type(std::string(1, c));
            const auto pressed = Clock::now();
            if (!waitUntil(
                    [&] {
                        return readGlyph(session.picture(x, y, 7 * n, 8 * n), rom, 0, 0, n) == c;
                    },
                    5s))
                return (void)std::puts("no echo");
            latency.push_back(ms(Clock::now() - pressed));
        }
        // Return examines the last four digits; wait for the monitor to finish its line.
        session.type("\r");
        user.waitForScreen(
            [](const ScreenText& s) { return s.cursor() && s.cursor()->first == 0; });
        std::this_thread::sleep_for(300ms);
    }
    latency.resize(200);
    std::printf("| key press to echo at the monitor, median of 200 keys | %.1f ms |\n",
                median(latency));
    std::printf("| key press to echo at the monitor, worst of 200 keys | %.1f ms |\n",
                *std::max_element(latency.begin(), latency.end()));

    user.quit();
}

// From Shift+Insert to the first pasted character echoed at the monitor, with CLIPBOARD owned by
// this program (answering at once, as a local editor would).
void pasteLatency() {
    User user{readableSettings};
    user.start();
    if (!user.waitForGreeting()) return (void)std::puts("no greeting");
    Session& session = user.session();
    session.setKeyGap(0);
    const int n = scaleOf(session.picture());
    CharacterRom rom(user.file("rom/charmap.rom"));
    SelectionOwner owner(session.server().name(), "CLIPBOARD", Answer{"7"});
    std::mt19937 random(11);
    std::uniform_int_distribution<int> jitter(0, 100);
    std::vector<double> latency;
    for (int run = 0; run < 50; ++run) {
        // The paste of the run before has ended once the monitor took its one key; this one
        // comes at any moment of the emulation's slices.
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + jitter(random)));
        const auto cursor = user.screen().cursor();
        if (!cursor) return (void)std::puts("no cursor");
        const int x = 7 * n * cursor->first;
        const int y = 8 * n * cursor->second;
        session.key(insertKey, false, true);
        const auto pressed = Clock::now();
        if (!waitUntil(
                [&] { return readGlyph(session.picture(x, y, 7 * n, 8 * n), rom, 0, 0, n) == '7'; },
                5s))
            return (void)std::puts("no echo");
        latency.push_back(ms(Clock::now() - pressed));
    }
    std::printf("| Shift+Insert to the first pasted character echoed, median of 50 | %.1f ms |\n",
                median(latency));
    std::printf("| Shift+Insert to the first pasted character echoed, worst of 50 | %.1f ms |\n",
                *std::max_element(latency.begin(), latency.end()));
    user.quit();
}

// With the default settings, so that the blink thread runs too.
void idle() {
    User user;
    user.start();
    if (!user.waitForGreeting()) return (void)std::puts("no greeting");
    std::this_thread::sleep_for(2s);
    const pid_t pid = user.session().process().pid();
    const auto before = threadTicks(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(10s);
    const auto after = threadTicks(pid);
    const double seconds = ms(Clock::now() - start) / 1000;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    // Thread ids grow in the order of creation: the main thread, the emulation thread (started
    // first), the blink thread.
    const char* names[] = {"main", "emulation", "blink"};
    int index = 0;
    for (const auto& [tid, ticks] : after) {
        const double percent = 100.0 * static_cast<double>(ticks - before.at(tid)) / tick / seconds;
        std::printf("| processor use while idle at the monitor, %s thread | %.1f %% |\n",
                    index < 3 ? names[index] : "other", percent);
        ++index;
    }
    std::printf("| resident memory while idle (VmRSS) | %s |\n", statusLine(pid, "VmRSS").c_str());
    std::printf("| peak resident memory (VmHWM) | %s |\n", statusLine(pid, "VmHWM").c_str());
    user.quit();
}

} // namespace
} // namespace tesk::e2e

int main() {
    std::puts("| figure | value |\n|---|---|");
    tesk::e2e::startUp();
    tesk::e2e::latency();
    tesk::e2e::pasteLatency();
    tesk::e2e::idle();
    return 0;
}
