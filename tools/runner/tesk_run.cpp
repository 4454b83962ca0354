// tesk-run IMAGE [--load ADDR] [--pc ADDR] [--max-instructions N] | --help | --version
//
// A developer's tool beside the emulator: loads a raw image into memory at ADDR (default 0),
// resets the processor (PC from the reset vector, power-on registers), optionally moves PC, and
// steps the processor as fast as it goes, with no window and no pacing, until a JMP or a taken
// branch to itself, or a halting opcode, leaves PC where it was (the headless mode's rule,
// loopsOnItself), or the instruction cap is reached. Then it prints one line with the registers
// and the counts; cycles are the data sheet's (trueCycles).
//
// Exit status: 0 on a self-loop, 4 on reaching the cap, 2 with one error line on bad input.
#include "cfile.h"
#include "cpu/cpu.h"
#include "frontends/common/command_files.h"
#include "frontends/headless/run.h"
#include "machine/memory.h"
#include "screen/terminal.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace tesk;

constexpr std::size_t memorySize = 0x10000;
constexpr int badInput = 2;
constexpr int capReached = 4;
constexpr const char* usage =
    "usage: tesk-run IMAGE [--load ADDR] [--pc ADDR] [--max-instructions N]";
constexpr const char* help =
    "Usage: tesk-run IMAGE [--load ADDR] [--pc ADDR] [--max-instructions N]\n"
    "Runs a raw 6502 image with no window, as fast as the host goes, until it loops on\n"
    "itself (a JMP or a taken branch to itself, or a halting opcode) or reaches the cap.\n"
    "\n"
    "  --load ADDR       load IMAGE at ADDR (hex, 0x optional; default 0)\n"
    "  --pc ADDR         start at ADDR instead of the reset vector's address\n"
    "  --max-instructions N  stop after N instructions (1 to 18446744073709551615)\n"
    "  -h, --help        print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Prints one line: the registers, instructions, data-sheet cycles, seconds, speed.\n"
    "Exit status: 0 looped on itself, 4 cap reached, 2 bad input (one line on standard\n"
    "error).\n";

struct Options {
    std::string image;
    Address load = 0;
    std::optional<Address> pc;
    std::optional<std::uint64_t> maxInstructions;
    bool help = false;
    bool version = false;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "tesk-run: %s\n", message.c_str());
    return badInput;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An address: one to four hexadecimal digits after an optional 0x.
std::optional<Address> parseAddress(std::string text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<Address>(value);
}

// Fills options from the command line; on bad input returns the error line to print.
std::optional<std::string> parseArguments(int argc, char** argv, Options& options) {
    bool haveImage = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            options.help = true;
            return std::nullopt;
        }
        if (!optionsEnded && argument == "--version") {
            options.version = true;
            return std::nullopt;
        }
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded) {
            if (haveImage) return std::string("more than one image given; ") + usage;
            options.image = argument;
            haveImage = true;
        } else if (argument == "--load" || argument == "--pc" || argument == "--max-instructions") {
            if (i + 1 >= argc) return argument + " needs a value; " + usage;
            const std::string value = argv[++i];
            if (argument == "--max-instructions") {
                options.maxInstructions = parseCount(value);
                if (!options.maxInstructions)
                    return "bad instruction count '" + value + "' (" + countRange + ")";
                continue;
            }
            const std::optional<Address> address = parseAddress(value);
            if (!address) {
                std::string message = "bad address '" + value;
                message += "' for " + argument;
                message += " (hexadecimal 0-FFFF)";
                return message;
            }
            if (argument == "--load")
                options.load = *address;
            else
                options.pc = *address;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return "unknown option '" + argument + "'; " + usage;
        } else if (haveImage) {
            return std::string("more than one image given; ") + usage;
        } else {
            options.image = argument;
            haveImage = true;
        }
    }
    if (!haveImage) return std::string("no image given; ") + usage;
    return std::nullopt;
}

// Reads the whole image; on failure returns the error line to print.
std::optional<std::string> readImage(const Options& options, std::vector<Byte>& image) {
    const std::string& path = options.image;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return "cannot read image '" + path + "': " + std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return "cannot read image '" + path + "': it is a directory";
    CFile file(path.c_str(), "rb");
    if (!file) return "cannot read image '" + path + "': " + std::strerror(errno);
    // One byte more than could ever fit tells a too-large image from one that fills memory.
    const std::size_t room = memorySize - options.load;
    image.resize(room + 1);
    const std::size_t got = std::fread(image.data(), 1, image.size(), file.get());
    if (std::ferror(file.get())) return "cannot read image '" + path + "': read error";
    if (got > room) {
        char where[64];
        std::snprintf(where, sizeof where, "%zu bytes above 0x%04X", room,
                      static_cast<unsigned>(options.load));
        return "image '" + path + "' does not fit in the " + where;
    }
    image.resize(got);
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (const auto error = parseArguments(argc, argv, options)) return fail(*error);
    if (options.help) {
        std::fputs(help, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tesk-run %s\n", TESK_VERSION);
        return 0;
    }
    std::vector<Byte> image;
    if (const auto error = readImage(options, image)) return fail(*error);

    // Straight into the array, so an image over the PIA addresses keeps its own bytes there.
    for (std::size_t i = 0; i < image.size(); ++i)
        pokeMemory(static_cast<Address>(options.load + i), image[i]);
    setTerminalSpeed(-1); // a program that prints is not held to the terminal's pace
    resetTerminal();
    cpuReset();
    if (options.pc) PC = *options.pc;

    // cycleCount, the machine's own charges, is 32 bits wide and nobody reads it here: it is
    // cleared in chunks that cannot overflow it (no instruction charges more than 7 cycles).
    // The count printed is trueCycles, the data sheet's.
    constexpr std::uint64_t chunk = 1u << 24;
    const std::uint64_t cap = options.maxInstructions.value_or(UINT64_MAX);
    std::uint64_t instructions = 0;
    bool selfLoop = false;
    cycleCount = 0;
    trueCycles = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!selfLoop && instructions < cap) {
        const std::uint64_t end = instructions + std::min(chunk, cap - instructions);
        while (instructions < end) {
            const Address before = PC;
            const Byte opcode = peekMemory(PC);
            cpuStep();
            ++instructions;
            if (PC == before && loopsOnItself(opcode)) {
                selfLoop = true;
                break;
            }
        }
        cycleCount = 0;
    }
    const std::uint64_t cycles = trueCycles;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double minstPerSecond = seconds > 0 ? instructions / seconds / 1e6 : 0.0;

    std::printf("PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X instructions=%" PRIu64
                " cycles=%" PRIu64 " seconds=%.3f minst/s=%.1f\n",
                PC, A, X, Y, S, P, instructions, cycles, seconds, minstPerSecond);
    return selfLoop ? 0 : capReached;
}
