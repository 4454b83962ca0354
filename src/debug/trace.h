// The trace: one line per instruction, written before it runs, to a file. For following a
// program's path afterwards, or diffing two runs.
//
//   0000000123  0280  A9 8D     LDA #$8D                  A=00 X=00 Y=00 S=FF P=24
//
// The fields are the true cycle count (cpu.h's trueCycles) before the instruction, the
// address, the bytes and the disassembly with symbols (disassembler.h), then the registers.
// Lines go through a large buffer and are written in blocks. When a write fails (the disk is
// full, the device went away) the trace stops with one line on standard error and the machine
// goes on.
//
// startTrace opens the file (the previous trace, if any, is closed first); the debug core calls
// traceInstruction for each instruction while a trace is on, on the thread that runs the
// processor. startTrace and stopTrace may be called from another thread only while the machine
// stands still (stopped or paused), or before it starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace tesk {

// Creates (truncates) path; the problem's text when it cannot be created.
std::optional<std::string> startTrace(const std::string& path);
// Writes what is buffered and closes the file.
void stopTrace();

namespace traceDetail {
inline std::atomic<bool> on{false}; // the core tests it before every instruction
}
inline bool traceActive() {
    return traceDetail::on.load(std::memory_order_relaxed);
}

// Lines written since the trace started.
std::uint64_t traceLines();

// One line for the instruction at PC, with the machine as it stands.
void traceInstruction();

} // namespace tesk
