// The debug adapter on arbitrary bytes from a client: the framing cuts them into messages, and
// the session answers each as it would over a real connection, with the machine run a little
// after every one. Nothing may crash, hang or leak; every message the session sends back must be
// a response or an event with its seq in order, and every response must name the request it
// answers.
#include "fuzz_files.h"

#include "cpu/cpu.h"
#include "debug/core.h"
#include "frontends/dap/framing.h"
#include "frontends/dap/protocol.h"
#include "frontends/dap/protocol_session.h"
#include "frontends/dap/transport.h"
#include "machine/memory.h"
#include "screen/terminal.h"

#include <cstddef>
#include <cstdint>

namespace {

std::int64_t lastSeq = 0;

void check(const tesk::dap::Json& message) {
    const auto seq = message.find("seq");
    if (seq == message.end() || !seq->is_number_integer() ||
        seq->get<std::int64_t>() != lastSeq + 1)
        tesk::fuzz::fail("a message out of sequence");
    lastSeq = seq->get<std::int64_t>();
    const std::string type = message.value("type", "");
    if (type == "response") {
        if (!message.contains("request_seq") || !message.contains("command") ||
            !message.contains("success"))
            tesk::fuzz::fail("a response that does not say what it answers");
    } else if (type != "event" || !message.contains("event")) {
        tesk::fuzz::fail("a message that is neither response nor event");
    }
    (void)tesk::dap::serialize(message); // and it can be written
}

void startSession() {
    tesk::resetDebugger();
    tesk::dap::SessionConfig config;
    config.holdUntilConfigured = false;
    config.singleSession = true;
    config.consoleCommands = false;
    tesk::dap::beginSession(config);
    tesk::dap::handleIncoming({tesk::dap::IncomingKind::connected, {}, 1});
    lastSeq = 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tesk::fuzz::enterScratchDirectory();
    tesk::setTerminalSpeed(0);
    tesk::resetTerminal();
    tesk::dap::setSink(check);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tesk;
    clearMemory();
    cpuReset();
    startSession();
    dap::FrameBuffer buffer;
    buffer.bytes.assign(reinterpret_cast<const char*>(data), size);
    for (;;) {
        dap::Frame frame = dap::takeFrame(buffer);
        if (frame.status != dap::FrameStatus::message) break;
        dap::handleMessageBody(frame.text);
        if (dap::sessionOver()) break;
        if (dap::machineRuns()) dap::runMachine(5000);
    }
    dap::endSession();
    resetDebugger();
    return 0;
}
