#include "frontends/common/key_queue.h"

#include "frontends/common/new_input.h"
#include "machine/pia.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <deque>
#include <utility>

namespace tesk {
namespace {

int (*hold)() = nullptr; // what holds the queue back beside the keyboard

std::deque<Byte> queue;
std::size_t droppedKeys = 0; // by a full queue, since the last takeDroppedKeys
std::uint32_t lastOfferTick = 0;
// A key of ours pressed and not yet taken: it counts as taken once keysTaken has moved from
// this value, or once the latch is empty however it was emptied (a program that drops a waiting
// key by writing KBDCR never moves the count).
bool awaitingTake = false;
std::uint32_t takenBeforePress = 0;

// Held keys by symbol; the window's key symbols are all below this.
constexpr int symbolCount = 512;
std::array<bool, symbolCount> held{};

bool registerFree() {
    if (awaitingTake && (keysTaken() != takenBeforePress || keyLatchEmpty())) awaitingTake = false;
    return !awaitingTake;
}

void press(Byte c) {
    // Read before the press: the program can only take this key after it has been pressed.
    cutFutureBeforeInput();
    takenBeforePress = keysTaken();
    pressKey(c);
    awaitingTake = true;
}

} // namespace

void offerKey(Byte c, bool repeat) {
    lastOfferTick = SDL_GetTicks();
    if (queue.empty() && registerFree()) {
        press(c);
        return;
    }
    if (repeat) return;
    if (queue.size() >= keyQueueLimit) {
        ++droppedKeys;
        return;
    }
    queue.push_back(c);
}

void setKeyQueueHold(int (*held)()) {
    hold = held;
}

void keyQueueStep() {
    if (queue.empty() || !registerFree()) return;
    if (!keyboardReady() || (hold && hold())) return;
    press(queue.front());
    queue.pop_front();
}

void clearKeyQueue() {
    queue.clear();
    droppedKeys = 0;
    awaitingTake = false;
}

std::size_t queuedKeys() {
    return queue.size();
}

std::size_t takeDroppedKeys() {
    if (droppedKeys == 0 || SDL_GetTicks() - lastOfferTick < keyTypingPauseMs) return 0;
    return std::exchange(droppedKeys, 0);
}

bool isRepeatPress(int keySymbol) {
    if (keySymbol < 0 || keySymbol >= symbolCount) return false;
    const bool repeat = held[static_cast<std::size_t>(keySymbol)];
    held[static_cast<std::size_t>(keySymbol)] = true;
    return repeat;
}

void noteKeyRelease(int keySymbol) {
    if (keySymbol >= 0 && keySymbol < symbolCount)
        held[static_cast<std::size_t>(keySymbol)] = false;
}

void forgetHeldKeys() {
    held.fill(false);
}

} // namespace tesk
