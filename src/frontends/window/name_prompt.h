// The file-name question of the window's snapshot and tape keys (F2, F3, F7, F8): the prompt
// line with a file name's length, and "~/" at the start of the answer meaning the home folder.
// The answer is only kept while the prompt is open (the prompt holds the screen lock, and the
// emulation thread may be waiting on it to print); the caller acts on it once the prompt has
// closed.
#pragma once

#include <optional>
#include <string>

namespace tesk {

// The answer, "" for an empty one; nothing after Escape.
std::optional<std::string> askFileName(const char* question);

} // namespace tesk
