#include "frontends/common/typein.h"

#include "frontends/common/new_input.h"
#include "frontends/common/wake.h"
#include "machine/pia.h"
#include "messages.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>

namespace tesk {
namespace {

int (*hold)() = nullptr; // what holds the queue back beside the keyboard

// The translated text still to type; next is the index of the next character to press.
std::string pending;
std::size_t next = 0;
// A key pressed and not yet taken: it counts as taken once keysTaken has moved from this value.
bool awaitingTake = false;
std::uint32_t takenBeforePress = 0;

// A text queued with an after text: pending[position] on waits until the program has displayed
// that text (as the display shows it) since the text before it was typed.
struct Gate {
    std::size_t position;
    std::string text;
};
std::deque<Gate> gates;

// The watch of the output for the front gate. The program displays on its own thread in the
// window, so this is shared under watchLock; watching lets typeInDisplayed skip the lock while
// no gate is armed. A conditional watch sees only output made once keysTaken has moved from
// armedAt, that is, once the program has taken the last key of the text before the gate.
SDL_mutex* watchLock = nullptr;
std::atomic<bool> watching{false};
struct Watch {
    std::string text;
    bool conditional = false;
    std::uint32_t armedAt = 0;
    std::string recent; // the end of the output, as long as text at most
    bool seen = false;
};
Watch watch;

void lockWatch() {
    if (watchLock) SDL_mutexP(watchLock);
}
void unlockWatch() {
    if (watchLock) SDL_mutexV(watchLock);
}

void arm(const std::string& text, bool conditional, std::uint32_t armedAt) {
    lockWatch();
    watch = {text, conditional, armedAt, {}, false};
    watching.store(true, std::memory_order_relaxed);
    unlockWatch();
}

void disarm() {
    lockWatch();
    watching.store(false, std::memory_order_relaxed);
    watch = {};
    unlockWatch();
}

bool watchSeen() {
    lockWatch();
    const bool seen = watch.seen;
    unlockWatch();
    return seen;
}

// The front gate is armed when the key before it is pressed, or at once when none is.
bool frontGateArmed = false;

void armFrontGateAtOnce() {
    if (gates.empty() || frontGateArmed) return;
    arm(gates.front().text, false, 0);
    frontGateArmed = true;
}

void empty() {
    pending.clear();
    next = 0;
    awaitingTake = false;
    gates.clear();
    frontGateArmed = false;
    disarm();
}

// The text as the display shows it: lower case folded to upper case, a newline character as
// the carriage return the display gets.
std::string displayForm(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '\n') c = '\r';
    }
    return shown;
}

} // namespace

std::string translateForKeyboard(std::string_view text) {
    std::string keys;
    keys.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            keys += '\r';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i; // CR LF is one line end
        } else if (c == '\n') {
            keys += '\r';
        } else if (c == '\t') {
            keys += ' ';
        } else if (c >= 'a' && c <= 'z') {
            keys += static_cast<char>(c & 0x5F);
        } else if (c >= 0x20 && c <= 0x5F) {
            keys += static_cast<char>(c);
        }
        // Everything else is dropped: controls, 0x60-0x7F and every byte from 0x80 up, so a
        // UTF-8 sequence, all of whose bytes are 0x80 or more, goes as a whole.
    }
    return keys;
}

int queueTypeIn(std::string_view text, const char* source, std::string_view after) {
    if (text.size() > typeInLimit) {
        reportLine(std::string("Not typing ") + source + ": more than 1 MiB of text");
        return 0;
    }
    if (!after.empty()) {
        if (!watchLock) watchLock = SDL_CreateMutex();
        const bool first = gates.empty();
        gates.push_back({pending.size(), displayForm(after)});
        if (first) {
            if (awaitingTake && next == pending.size()) {
                // The text before has been pressed whole; its last key is not taken yet.
                arm(gates.front().text, true, takenBeforePress);
                frontGateArmed = true;
            } else if (next == pending.size()) {
                armFrontGateAtOnce(); // nothing is being typed: from now on
            }
        }
    }
    pending += translateForKeyboard(text);
    return 1;
}

namespace {

// Made on first use, which C++ makes safe from any thread; never destroyed, so a thread that
// hands over at the program's end still finds it.
SDL_mutex* handOverLock() {
    static SDL_mutex* const lock = SDL_CreateMutex();
    return lock;
}

struct HandOverHold {
    HandOverHold() { SDL_mutexP(handOverLock()); }
    ~HandOverHold() { SDL_mutexV(handOverLock()); }
    HandOverHold(const HandOverHold&) = delete;
    HandOverHold& operator=(const HandOverHold&) = delete;
};

std::optional<std::vector<HandedTypeIn>> handedOver; // under handOverLock
std::atomic<bool> handOverPending{false};

// The queue's owner takes what another thread handed over.
void takeHandedOver() {
    std::optional<std::vector<HandedTypeIn>> typeIns;
    {
        const HandOverHold hold;
        typeIns.swap(handedOver);
        handOverPending.store(false, std::memory_order_relaxed);
    }
    if (!typeIns) return;
    cancelTypeIn();
    for (const HandedTypeIn& typeIn : *typeIns)
        queueTypeIn(typeIn.text, typeIn.source.c_str());
}

} // namespace

void handOverTypeIns(std::vector<HandedTypeIn> typeIns) {
    const HandOverHold hold;
    handedOver = std::move(typeIns);
    handOverPending.store(true, std::memory_order_release);
    wakeMainLoop();
}

void setTypeInHold(int (*held)()) {
    hold = held;
}

void typeInStep() {
    if (handOverPending.load(std::memory_order_acquire)) takeHandedOver();
    if (awaitingTake) {
        if (keysTaken() == takenBeforePress) return;
        awaitingTake = false;
        if (next == pending.size() && gates.empty()) {
            empty();
            return;
        }
    }
    // A gate at the next key holds it until its text has been displayed.
    while (!gates.empty() && gates.front().position == next) {
        armFrontGateAtOnce();
        if (!watchSeen()) return;
        gates.pop_front();
        frontGateArmed = false;
        disarm();
    }
    if (next == pending.size()) {
        if (!pending.empty()) empty(); // text that translated to nothing
        return;
    }
    if (!keyboardReady() || (hold && hold())) return;
    // Read before the press: the program can only take this key after it has been pressed.
    cutFutureBeforeInput();
    takenBeforePress = keysTaken();
    pressKey(static_cast<Byte>(pending[next++]));
    awaitingTake = true;
    // The last key before a gate: the gate watches what the program displays once it takes it.
    if (!gates.empty() && gates.front().position == next && !frontGateArmed) {
        arm(gates.front().text, true, takenBeforePress);
        frontGateArmed = true;
    }
}

void typeInDisplayed(Byte c) {
    if (!watching.load(std::memory_order_relaxed)) return;
    lockWatch();
    if (watching.load(std::memory_order_relaxed) &&
        !(watch.conditional && keysTaken() == watch.armedAt)) {
        watch.recent += static_cast<char>(c);
        if (watch.recent.size() > watch.text.size())
            watch.recent.erase(0, watch.recent.size() - watch.text.size());
        if (watch.recent == watch.text) {
            watch.seen = true;
            watching.store(false, std::memory_order_relaxed);
        }
    }
    const bool seen = watch.seen;
    unlockWatch();
    if (seen) wakeMainLoop(); // the next key may go
}

int typeInHeldByAfter() {
    return !awaitingTake && !gates.empty() && gates.front().position == next && !watchSeen() ? 1
                                                                                             : 0;
}

void cancelTypeIn() {
    empty();
}

int typeInActive() {
    return awaitingTake || next < pending.size() || !gates.empty() ? 1 : 0;
}

std::size_t typeInDone() {
    return awaitingTake ? next - 1 : next;
}

std::size_t typeInTotal() {
    return pending.size();
}

} // namespace tesk
