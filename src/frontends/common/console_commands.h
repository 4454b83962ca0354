// The debugger's command language, one for every front end that speaks it: the console reads
// it from the terminal that started Tesk (frontends/console), and the debug adapter's evaluate
// requests carry it from the editor's debug console. Each command finishes before the next line
// is read, so a run command (continue, step, next, finish, until) returns when the machine
// stops, and a script can drive it through a pipe line by line.
//
// runConsole reads and carries out lines from any stream until quit or the end of the stream;
// runConsoleLine carries out one line. The answers are the text written; errors are one line
// "error: ...". The commands, with short forms in brackets (help lists them): regs [r], set,
// set var, step [s], next [n], finish [fin], stepi [si], nexti [ni], continue [c], until, pause,
// break [b], tbreak, watch, delete, disable, enable, info break, info locals, info globals,
// catch, mem [x], write, fill, dis [d], stack, where [bt], history, trace, symbols, sym,
// print [p], load, reset, hardreset, snapshot, reverse-step [rs], reverse-next [rn],
// reverse-finish, reverse-continue [rc], help, quit. An empty line repeats a step, next, stepi,
// nexti, reverse-step or reverse-next. A snapshot's file name that starts with "~/" is under $HOME,
// as at the window's prompts.
//
// C programs (debug/source_level.h), once their debug file is loaded: break and tbreak take
// FILE:LINE (a .c line moves to the next with code; code_location.h), stops show the C line
// beside the instruction, where names each frame's C function and line, and step, next and
// finish go by C line while the innermost frame is C code (stepi and nexti always go by
// instruction). info locals, info globals, print and set var NAME = VALUE read and write C
// variables, each a 16-bit number as the debug file carries no C types. symbols FILE prepares
// the source-level view as the command line's --symbols does.
//
// Going back (replay/reverse.h), while a debugger session records: the reverse commands answer
// as the forward ones do. While the machine is back in time, continue, step, next, finish,
// stepi and nexti (and the C line steps) run forward through the replay of the recorded input,
// up to the present, where one line says the machine is live again; until runs only at the
// present. write, fill, set, set var, load, reset and hardreset back in time first cut off the
// recorded future, and say so in one line. A snapshot load and a hard reset start the record
// again.
//
// Commands that change the machine wholesale (reset, hardreset, load, snapshot load) do their
// work with the emulation thread paused, as the window's own keys do. A snapshot load empties
// the history, the call record and the rewind ring; breakpoints stay, and a stopped machine
// stays stopped, at the restored PC.
#pragma once

#include "debug/core.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tesk {

// Reads and carries out lines from in until quit or the end of in; the answers go to out.
void runConsole(std::FILE* in, std::FILE* out);

// Carries out one line, writing its answer to out; false for quit.
bool runConsoleLine(const std::string& line, std::FILE* out);

// How the console tells of a stop that came without a command: what stopped it, and the
// instruction at PC.
void reportStop(const StopEvent& stop, std::FILE* out);

// The serial (StopEvent::serial) of the last stop that an answer or reportStop told of, 0 for
// none: a stop with a later serial has not been told yet.
std::uint64_t lastStopTold();

// The commands' names and short forms, one word each (for an editor's completions).
std::vector<std::string> consoleCommandNames();

} // namespace tesk
