#include "shell/typein.h"

#include "machine/pia.h"
#include "messages.h"
#include "prompts/prompt.h"

#include <cstdint>
#include <string>

namespace tesk {
namespace {

// The translated text still to type; next is the index of the next character to press.
std::string pending;
std::size_t next = 0;
// A key pressed and not yet taken: it counts as taken once keysTaken has moved from this value.
bool awaitingTake = false;
std::uint32_t takenBeforePress = 0;

void empty() {
    pending.clear();
    next = 0;
    awaitingTake = false;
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

int queueTypeIn(std::string_view text, const char* source) {
    if (text.size() > typeInLimit) {
        reportLine(std::string("Not typing ") + source + ": more than 1 MiB of text");
        return 0;
    }
    pending += translateForKeyboard(text);
    return 1;
}

void typeInStep() {
    if (awaitingTake) {
        if (keysTaken() == takenBeforePress) return;
        awaitingTake = false;
        if (next == pending.size()) {
            empty();
            return;
        }
    }
    if (next == pending.size()) {
        if (!pending.empty()) empty(); // text that translated to nothing
        return;
    }
    if (!keyboardReady() || promptIsOpen()) return;
    // Read before the press: the program can only take this key after it has been pressed.
    takenBeforePress = keysTaken();
    pressKey(static_cast<Byte>(pending[next++]));
    awaitingTake = true;
}

void cancelTypeIn() {
    empty();
}

int typeInActive() {
    return awaitingTake || next < pending.size() ? 1 : 0;
}

std::size_t typeInDone() {
    return awaitingTake ? next - 1 : next;
}

std::size_t typeInTotal() {
    return pending.size();
}

} // namespace tesk
