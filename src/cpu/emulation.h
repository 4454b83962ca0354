// The emulation thread: runs the processor in slices of a fixed cycle budget, paced against
// SDL's millisecond ticks (1000 cycles per millisecond in 50 ms slices is a nominal 1 MHz).
//
// Each slice clears cycleCount and runs instructions until the budget is reached; before every
// instruction the thread carries out a pending reset request (requestCpuReset), then enters a
// maskable interrupt when I is clear and one is requested, then a non-maskable one. Between
// slices it sleeps by pacingWait: what is left of the nominal slice length since the tick read
// at the previous pacing step, or 5 ms when it has fallen behind.
//
// startEmulation, stopEmulation and requestCpuReset run on the main thread. A stop takes effect
// only between two instructions or during the pacing wait (which it cuts short), never inside an
// instruction, so the thread never ends while holding the screen lock or inside the terminal's
// output wait; stopEmulation returns once the thread has ended. A processor that runs into a
// halting opcode never reaches its budget, yet a reset request or a stop still lands at the next
// instruction.
//
// Pacing: the slice pacing above (Pacing::slices) is the default. realSpeed instead holds
// trueCycles (cpu.h) to realCyclesPerSecond against the wall clock, measured from an anchor so that
// rounding never adds up; when the host falls more than realSpeedSlackMs behind, the anchor moves
// rather than the machine racing to catch up. setFullSpeed(true) drops every wait, whatever the
// pacing, until it is set false again (fast tape loading, the full-speed key).
//
// pauseEmulation brings the thread to a stop point between two instructions and keeps it there
// until the matching resumeEmulation; it returns once the thread stands still, so the caller may
// then read and write the processor, memory and PIA as if it owned them. Pauses nest. Without a
// running thread both do nothing: the caller already owns the machine. Never call them from the
// emulation thread itself.
#pragma once

#include "cpu/cpu.h"

#include <atomic>
#include <cstdint>

namespace tesk {

enum class Pacing : int { slices, realSpeed };

// The machine's own speed: 1000 cycles a millisecond in slices of 50 ms, a nominal 1 MHz. The
// window sets it at start; the headless runner and the debug adapter run slices of this size.
inline constexpr int nominalCyclesPerMs = 1000;
inline constexpr int nominalSliceMs = 50;
inline constexpr std::int32_t nominalSliceCycles = nominalCyclesPerMs * nominalSliceMs;

inline constexpr std::uint64_t realCyclesPerSecond = 1'023'000; // the real machine's clock
inline constexpr std::uint32_t realSpeedSlackMs = 200;

void setPacing(Pacing pacing);
Pacing getPacing();
void setFullSpeed(bool on);
bool getFullSpeed();

// The milliseconds to wait, at tick now with cycles trueCycles, to keep real speed against the
// anchor (anchorTick, anchorCycles); moves the anchor to (now, cycles) and returns 0 when the
// machine is more than realSpeedSlackMs behind. For the emulation thread and the headless runner.
struct RealSpeedAnchor {
    std::uint32_t tick = 0;
    std::uint64_t cycles = 0;
    bool set = false;
};
std::uint32_t realSpeedWait(RealSpeedAnchor& anchor, std::uint32_t now, std::uint64_t cycles);

void pauseEmulation();
void resumeEmulation();

// pauseEmulation for as long as it lives.
struct EmulationPause {
    EmulationPause() { pauseEmulation(); }
    ~EmulationPause() { resumeEmulation(); }
    EmulationPause(const EmulationPause&) = delete;
    EmulationPause& operator=(const EmulationPause&) = delete;
};

void setEmulationSpeed(int cyclesPerMs, int sliceMs);
void startEmulation();
void stopEmulation();
void requestCpuReset();

// Whether a reset asked for by requestCpuReset waits for the next instruction; a snapshot keeps
// it. Set it only while the thread stands still (paused) or does not run.
bool cpuResetPending();
void setCpuResetPending(bool pending);

// A function that runSlice calls after every slice it ran to its end, on the thread that ran it
// (the emulation thread, or a tool's own): the one place where a whole-machine copy can be taken
// between two instructions without stopping the thread (the rewind ring does). Null, the
// default, calls nothing.
void setSliceEndHook(void (*hook)());
// Calls the slice-end hook, if any: a second slice runner calls it after each slice it ran to
// its end, as runSlice does.
void callSliceEndHook();
// Any thread: asks the thread that runs the processor to call the slice-end hook once more at its
// next stop point, between two instructions, without waiting for the slice's end (a slice can
// last seconds while a program prints at the terminal's pace). Lock-free, so it may be called
// whether or not an emulation thread exists.
void requestSliceEndHook();

int getCyclesPerSlice();
int getSliceMs();

// The pacing wait in milliseconds at tick now, when the previous pacing step read
// previousTick: sliceLength less the ticks since then (measured modulo 2^32), or 5 ms when more
// than sliceLength milliseconds have passed.
std::uint32_t pacingWait(std::uint32_t now, std::uint32_t previousTick, int sliceLength);

// A second slice runner, for the debugger: setSliceRunner(runner) makes the emulation thread run
// runner() in place of runSlice from its next slice on (null: runSlice again), so the plain
// machine never tests whether it is being debugged. A runner clears cycleCount, reads the budget
// (getCyclesPerSlice), and before each instruction calls emulationStopPoint, returning at once
// when it says true, then serveRequests.
using SliceRunner = void (*)();
void setSliceRunner(SliceRunner runner);

// Between two instructions of a slice runner: stands still while a pause or a hold lasts;
// true when the thread is to end. Free while nothing is asked for (one relaxed load).
inline bool emulationStopPoint();

// What serveRequests carried out, in the order runSlice does it: a pending reset request, then
// a maskable interrupt when I is clear and one is requested, then a non-maskable one.
enum class Served : int { none = 0, reset = 1, irq = 2, nmi = 4 };
inline int serveRequests(); // a mask of Served values
// Called with the mask, on the processor's thread, whenever serveRequests carried something out
// (a record of the machine's input); null, the default, calls nothing.
void setServedWatcher(void (*watcher)(int served));

// The debugger's stop: holdEmulation makes the emulation thread stand at its next stop point
// until releaseEmulation, like a pause that is not nested and that any thread may set, the
// emulation thread itself included (it does not wait). pauseEmulation returns at once while a
// held thread stands. stopEmulation drops the hold.
void holdEmulation();
void releaseEmulation();

// One slice on the calling thread, without pacing: cycleCount = 0, then instructions, each
// preceded by the reset request and interrupt checks, until cycleCount reaches the budget. Runs
// nothing with a budget of 0 or below. For tools and tests; the emulation thread runs the same.
void runSlice();

// The two calls a slice runner makes before every instruction are inline, as runSlice's own
// checks are, so that a second runner costs no more than its own work.
namespace emulationDetail {
extern std::atomic<bool> attention;      // a stop, a pause or a hold is asked for
extern std::atomic<bool> resetRequested; // requestCpuReset's flag
bool attendOutOfLine();                  // the stop point's slow path
void servedOutOfLine(int served);        // tells the served watcher
} // namespace emulationDetail

inline bool emulationStopPoint() {
    return emulationDetail::attention.load(std::memory_order_relaxed) &&
           emulationDetail::attendOutOfLine();
}

inline int serveRequests() {
    int served = 0;
    if (emulationDetail::resetRequested.load(std::memory_order_relaxed) &&
        emulationDetail::resetRequested.exchange(false, std::memory_order_relaxed)) {
        cpuReset();
        served |= static_cast<int>(Served::reset);
    }
    if (!(P & 0x04) && irqPending) { // I clear
        cpuIrq();
        served |= static_cast<int>(Served::irq);
    }
    if (nmiPending) {
        cpuNmi();
        served |= static_cast<int>(Served::nmi);
    }
    if (served) [[unlikely]]
        emulationDetail::servedOutOfLine(served);
    return served;
}

} // namespace tesk
