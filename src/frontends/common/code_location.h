// Where the text a user types for a breakpoint says code is: an address or a name, as
// symbols.h's addressOf reads them ("280", "start", "msg+2"), or FILE:LINE of a source file
// named by the loaded debug files ("prog.c:16", "count.s:5"; the name as assembled or compiled,
// or its last path component). A line of a .c file moves to the first line at or after it that
// has code (source_level.h's resolveCLine) and gives every address its code starts at; a line of
// an assembler file is taken as written. A C function's name ("fact") is its entry, before
// anything else the text could be. Text that is a loaded name exactly is that name, even
// when it has a colon.
#pragma once

#include "debug/symbols.h"
#include "types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

struct CodeLocation {
    std::vector<Address> addresses; // lowest first, at least one
    std::optional<SourceLine> line; // for FILE:LINE, the line the addresses belong to
};

// On failure the reason, as the text of an "error: ..." line: "unknown name 'foo'",
// "prog.c:40: no code at or after this line", "count.s:2: no code on this line",
// "no source file 'x.s' in the loaded debug files".
std::optional<CodeLocation> codeLocationOf(std::string_view text, std::string* problem = nullptr);

} // namespace tesk
