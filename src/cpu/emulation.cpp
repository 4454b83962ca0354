#include "cpu/emulation.h"

#include "cpu/cpu.h"
#include "cpu/operations.h"

#include <SDL.h>

#include <atomic>

namespace tesk {

std::atomic<bool> emulationDetail::attention{false};
std::atomic<bool> emulationDetail::resetRequested{false};

namespace {

constexpr std::uint32_t behindWaitMs = 5;

std::atomic<std::int32_t> cyclesPerSlice{0};
std::atomic<std::int32_t> sliceMs{0};
std::uint32_t lastSliceTick = 0; // set before the thread exists, then the thread's own
std::atomic<void (*)()> sliceEndHook{nullptr};
std::atomic<bool> sliceEndHookDue{false}; // requestSliceEndHook's flag, served at a stop point

// The thread and what stops it belong to the main thread; stopLock and stopSignal exist while a
// thread does, so that a stop can cut the pacing wait short.
SDL_Thread* emulationThread = nullptr;
SDL_mutex* stopLock = nullptr;
SDL_cond* stopSignal = nullptr;
std::atomic<bool> stopRequested{false};
std::atomic<int> pacing{static_cast<int>(Pacing::slices)};
std::atomic<bool> fullSpeed{false};
RealSpeedAnchor realSpeedAnchor; // the thread's own

// Pauses: the count of pauseEmulation calls not yet resumed, the debugger's hold, and whether
// the thread stands at its stop point; all under stopLock. attention is set while a stop or a pause
// is asked for, so the thread looks at one flag per instruction.
int pauseCount = 0;
bool held = false;
bool parked = false;
using emulationDetail::attention;

bool stopping() {
    return stopRequested.load(std::memory_order_relaxed);
}

// Sequentially consistent, with requestSliceEndHook's two stores: a request made between the
// flag's load and the store of attention here is seen by the second load, so it is never lost.
void updateAttention() {
    const bool asked = stopRequested.load(std::memory_order_relaxed) || pauseCount > 0 || held;
    attention.store(asked || sliceEndHookDue.load(), std::memory_order_seq_cst);
    if (!asked && sliceEndHookDue.load()) attention.store(true);
}

// Called by the thread between two instructions while attention is set: stands still while a
// pause lasts, and says whether the thread should end.
bool attend() {
    SDL_mutexP(stopLock);
    while ((pauseCount > 0 || held) && !stopping()) {
        parked = true;
        SDL_CondBroadcast(stopSignal);
        SDL_CondWait(stopSignal, stopLock);
    }
    parked = false;
    const bool stop = stopping();
    SDL_mutexV(stopLock);
    realSpeedAnchor.set = false; // time spent standing still is not made up for
    return stop;
}

// Sleeps for ms unless a stop or a pause comes first.
void waitUnlessStopped(std::uint32_t ms) {
    if (ms == 0) return;
    const std::uint32_t start = SDL_GetTicks();
    SDL_mutexP(stopLock);
    for (;;) {
        const std::uint32_t elapsed = SDL_GetTicks() - start;
        if (stopping() || pauseCount > 0 || held || elapsed >= ms) break;
        SDL_CondWaitTimeout(stopSignal, stopLock, ms - elapsed);
    }
    SDL_mutexV(stopLock);
}

void pacingStep() {
    const std::uint32_t now = SDL_GetTicks();
    std::uint32_t wait = 0;
    if (fullSpeed.load(std::memory_order_relaxed))
        realSpeedAnchor.set = false;
    else if (getPacing() == Pacing::realSpeed)
        wait = realSpeedWait(realSpeedAnchor, now, trueCycles);
    else
        wait = pacingWait(now, lastSliceTick, sliceMs.load(std::memory_order_relaxed));
    waitUnlessStopped(wait);
    lastSliceTick = now; // the tick from before the wait, so the next wait makes up for this one
}

std::atomic<SliceRunner> sliceRunner{nullptr};

int emulationLoop(void*) {
    while (!stopping()) {
        pacingStep();
        if (const SliceRunner runner = sliceRunner.load(std::memory_order_relaxed))
            runner();
        else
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

void setPacing(Pacing newPacing) {
    pacing.store(static_cast<int>(newPacing), std::memory_order_relaxed);
}
Pacing getPacing() {
    return static_cast<Pacing>(pacing.load(std::memory_order_relaxed));
}
void setFullSpeed(bool on) {
    fullSpeed.store(on, std::memory_order_relaxed);
}
bool getFullSpeed() {
    return fullSpeed.load(std::memory_order_relaxed);
}

std::uint32_t realSpeedWait(RealSpeedAnchor& anchor, std::uint32_t now, std::uint64_t cycles) {
    if (!anchor.set || cycles < anchor.cycles) {
        anchor = {now, cycles, true};
        return 0;
    }
    const std::uint64_t dueMs = (cycles - anchor.cycles) * 1000 / realCyclesPerSecond;
    const std::uint32_t elapsed = now - anchor.tick; // modulo 2^32, as the ticks wrap
    if (elapsed > dueMs + realSpeedSlackMs) {
        anchor = {now, cycles, true};
        return 0;
    }
    return elapsed >= dueMs ? 0 : static_cast<std::uint32_t>(dueMs - elapsed);
}

void pauseEmulation() {
    if (!emulationThread) return;
    SDL_mutexP(stopLock);
    ++pauseCount;
    updateAttention();
    SDL_CondBroadcast(stopSignal);
    while (!parked)
        SDL_CondWait(stopSignal, stopLock);
    SDL_mutexV(stopLock);
}

void resumeEmulation() {
    if (!emulationThread) return;
    SDL_mutexP(stopLock);
    if (pauseCount > 0) --pauseCount;
    updateAttention();
    SDL_CondBroadcast(stopSignal);
    SDL_mutexV(stopLock);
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
    pauseCount = 0;
    held = false;
    parked = false;
    updateAttention();
    lastSliceTick = 0;
    realSpeedAnchor.set = false;
    emulationThread = SDL_CreateThread(emulationLoop, nullptr);
    if (!emulationThread) stopEmulation();
}

void stopEmulation() {
    if (emulationThread) {
        SDL_mutexP(stopLock);
        stopRequested.store(true, std::memory_order_relaxed);
        updateAttention();
        SDL_CondBroadcast(stopSignal);
        SDL_mutexV(stopLock);
        SDL_WaitThread(emulationThread, nullptr);
        emulationThread = nullptr;
        stopRequested.store(false, std::memory_order_relaxed);
        pauseCount = 0;
        held = false;
        parked = false;
        updateAttention();
        // A reset asked for but not reached is moot: the thread stops only for a hard reset,
        // which resets the processor itself, or at exit.
        emulationDetail::resetRequested.store(false, std::memory_order_relaxed);
    }
    if (stopSignal) SDL_DestroyCond(stopSignal);
    if (stopLock) SDL_DestroyMutex(stopLock);
    stopSignal = nullptr;
    stopLock = nullptr;
}

void setSliceRunner(SliceRunner runner) {
    sliceRunner.store(runner, std::memory_order_relaxed);
}

bool emulationDetail::attendOutOfLine() {
    if (sliceEndHookDue.load(std::memory_order_relaxed) && sliceEndHookDue.exchange(false)) {
        // Without a thread nothing else takes stopLock's values, and no lock exists.
        if (stopLock) SDL_mutexP(stopLock);
        updateAttention();
        if (stopLock) SDL_mutexV(stopLock);
        callSliceEndHook();
        if (!attention.load(std::memory_order_relaxed)) return false;
    }
    return stopLock && attend();
}

namespace {
std::atomic<void (*)(int)> servedWatcher{nullptr};
}

void setServedWatcher(void (*watcher)(int served)) {
    servedWatcher.store(watcher, std::memory_order_release);
}

void emulationDetail::servedOutOfLine(int served) {
    if (auto* watcher = servedWatcher.load(std::memory_order_acquire)) watcher(served);
}

void requestSliceEndHook() {
    sliceEndHookDue.store(true);
    attention.store(true);
}

// stopLock lives exactly as long as the thread, and is set before the thread starts, so the
// thread itself may test it where emulationThread (set by the main thread) would be a race.
void holdEmulation() {
    if (!stopLock) return;
    SDL_mutexP(stopLock);
    held = true;
    updateAttention();
    SDL_CondBroadcast(stopSignal);
    SDL_mutexV(stopLock);
}

void releaseEmulation() {
    if (!stopLock) return;
    SDL_mutexP(stopLock);
    held = false;
    updateAttention();
    SDL_CondBroadcast(stopSignal);
    SDL_mutexV(stopLock);
}

void requestCpuReset() {
    if (!emulationThread)
        cpuReset();
    else
        emulationDetail::resetRequested.store(true, std::memory_order_relaxed);
}

bool cpuResetPending() {
    return emulationDetail::resetRequested.load(std::memory_order_relaxed);
}

void setCpuResetPending(bool pending) {
    emulationDetail::resetRequested.store(pending, std::memory_order_relaxed);
}

void setSliceEndHook(void (*hook)()) {
    sliceEndHook.store(hook, std::memory_order_release);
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
        if (attention.load(std::memory_order_relaxed) && emulationDetail::attendOutOfLine()) return;
        serveRequests();
        cpuStep();
    } while (cycleCount < budget);
    callSliceEndHook();
}

void callSliceEndHook() {
    if (auto* hook = sliceEndHook.load(std::memory_order_acquire)) hook();
}

} // namespace tesk
