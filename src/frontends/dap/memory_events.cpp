// The memory and invalidated events: memory written from outside the program (a load, the
// debugger's writes, the operator's loads in the window) is told to a client that asked for
// them, so that an open memory view and the variables are fetched again. The program's own
// stores are not told; the client reads again at each stop.
#include "frontends/dap/protocol_session_detail.h"
#include "frontends/dap/transport.h"
#include "machine/memory.h"

namespace tesk::dap::detail {

void noticeMemoryWrites() {
    const auto span = takeOutsideWrites();
    if (!span || !session.client || !session.initialized) return;
    if (conventions().supportsMemoryEvent)
        send(event("memory", {{"memoryReference", memoryReference(span->first)},
                              {"offset", 0},
                              {"count", span->last - span->first + 1}}));
    if (conventions().supportsInvalidatedEvent)
        send(event("invalidated", {{"areas", Json::array({"variables"})}}));
}

} // namespace tesk::dap::detail
