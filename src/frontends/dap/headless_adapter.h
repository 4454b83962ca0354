// The debug adapter without a window: tesk --headless --dap and tesk --headless --dap-port
// [HOST:]PORT. An editor drives the machine through the Debug Adapter Protocol (the protocol
// session, protocol_session.h) over standard input and output, or over TCP.
//
// runHeadlessDap runs the machine on the calling thread: it starts the machine as the headless
// mode does (loads, type-ins, reset), then serves the session, running the processor at full
// speed through the debug core between messages. The display goes to the client as output
// events. It returns the exit status: 0 after a disconnect that ends it, 2 when the connection on
// standard input broke or ended without one, 6 at --timeout, 8 on SIGINT or SIGTERM, 1 when the
// port cannot be opened. With a TCP port the machine runs from the start, for a client to attach
// to; with standard input it waits for the client's launch or attach.
//
// Depends on the protocol session, the transport and frontends/common (the machine start, the
// quit request, the command line's files); main calls it. The window's adapter is
// window_adapter.h. What it leaves alone: started without these options, nothing of it runs.
#pragma once

#include "frontends/common/command_files.h"
#include "frontends/dap/transport.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tesk::dap {

struct HeadlessDapRun {
    Endpoint endpoint;
    std::vector<LoadRequest> loads;
    std::vector<TypeInText> typeIns;
    std::optional<std::uint64_t> timeoutMs;
};
int runHeadlessDap(const HeadlessDapRun& run);

} // namespace tesk::dap
