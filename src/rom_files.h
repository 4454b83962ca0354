// Where the two ROM images are read from. Tesk has always read rom/monitor.rom and
// rom/charmap.rom under the working directory; this module adds places to look after that one,
// so that an installed program, or one run from its build folder, starts from any folder:
//
//   1. rom/NAME under the working directory, as always: an image of the user's own there wins;
//   2. the installed data folder, found from the running executable (/proc/self/exe) as
//      ../share/tesk/rom/NAME beside its bin folder, so a prefix that was moved still works;
//   3. source-rom/NAME beside the executable: the build links source-rom to the source tree's
//      rom/ next to the program it builds, and an install copies only the program, so the
//      installed one carries no path of the machine it was built on.
//
// Each image is looked up on its own, and only a regular file counts: a directory or a pipe of
// that name is passed over. When the environment variable TESK_ROM_DIR is set, DIR/NAME takes
// the place of 2 and 3; set empty, only the working directory is searched (the test programs do
// this, so that the messages of a missing image can still be seen from the built program).
//
// When no place holds the image the answer is rom/NAME itself: the loader then fails to read
// it and reports it missing with the message it has always printed. Nothing else changes: the
// settings file stays tesk.cfg in the working directory.
#pragma once

#include <string>
#include <string_view>

namespace tesk {

// The path to open for the ROM image NAME (monitor.rom or charmap.rom).
std::string romPath(std::string_view name);

} // namespace tesk
