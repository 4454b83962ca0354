// Typing text into the emulated keyboard for the operator: the files named with --type, the
// clipboard pasted with Shift+Insert or the middle button.
//
// The keyboard register holds one key and typed keys are not queued, so text is handed over one
// character at a time: queueTypeIn translates it for the keyboard and queues it behind anything
// still being typed; typeInStep, called from the loop that drives the machine (the window's event
// loop, or the headless runner between instructions), presses the next key once the running
// program has taken the previous one (a read of KBDCR that found a key waiting, counted by the
// PIA's keysTaken) and only while KBDCR is configured and no prompt is open. A program that never
// configures its keyboard, or never takes a key, leaves the text waiting. Nothing is lost and
// nothing is typed twice.
//
// Translation (translateForKeyboard): LF, CR LF and CR each become one carriage return; lower-case
// letters fold to upper case; Tab becomes a space; every other character outside 0x20-0x5F is
// dropped, a multi-byte UTF-8 sequence as a whole.
//
// A text may wait for an after text (--after): its first key is held until the program has
// displayed that text since the text before it was typed (its last key taken), or since it was
// queued when nothing was being typed. The after text is compared as the display shows it:
// lower case folded to upper case, a newline character as a carriage return. typeInDisplayed
// gets every character the program displays, on whatever thread displays it.
//
// What it leaves alone: keys the operator types go to the keyboard as before. The caller decides
// what cancels a type-in (cancelTypeIn) and shows its progress (typeInDone, typeInTotal). Main
// thread, or the one thread that drives the machine, only.
#pragma once

#include "types.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

// Text longer than this is refused whole.
inline constexpr std::size_t typeInLimit = std::size_t{1024} * 1024;

// The characters the keyboard gets for text: only 0x0D and 0x20-0x5F, at most one per byte.
std::string translateForKeyboard(std::string_view text);

// Queues text behind what is still being typed, held until after has been displayed when after
// is not empty. Text over typeInLimit bytes is refused: one line on standard error naming
// source, nothing of it typed, and 0 returned; otherwise 1.
int queueTypeIn(std::string_view text, const char* source, std::string_view after = {});

// A character the program has displayed (bit 7 clear), for the after texts. Any thread.
void typeInDisplayed(Byte c);

// 1 while the next key waits for its after text to be displayed and nothing else is pending.
int typeInHeldByAfter();

// Presses the next key when the program has taken the last one and KBDCR is configured.
void typeInStep();
// What else holds the queue back while it returns non-zero: the window's prompt (it sets
// promptIsOpen), so that typed text never goes into the prompt's answer. Nothing by default.
void setTypeInHold(int (*held)());

// Drops everything not yet typed.
void cancelTypeIn();

// From any thread (a debug adapter's launch in the window): texts that replace whatever is being
// typed, as cancelTypeIn then queueTypeIn for each would, carried out by the next typeInStep on
// the thread that owns the queue. A later hand-over before that step replaces an earlier one.
struct HandedTypeIn {
    std::string text;
    std::string source;
};
void handOverTypeIns(std::vector<HandedTypeIn> typeIns);

// 1 while characters remain to be typed (held by an after text or not) or the last one pressed
// has not been taken yet.
int typeInActive();

// Characters typed so far and in all, since the queue was last empty (for a progress display).
std::size_t typeInDone();
std::size_t typeInTotal();

} // namespace tesk
