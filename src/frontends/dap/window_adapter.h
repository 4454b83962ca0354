// The debug adapter beside the window: tesk --dap and tesk --dap-port [HOST:]PORT. An editor
// drives the machine through the Debug Adapter Protocol (the protocol session,
// protocol_session.h) over standard input and output, or over TCP, while the window shows it.
//
// prepareWindowDap attaches the debug core before the emulation thread starts, so that its very
// first slice is checked; startWindowDap, once the thread runs, serves the session on a thread of
// its own; a session that ends the program closes the window as Ctrl+Q does. stopWindowDap ends
// that thread.
//
// Depends on the protocol session and the transport; main calls it, the window knows nothing of
// it. The adapter without a window is headless_adapter.h. What it leaves alone: started without
// these options, nothing of it runs.
#pragma once

#include "frontends/dap/transport.h"

#include <optional>
#include <string>

namespace tesk::dap {

void prepareWindowDap();
// The problem's text when the port cannot be opened.
std::optional<std::string> startWindowDap(const Endpoint& endpoint);
void stopWindowDap();
// startWindowDap with its problem on standard error, and stopWindowDap as exit work: what main
// starts beside the window once its emulation thread runs.
void serveWindowDap(const Endpoint& endpoint);

} // namespace tesk::dap
