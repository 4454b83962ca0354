// Measures what a user feels, on the real program under Xvfb, and prints it as Markdown: the
// time from start to the first frame and to the monitor's greeting, the time from a key press to
// its echo at the monitor (200 keys), the processor time each thread takes while the monitor
// waits for a key, and the resident memory; the type-in rate into the monitor and into a program
// that only echoes, next to the rate at which each takes keys typed one by one, and the time from
// Shift+Insert to the first character echoed. Not a test: figures are measured, never asserted.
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

// Whether the screen cell at column, row shows c, read from the window alone (n: the scale),
// which is quicker than reading the whole screen while a figure is timed.
bool cellShows(Session& session, const CharacterRom& rom, int n, int column, int row, char c) {
    return readGlyph(session.picture(7 * n * column, 8 * n * row, 7 * n, 8 * n), rom, 0, 0, n) == c;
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
            session.type(std::string(1, c));
            const auto pressed = Clock::now();
            if (!waitUntil(
                    [&] { return cellShows(session, rom, n, cursor->first, cursor->second, c); },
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
        session.key(insertKey, false, true);
        const auto pressed = Clock::now();
        if (!waitUntil(
                [&] { return cellShows(session, rom, n, cursor->first, cursor->second, '7'); }, 5s))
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

// A program of our own that configures the keyboard and display and echoes every key, started
// from the reset vector, which the command line loads into the writable ROM page.
const std::vector<std::uint8_t> echoProgram = {
    0xA9, 0xA7, 0x8D, 0x11, 0xD0, 0x8D, 0x13, 0xD0, // LDA #$A7, STA KBDCR, STA DSPCR
    0xAD, 0x11, 0xD0, 0x10, 0xFB,                   // wait: LDA KBDCR, BPL wait
    0xAD, 0x10, 0xD0, 0x8D, 0x12, 0xD0,             // LDA KBD, STA DSP
    0x4C, 0x88, 0x02};                              // JMP wait

// Waits for one key, then prints 600 A's and a Z, and stops: from a screen whose cursor is at
// the top left, the Z lands at the start of row 15.
const std::vector<std::uint8_t> printProgram = {
    0xA9, 0xA7, 0x8D, 0x11, 0xD0, 0x8D, 0x13, 0xD0,  // LDA #$A7, STA KBDCR, STA DSPCR
    0xAD, 0x11, 0xD0, 0x10, 0xFB,                    // wait: LDA KBDCR, BPL wait
    0xA0, 0x03, 0xA2, 0xC8,                          // LDY #3; rows: LDX #200
    0xA9, 0xC1, 0x8D, 0x12, 0xD0, 0xCA, 0xD0, 0xF8,  // A: LDA #'A', STA DSP, DEX, BNE A
    0x88, 0xD0, 0xF3,                                // DEY, BNE rows
    0xA9, 0xDA, 0x8D, 0x12, 0xD0, 0x4C, 0xA1, 0x02}; // LDA #'Z', STA DSP, JMP to itself

// The most characters a second a program can show at terminalSpeed speed: what an echoing
// program that always finds its next key waiting could reach. The key that starts it is typed
// in from the command line, which waits until the program has set up its keyboard (a key pressed
// before that is dropped); the time runs from the first A shown to the Z, 600 characters later.
double printRate(int speed) {
    User user{readableSettings + "terminalSpeed=" + std::to_string(speed) + "\n"};
    test::writeFile(user.file("print.bin"), printProgram);
    test::writeFile(user.file("vector.bin"), std::vector<std::uint8_t>{0x80, 0x02});
    test::writeFile(user.file("go.txt"), std::string("G"));
    user.start({"--load", "print.bin@280", "--load", "vector.bin@FFFC", "--type", "go.txt"});
    Session& session = user.session();
    const int n = scaleOf(session.picture());
    CharacterRom rom(user.file("rom/charmap.rom"));
    if (!waitUntil([&] { return cellShows(session, rom, n, 0, 0, 'A'); }, 10s)) return 0;
    const auto first = Clock::now();
    if (!waitUntil([&] { return cellShows(session, rom, n, 0, 15, 'Z'); }, 60s)) return 0;
    const double seconds = ms(Clock::now() - first) / 1000;
    user.quit();
    return 600 / seconds;
}

struct Target {
    const char* name;
    bool echo;
};

// Starts the program at terminalSpeed speed with the echo program or the monitor, and, when
// text is given, types it in from the command line.
void startTarget(User& user, const Target& target, const std::string& text) {
    std::vector<std::string> arguments;
    if (target.echo) {
        test::writeFile(user.file("echo.bin"), echoProgram);
        test::writeFile(user.file("vector.bin"), std::vector<std::uint8_t>{0x80, 0x02});
        arguments = {"--load", "echo.bin@280", "--load", "vector.bin@FFFC"};
    }
    if (!text.empty()) {
        test::writeFile(user.file("text.txt"), text);
        arguments.insert(arguments.end(), {"--type", "text.txt"});
    }
    user.start(arguments);
}

// What is typed: hex stores for the monitor, letters for the echo program.
std::string typeInText(const Target& target, std::size_t characters) {
    std::string text;
    while (text.size() < characters)
        text += target.echo ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "300: 01 02 03 04\n";
    return text.substr(0, characters);
}

// Characters per second of a type-in, from the caption: it shows the progress from the first
// key and returns to its plain text when the last one has been taken.
double typeInRate(const Target& target, int speed, std::size_t characters) {
    User user{readableSettings + "terminalSpeed=" + std::to_string(speed) + "\n"};
    startTarget(user, target, typeInText(target, characters));
    Session& session = user.session();
    const auto typing = [&] { return session.title().find("typing") != std::string::npos; };
    if (!waitUntil(typing, 10s)) return 0;
    const auto start = Clock::now();
    if (!waitUntil([&] { return !typing(); }, 600s)) return 0;
    const double seconds = ms(Clock::now() - start) / 1000;
    user.quit();
    return static_cast<double>(characters) / seconds;
}

// Characters per second of keys typed one by one with XTest, each as soon as the previous one
// is echoed at the cursor (the machine holds one key only).
double oneByOneRate(const Target& target, int speed, int keys) {
    User user{readableSettings + "terminalSpeed=" + std::to_string(speed) + "\n"};
    // The echo program shows nothing until it takes a key, so one is typed in from the command
    // line (which waits until the program has set up its keyboard) and its echo awaited first.
    startTarget(user, target, target.echo ? "@" : "");
    Session& session = user.session();
    if (target.echo ? !user.waitForText("@") : !user.waitForGreeting()) return 0;
    session.setKeyGap(0);
    const int n = scaleOf(session.picture());
    CharacterRom rom(user.file("rom/charmap.rom"));
    const std::string letters = target.echo ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789ABCDEF";
    const auto first = user.screen().cursor();
    if (!first) return 0;
    const auto start = Clock::now();
    for (int k = 0; k < keys; ++k) {
        // Keys without line ends from the cursor on, so the place of each echo is known.
        const int column = (first->first + k) % 40;
        const int row = first->second + (first->first + k) / 40;
        const char c = letters[static_cast<std::size_t>(k) % letters.size()];
        session.type(std::string(1, c));
        if (!waitUntil([&] { return cellShows(session, rom, n, column, row, c); }, 5s)) return 0;
    }
    const double seconds = ms(Clock::now() - start) / 1000;
    user.quit();
    return keys / seconds;
}

void typeIn() {
    for (int speed : {60, 0})
        std::printf("| characters shown by a program that only prints, at terminalSpeed %d | %.0f "
                    "characters/s |\n",
                    speed, printRate(speed));
    for (const Target& target :
         {Target{"the monitor", false}, Target{"an echo-only program", true}})
        for (int speed : {60, 0}) {
            const double typed = typeInRate(target, speed, speed ? 600 : 20000);
            const double byHand = oneByOneRate(target, speed, 60);
            std::printf("| type-in into %s at terminalSpeed %d | %.0f characters/s |\n",
                        target.name, speed, typed);
            std::printf(
                "| keys typed one by one into %s at terminalSpeed %d | %.0f characters/s |\n",
                target.name, speed, byHand);
        }
}

} // namespace
} // namespace tesk::e2e

// With no argument every figure is measured; otherwise only the groups named, of "start-up",
// "latency", "idle", "type-in" and "paste".
int main(int argc, char** argv) {
    const std::vector<std::pair<std::string, void (*)()>> groups = {
        {"start-up", tesk::e2e::startUp},
        {"latency", tesk::e2e::latency},
        {"idle", tesk::e2e::idle},
        {"type-in", tesk::e2e::typeIn},
        {"paste", tesk::e2e::pasteLatency}};
    const std::vector<std::string> wanted(argv + 1, argv + argc);
    for (const std::string& name : wanted)
        if (std::none_of(groups.begin(), groups.end(),
                         [&](const auto& g) { return g.first == name; })) {
            std::fprintf(stderr, "unknown group %s\n", name.c_str());
            return 2;
        }
    std::puts("| figure | value |\n|---|---|");
    for (const auto& [name, measure] : groups)
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end())
            measure();
    return 0;
}
