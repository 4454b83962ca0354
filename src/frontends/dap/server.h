// The debug adapter as a front end: tesk --dap, tesk --dap-port [HOST:]PORT, and the same with
// --headless. An editor drives the machine through the Debug Adapter Protocol (session.h) over
// standard input and output, or over TCP.
//
// runHeadlessDap runs the machine on the calling thread with no window: it starts the machine as
// the headless mode does (loads, type-ins, reset), then serves the session, running the processor
// at full speed through the debug core between messages. The display goes to the client as output
// events. It returns the exit status: 0 after a disconnect that ends it, 2 when the connection on
// standard input broke or ended without one, 6 at --timeout, 8 on SIGINT or SIGTERM, 1 when the
// port cannot be opened. With a TCP port the machine runs from the start, for a client to attach
// to; with standard input it waits for the client's launch or attach.
//
// For the window: prepareWindowDap attaches the debug core before the emulation thread starts,
// so that its very first slice is checked; startWindowDap, once the thread runs, serves the
// session on a thread of its own; a session that ends the program closes the window as Ctrl+Q
// does. stopWindowDap ends that thread.
//
// What it leaves alone: started without these options, nothing of it runs.
#pragma once

#include "frontends/dap/transport.h"
#include "frontends/common/command_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesk::dap {

struct HeadlessDapRun {
    Endpoint endpoint;
    std::vector<LoadRequest> loads;
    std::vector<TypeInText> typeIns;
    std::optional<std::uint64_t> timeoutMs;
};
int runHeadlessDap(const HeadlessDapRun& run);

void prepareWindowDap();
// The problem's text when the port cannot be opened.
std::optional<std::string> startWindowDap(const Endpoint& endpoint);
void stopWindowDap();
// startWindowDap with its problem on standard error, and stopWindowDap as exit work: what main
// starts beside the window once its emulation thread runs.
void serveWindowDap(const Endpoint& endpoint);

} // namespace tesk::dap
