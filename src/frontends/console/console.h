// The debugger console: tesk --debug's command line on the terminal that started Tesk, one
// front end over the debug core. It speaks the command language of
// frontends/common/console_commands.h; this module is its terminal side.
//
// startConsole runs it on a thread of its own over standard input and output: with line editing
// and history from libedit when standard input is a terminal, as plain lines otherwise (no
// prompt is printed then, so that the output holds the answers alone). Ctrl+C (SIGINT) stops a
// running machine instead of ending Tesk. A stop that no command's answer tells of (Ctrl+C, F12
// in the window, a breakpoint while the console waits for a line) is told at once, above the
// line being edited at a terminal. The console ends at "quit" or at the end of its input,
// and then asks the program to end (frontends/common/quit.h), which the window's main loop sees.
//
// What it leaves alone: without --debug, --break or --break-at-start nothing here runs.
#pragma once

namespace tesk {

// stopExpected: the machine is to stop soon (--break-at-start, --break), so the console waits
// for that stop and tells of it before it reads a line. Call it once the emulation thread runs.
void startConsole(bool stopExpected = false);

} // namespace tesk
