#include "cpu/emulation.h"

#include "cpu/cpu.h"
#include "cpu/operations.h"

#include <SDL.h>

#include <atomic>

namespace tesk {
namespace {

constexpr std::uint32_t behindWaitMs = 5;

std::atomic<std::int32_t> cyclesPerSlice{0};
std::atomic<std::int32_t> sliceMs{0};
std::uint32_t lastSliceTick = 0; // set before the thread exists, then the thread's own
std::atomic<bool> cpuResetRequested{false};

// The thread and what stops it belong to the main thread; stopLock and stopSignal exist while a
// thread does, so that a stop can cut the pacing wait short.
SDL_Thread* emulationThread = nullptr;
SDL_mutex* stopLock = nullptr;
SDL_cond* stopSignal = nullptr;
std::atomic<bool> stopRequested{false};

bool stopping() {
    return stopRequested.load(std::memory_order_relaxed);
}

// Sleeps for ms unless a stop comes first.
void waitUnlessStopped(std::uint32_t ms) {
    if (ms == 0) return;
    const std::uint32_t start = SDL_GetTicks();
    SDL_mutexP(stopLock);
    for (;;) {
        const std::uint32_t elapsed = SDL_GetTicks() - start;
        if (stopping() || elapsed >= ms) break;
        SDL_CondWaitTimeout(stopSignal, stopLock, ms - elapsed);
    }
    SDL_mutexV(stopLock);
}

void pacingStep() {
    const std::uint32_t now = SDL_GetTicks();
    waitUnlessStopped(pacingWait(now, lastSliceTick, sliceMs.load(std::memory_order_relaxed)));
    lastSliceTick = now; // the tick from before the wait, so the next wait makes up for this one
}

int emulationLoop(void*) {
    while (!stopping()) {
        pacingStep();
        runSlice();
    }
    return 0;
}

} // namespace

void setEmulationSpeed(int cyclesPerMs, int newSliceMs) {
    // The product wraps like the 32-bit arithmetic it models instead of overflowing.
    cyclesPerSlice.store(static_cast<std::int32_t>(static_cast<std::uint32_t>(cyclesPerMs) *
                                                   static_cast<std::uint32_t>(newSliceMs)),
                         std::memory_order_relaxed);
    sliceMs.store(newSliceMs, std::memory_order_relaxed);
}

int getCyclesPerSlice() {
    return cyclesPerSlice.load(std::memory_order_relaxed);
}

int getSliceMs() {
    return sliceMs.load(std::memory_order_relaxed);
}

void startEmulation() {
    if (emulationThread) return;
    stopLock = SDL_CreateMutex();
    stopSignal = SDL_CreateCond();
    if (!stopLock || !stopSignal) { // the machine stays stopped; the next start tries again
        stopEmulation();
        return;
    }
    stopRequested.store(false, std::memory_order_relaxed);
    lastSliceTick = 0;
    emulationThread = SDL_CreateThread(emulationLoop, nullptr);
    if (!emulationThread) stopEmulation();
}

void stopEmulation() {
    if (emulationThread) {
        SDL_mutexP(stopLock);
        stopRequested.store(true, std::memory_order_relaxed);
        SDL_CondBroadcast(stopSignal);
        SDL_mutexV(stopLock);
        SDL_WaitThread(emulationThread, nullptr);
        emulationThread = nullptr;
        stopRequested.store(false, std::memory_order_relaxed);
        // A reset asked for but not reached is moot: the thread stops only for a hard reset,
        // which resets the processor itself, or at exit.
        cpuResetRequested.store(false, std::memory_order_relaxed);
    }
    if (stopSignal) SDL_DestroyCond(stopSignal);
    if (stopLock) SDL_DestroyMutex(stopLock);
    stopSignal = nullptr;
    stopLock = nullptr;
}

void requestCpuReset() {
    if (!emulationThread)
        cpuReset();
    else
        cpuResetRequested.store(true, std::memory_order_relaxed);
}

std::uint32_t pacingWait(std::uint32_t now, std::uint32_t previousTick, int sliceLength) {
    const std::uint32_t elapsed = now - previousTick; // modulo 2^32: a wrapped tick is harmless
    if (sliceLength < 0 || elapsed > static_cast<std::uint32_t>(sliceLength)) return behindWaitMs;
    return static_cast<std::uint32_t>(sliceLength) - elapsed;
}

void runSlice() {
    cycleCount = 0;
    const std::int32_t budget = cyclesPerSlice.load(std::memory_order_relaxed);
    if (budget <= 0) return;
    do {
        if (stopping()) return;
        if (cpuResetRequested.load(std::memory_order_relaxed) &&
            cpuResetRequested.exchange(false, std::memory_order_relaxed))
            cpuReset();
        if (!(P & flagI) && irqPending) cpuIrq();
        if (nmiPending) cpuNmi();
        cpuStep();
    } while (cycleCount < budget);
}

} // namespace tesk
