#include "debug/trace.h"

#include "cfile.h"
#include "cpu/cpu.h"
#include "debug/disassembler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tesk {
namespace {

constexpr std::size_t bufferSize = std::size_t{1} << 20;
constexpr std::size_t longestLine = 128;

std::FILE* file = nullptr;
std::unique_ptr<char[]> buffer;
std::size_t used = 0;
std::uint64_t lines = 0;
std::string tracePath;

constexpr char hexDigits[] = "0123456789ABCDEF";

void closeFile() {
    if (file) std::fclose(file);
    file = nullptr;
    traceDetail::on.store(false, std::memory_order_relaxed);
}

// Writes the buffer out; on a failed write the trace ends with one line, the machine goes on.
void flush() {
    if (!file || used == 0) return;
    const std::size_t written = std::fwrite(buffer.get(), 1, used, file);
    used = 0;
    if (written != 0 && std::fflush(file) == 0 && !std::ferror(file)) return;
    const int error = errno;
    std::fprintf(stderr, "tesk: the trace to '%s' stopped: %s\n", tracePath.c_str(),
                 std::strerror(error));
    closeFile();
}

void putHex2(char* out, unsigned value) {
    out[0] = hexDigits[(value >> 4) & 0xF];
    out[1] = hexDigits[value & 0xF];
}

} // namespace

std::optional<std::string> startTrace(const std::string& path) {
    stopTrace();
    // Created as a regular file only (never a FIFO or a device), then kept open for appending.
    if (!CFile::createRegularFile(path.c_str(), "wb"))
        return "the trace file '" + path + "' cannot be created";
    file = std::fopen(path.c_str(), "ab");
    if (!file) return "the trace file '" + path + "' cannot be created";
    std::setvbuf(file, nullptr, _IONBF, 0); // the buffer here is the only one
    if (!buffer) buffer = std::make_unique<char[]>(bufferSize);
    used = 0;
    lines = 0;
    tracePath = path;
    traceDetail::on.store(true, std::memory_order_relaxed);
    return std::nullopt;
}

void stopTrace() {
    flush();
    closeFile();
}

std::uint64_t traceLines() {
    return lines;
}

void traceInstruction() {
    if (used + longestLine > bufferSize) {
        flush();
        if (!file) return;
    }
    char* out = buffer.get() + used;
    char* p = out;
    // The cycle count, right-aligned in ten digits (wider when it grows past them).
    char digits[24];
    int n = 0;
    std::uint64_t cycles = trueCycles;
    do {
        digits[n++] = static_cast<char>('0' + cycles % 10);
        cycles /= 10;
    } while (cycles != 0);
    for (int pad = n; pad < 10; ++pad)
        *p++ = ' ';
    while (n > 0)
        *p++ = digits[--n];
    *p++ = ' ';
    *p++ = ' ';
    putHex2(p, PC >> 8);
    putHex2(p + 2, PC & 0xFF);
    p += 4;
    *p++ = ' ';
    *p++ = ' ';
    p += formatForTrace(p, PC);
    const Byte registers[5] = {A, X, Y, S, P};
    static constexpr char names[5] = {'A', 'X', 'Y', 'S', 'P'};
    for (int i = 0; i < 5; ++i) {
        *p++ = names[i];
        *p++ = '=';
        putHex2(p, registers[i]);
        p += 2;
        *p++ = i < 4 ? ' ' : '\n';
    }
    used += static_cast<std::size_t>(p - out);
    ++lines;
}

} // namespace tesk
