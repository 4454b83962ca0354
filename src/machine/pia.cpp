#include "machine/pia.h"

#include "screen/terminal.h"

#include <atomic>

namespace tesk {
namespace {

constexpr Byte keyWaiting = 0xA7; // what KBDCR reports, and holds, while a key waits

// Shared by the main thread (key delivery, resets) and the emulation thread without a lock.
std::atomic<Byte> KBD{0};
std::atomic<Byte> KBDCR{0};
std::atomic<Byte> DSP{0};
std::atomic<Byte> DSPCR{0};
std::atomic<int> kbdCrConfigured{0};
std::atomic<int> dspCrConfigured{0};
// A key counts as taken once the program has read a register after the read of KBDCR that took
// it: KBD holds the key until then, so a sender must not replace it earlier.
std::atomic<bool> keyJustTaken{false};
std::atomic<std::uint32_t> takenKeys{0};
std::atomic<const PiaWatcher*> watcher{nullptr};
std::atomic<const PiaInputHooks*> inputHooks{nullptr};
// Keys delivered by pressKey, counted before the key is stored, so that a read which sees the
// key also sees the count; keysSeen is the processor's thread's own.
std::atomic<std::uint32_t> keysDelivered{0};
std::uint32_t keysSeen = 0;

void beforeKeyRead(const PiaInputHooks* hooks) {
    if (hooks && hooks->beforeKeyRead) hooks->beforeKeyRead();
}

void afterKeyRead(const PiaInputHooks* hooks) {
    if (!hooks) return;
    const std::uint32_t delivered = keysDelivered.load(std::memory_order_relaxed);
    if (delivered == keysSeen) return;
    keysSeen = delivered;
    if (hooks->keySeen)
        hooks->keySeen(static_cast<Byte>(KBD.load(std::memory_order_relaxed) & 0x7F));
}

std::atomic<void (*)()> keyboardHook{nullptr};

void keyboardChanged() {
    if (void (*hook)() = keyboardHook.load(std::memory_order_relaxed)) hook();
}

void finishTake() {
    // Release: whoever sees the count move also sees this read done and KBDCR cleared.
    if (keyJustTaken.load(std::memory_order_relaxed) &&
        keyJustTaken.exchange(false, std::memory_order_relaxed)) {
        takenKeys.fetch_add(1, std::memory_order_release);
        keyboardChanged();
    }
}

// After a reset, the first write with bit 7 set only marks the register configured.
void writeControlRegister(std::atomic<Byte>& reg, std::atomic<int>& configured, Byte value,
                          std::memory_order order) {
    if (!configured.load(std::memory_order_relaxed) && value >= 0x80)
        configured.store(1, std::memory_order_relaxed);
    else
        reg.store(value, order);
}

} // namespace

Byte readKbd() {
    const PiaInputHooks* hooks = inputHooks.load(std::memory_order_relaxed);
    beforeKeyRead(hooks);
    const Byte key = KBD.load(std::memory_order_relaxed);
    afterKeyRead(hooks);
    finishTake();
    return key;
}

Byte readKbdCr() {
    const PiaInputHooks* hooks = inputHooks.load(std::memory_order_relaxed);
    beforeKeyRead(hooks);
    // Acquire pairs with pressKey's release store, so the key in KBD is the one announced here.
    finishTake();
    Byte value = KBDCR.load(std::memory_order_acquire);
    afterKeyRead(hooks);
    // Taking the key is one exchange, so a key delivered meanwhile is not wiped out unseen.
    // The take is marked before KBDCR is cleared (both sequentially consistent), so that
    // keyLatchEmpty never sees the latch empty with the take not yet marked.
    if (kbdCrConfigured.load(std::memory_order_relaxed) && value >= 0x80) {
        keyJustTaken.store(true, std::memory_order_seq_cst);
        while (value >= 0x80)
            if (KBDCR.compare_exchange_weak(value, 0, std::memory_order_seq_cst)) return keyWaiting;
        keyJustTaken.store(false, std::memory_order_relaxed); // a reset emptied it meanwhile
    }
    if (const PiaWatcher* w = watcher.load(std::memory_order_relaxed)) w->keyboardPolled();
    return value;
}

Byte readDsp() {
    return DSP.load(std::memory_order_relaxed);
}

Byte readDspCr() {
    return DSPCR.load(std::memory_order_relaxed);
}

void writeKbd(Byte value) {
    KBD.store(value, std::memory_order_relaxed);
}

void writeKbdCr(Byte value) {
    const bool wasReady = kbdCrConfigured.load(std::memory_order_relaxed) != 0;
    writeControlRegister(KBDCR, kbdCrConfigured, value, std::memory_order_release);
    if (!wasReady && kbdCrConfigured.load(std::memory_order_relaxed)) keyboardChanged();
}

void writeDsp(Byte value) {
    const Byte c = value & 0x7F;
    putTerminalChar(c); // shows, redraws and paces before the register changes
    DSP.store(c, std::memory_order_relaxed);
    if (const PiaWatcher* w = watcher.load(std::memory_order_relaxed)) w->displayed(c);
}

void writeDspCr(Byte value) {
    writeControlRegister(DSPCR, dspCrConfigured, value, std::memory_order_relaxed);
}

void resetPia() {
    // A key the program took but has not yet read past counts now, so that the count cannot
    // move at the program's first read after the reset and pass for the take of a later key.
    finishTake();
    kbdCrConfigured.store(0, std::memory_order_relaxed);
    dspCrConfigured.store(0, std::memory_order_relaxed);
    DSPCR.store(0, std::memory_order_relaxed);
    KBDCR.store(0, std::memory_order_relaxed);
}

Byte peekPiaRegister(Address address) {
    switch (address & 3) {
    case 0:
        return KBD.load(std::memory_order_relaxed);
    case 1:
        return KBDCR.load(std::memory_order_relaxed);
    case 2:
        return DSP.load(std::memory_order_relaxed);
    default:
        return DSPCR.load(std::memory_order_relaxed);
    }
}

int keyboardReady() {
    return kbdCrConfigured.load(std::memory_order_relaxed);
}

void pressKey(Byte c) {
    keysDelivered.fetch_add(1, std::memory_order_relaxed);
    writeKbd(c | 0x80);
    writeKbdCr(keyWaiting);
}

void setPiaInputHooks(const PiaInputHooks* hooks) {
    keysSeen = keysDelivered.load(std::memory_order_relaxed);
    inputHooks.store(hooks, std::memory_order_release);
}

void setPiaWatcher(const PiaWatcher* newWatcher) {
    watcher.store(newWatcher, std::memory_order_relaxed);
}

void setKeyboardHook(void (*changed)()) {
    keyboardHook.store(changed, std::memory_order_relaxed);
}

PiaState getPiaState() {
    return {KBD.load(std::memory_order_relaxed),
            KBDCR.load(std::memory_order_acquire),
            DSP.load(std::memory_order_relaxed),
            DSPCR.load(std::memory_order_relaxed),
            kbdCrConfigured.load(std::memory_order_relaxed) != 0,
            dspCrConfigured.load(std::memory_order_relaxed) != 0,
            keyJustTaken.load(std::memory_order_relaxed)};
}

void setPiaState(const PiaState& state) {
    KBD.store(state.kbd, std::memory_order_relaxed);
    DSP.store(state.dsp, std::memory_order_relaxed);
    DSPCR.store(state.dspCr, std::memory_order_relaxed);
    kbdCrConfigured.store(state.kbdCrConfigured ? 1 : 0, std::memory_order_relaxed);
    dspCrConfigured.store(state.dspCrConfigured ? 1 : 0, std::memory_order_relaxed);
    keyJustTaken.store(state.keyJustTaken, std::memory_order_relaxed);
    KBDCR.store(state.kbdCr, std::memory_order_release); // last, as a key press stores it
}

bool keyLatchEmpty() {
    if (KBDCR.load(std::memory_order_seq_cst) >= 0x80) return false;
    return !keyJustTaken.load(std::memory_order_seq_cst);
}

std::uint32_t keysTaken() {
    return takenKeys.load(std::memory_order_acquire);
}

} // namespace tesk
