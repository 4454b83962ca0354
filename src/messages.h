// Lines for the operator: what the commands and dialogues have to say.
//
// reportLine is for the lines a command has always printed (an error, a refusal): it writes the
// line to standard error, as it always was, and when the window shows messages it also hands the
// line over to be shown there for reportMs. noteLine is for what only the window shows (a load
// that worked, a toggle's new state), for the time given, and only once showNotesInWindow(true)
// has asked for notes (the window's --notes); otherwise it does nothing.
// Both may be called from any thread. A control character in a line (from a name that came from
// outside) is written and shown as '?'.
//
// The window (showMessagesInWindow(true), once, on the main thread before other threads report)
// takes what was handed over with takeWindowMessages and shows it; the headless mode never turns
// it on, so there nothing is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

inline constexpr std::uint32_t reportMs = 4000; // errors, refusals and results
inline constexpr std::uint32_t toggleMs = 2000; // a toggle's new state

struct WindowMessage {
    std::string text;
    std::uint32_t ms = 0;
};

void reportLine(std::string_view text);
// Several lines at once, handed over together, so the window shows them together.
void reportLines(const std::vector<std::string>& lines);
void noteLine(std::string_view text, std::uint32_t ms);

// Whether lines are kept for the window; off at start-up. Turning it off drops what waits.
void showMessagesInWindow(bool shown);
// Whether noteLine's notes are kept too, while lines are; off at start-up.
void showNotesInWindow(bool shown);

// The lines handed over since the last call, oldest first.
std::vector<WindowMessage> takeWindowMessages();

// Called on the reporting thread once lines have been handed over for the window, so that a main
// loop that sleeps until it has work wakes to show them. Null, the default, calls nothing.
void setHandOverHook(void (*handedOver)());

} // namespace tesk
