// The debugger console: tesk --debug's command line on the terminal that started Tesk, one
// front end over the debug core (core.h). Each command finishes before the next line is read,
// so a run command (continue, step, next, finish, until) returns when the machine stops, and a
// script can drive it through a pipe line by line.
//
// startConsole runs it on a thread of its own over standard input and output: with line editing
// and history from libedit when standard input is a terminal, as plain lines otherwise (no
// prompt is printed then, so that the output holds the answers alone). Ctrl+C (SIGINT) stops a
// running machine instead of ending Tesk. The console ends at "quit" or at the end of its input,
// and consoleQuitRequested then tells the window's main loop to end the program.
//
// runConsole is the same loop over any two streams, on the calling thread; runConsoleLine
// carries out one line. The answers are the text written; errors are one line "error: ...".
// The commands, with short forms in brackets (help lists them): regs [r], set, step [s],
// next [n], finish [fin], continue [c], until, pause, break [b], tbreak, watch, delete, disable,
// enable, info break, catch, mem [x], write, fill, dis [d], stack, where [bt], history, trace,
// symbols, sym, load, reset, hardreset, snapshot, help, quit. An empty line repeats a step or
// next. A snapshot's file name that starts with "~/" is under $HOME, as at the window's prompts.
//
// Commands that change the machine wholesale (reset, hardreset, load, snapshot load) do their
// work with the emulation thread paused, as the window's own keys do. A snapshot load empties
// the history, the call record and the rewind ring; breakpoints stay, and a stopped machine
// stays stopped, at the restored PC.
#pragma once

#include <cstdio>
#include <string>

namespace tesk {

// The console over standard input and output on a thread of its own (the window's --debug).
// stopExpected: the machine is to stop soon (--break-at-start, --break), so the console waits
// for that stop and tells of it before it reads a line.
void startConsole(bool stopExpected = false);
// True once the console has read "quit" or the end of its input.
bool consoleQuitRequested();

// Reads and carries out lines from in until quit or the end of in; the answers go to out.
void runConsole(std::FILE* in, std::FILE* out);

// Carries out one line, writing its answer to out; false for quit.
bool runConsoleLine(const std::string& line, std::FILE* out);

} // namespace tesk
