// C test programs built at test time by the real cl65, for the tests of the debugger's C view:
// a linker config of the tests' own (code from $1000, cc65's zero page at $80 clear of the
// monitor's cells, the C stack from the top of an 8 KiB machine's RAM down) and one build that
// makes prog.bin, prog.dbg and prog.lbl from a source in a folder.
#pragma once

#include "test_files.h"

#include <string>

namespace tesk::test {

extern const char* const cFixtureConfig;

// False when cl65 is not installed (the tests then skip).
bool cl65Available();

// Writes source as prog.c (and the config as prog.cfg) into folder and builds it with -g against
// cc65's none.lib: prog.bin to load at $1000, the debug file prog.dbg and the label file prog.lbl.
CommandResult buildCFixture(const std::string& folder, const std::string& source);

} // namespace tesk::test
