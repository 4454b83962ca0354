// The prompt line as the window's own keys use it beside the specified dialogues.
//
// askFileName is the file-name question of the snapshot and tape keys (F2, F3, F7, F8): the
// prompt line with a file name's length, and "~/" at the start of the answer meaning the home
// folder. The answer is only kept while the prompt is open (the prompt holds the screen lock,
// and the emulation thread may be waiting on it to print); the caller acts on it once the
// prompt has closed. showPromptFailure tells a failure of those keys where the dialogues' own
// failures go: one line on standard error, the caption, and the prompt line until Return or
// Escape, so that the user's next Return does not go into the running program.
//
// Both forget the keys held down when the prompt opened (key_queue.h): the prompt takes their
// releases, and a key's next press would otherwise count as an auto-repeat.
#pragma once

#include <optional>
#include <string>

namespace tesk {

// The answer, "" for an empty one; nothing after Escape.
std::optional<std::string> askFileName(const char* question);

void showPromptFailure(const std::string& message);

} // namespace tesk
