// Whole debug sessions against the real tesk --headless --dap over a pair of pipes, on our own
// program: breakpoints of every kind, steps by line and by instruction, the registers and memory
// as the program left them and as the client changes them, disassembly against the debugger's
// own disassembler, data breakpoints, pause and continue, and the end of a session.
#include "dap_program.h"

#include "debug/disassembler.h"
#include "debug/symbols.h"
#include "machine/memory.h"
#include "start_up_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>

namespace tesk::test {
namespace {

std::string reference(Address address) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(address));
    return text;
}

// The cycle count of the console's regs line.
std::uint64_t cyclesOf(const std::string& regs) {
    const std::size_t at = regs.find("cycles=");
    EXPECT_NE(at, std::string::npos) << regs;
    return at == std::string::npos ? 0 : std::stoull(regs.substr(at + 7));
}

// The byte at a memory reference, or at a name the client evaluates.
std::uint8_t byteAt(DapClient& client, const std::string& where) {
    std::string memory = where;
    if (!where.starts_with("0x"))
        memory =
            client.request("evaluate", {{"expression", where}, {"context", "watch"}})["body"].value(
                "memoryReference", "");
    const Json read = client.request("readMemory", {{"memoryReference", memory}, {"count", 1}});
    const std::vector<std::uint8_t> bytes = fromBase64(read["body"].value("data", ""));
    EXPECT_EQ(bytes.size(), 1u) << read.dump();
    return bytes.empty() ? 0 : bytes[0];
}

using DapSession = DapProgramTest;

TEST_F(DapSession, InitializeAnswersWithTheCapabilitiesItHonours) {
    startSession(programLaunch(dir, true));
    const Json& body = capabilities["body"];
    for (const char* flag :
         {"supportsConfigurationDoneRequest", "supportsFunctionBreakpoints",
          "supportsConditionalBreakpoints", "supportsHitConditionalBreakpoints",
          "supportsSetVariable", "supportsReadMemoryRequest", "supportsWriteMemoryRequest",
          "supportsDisassembleRequest", "supportsSteppingGranularity",
          "supportsInstructionBreakpoints", "supportsDataBreakpoints", "supportsRestartRequest",
          "supportsTerminateRequest", "supportsEvaluateForHovers"})
        EXPECT_TRUE(body.value(flag, false)) << flag;
    std::vector<std::string> filters;
    for (const Json& filter : body["exceptionBreakpointFilters"])
        filters.push_back(filter.value("filter", ""));
    EXPECT_EQ(filters, (std::vector<std::string>{"brk", "halt"}));
    EXPECT_EQ(stopped().value("reason", ""), "entry");
    const Json threads = client.request("threads");
    EXPECT_EQ(threads["body"]["threads"], Json::parse(R"([{"id":1,"name":"6502"}])"));
}

TEST_F(DapSession, ASourceBreakpointIsHitAndTheStackTraceNamesItsFileAndLine) {
    Json answered;
    startSession(programLaunch(dir, false), [&] {
        answered = setSourceBreakpoints({lineCallA, lineBlank, 40});
    });
    ASSERT_EQ(answered.size(), 3u) << answered.dump();
    EXPECT_TRUE(answered[0].value("verified", false));
    EXPECT_EQ(answered[0].value("line", 0), lineCallA);
    // A line without code moves to the next one that has code; past the end there is none.
    EXPECT_TRUE(answered[1].value("verified", false));
    EXPECT_EQ(answered[1].value("line", 0), linePrint);
    EXPECT_FALSE(answered[2].value("verified", true));
    EXPECT_FALSE(answered[2].value("message", "").empty());

    const Json stop = stopped();
    EXPECT_EQ(stop.value("reason", ""), "breakpoint");
    EXPECT_EQ(stop["hitBreakpointIds"], Json::array({answered[0]["id"]}));
    const Json frame = topFrame();
    EXPECT_EQ(frame["source"].value("path", ""), sourcePath());
    EXPECT_EQ(frame["source"].value("name", ""), "prog.s");
    EXPECT_EQ(frame.value("line", 0), lineCallA);
    EXPECT_EQ(frame.value("instructionPointerReference", ""), answered[0]["instructionReference"]);

    // On to the moved breakpoint, inside the routine, called from line 9.
    client.request("continue", {{"threadId", 1}});
    EXPECT_EQ(stopped()["hitBreakpointIds"], Json::array({answered[1]["id"]}));
    const Json trace = client.request("stackTrace", {{"threadId", 1}});
    const Json& frames = trace["body"]["stackFrames"];
    ASSERT_EQ(frames.size(), 2u) << trace.dump();
    EXPECT_EQ(frames[0].value("line", 0), linePrint);
    EXPECT_EQ(frames[0].value("name", ""), "print");
    EXPECT_EQ(frames[1].value("line", 0), lineCallA);
}

TEST_F(DapSession, NextStepInAndStepOutFollowTheSourceLines) {
    startSession(programLaunch(dir, false), [&] { setSourceBreakpoints({lineCallA}); });
    stopped();
    // next runs the whole call on line 9, which prints A, and stops on line 10.
    const int next = client.send("next", {{"threadId", 1}});
    client.response(next);
    EXPECT_EQ(stopped().value("reason", ""), "step");
    EXPECT_LT(client.indexOfResponse(next),
              client.indexOfEvent("stopped", client.indexOfResponse(next)));
    EXPECT_EQ(topFrame().value("line", 0), lineAfterCall);
    client.request("next", {{"threadId", 1}});
    stopped();
    EXPECT_EQ(topFrame().value("line", 0), lineCallB);
    // stepIn enters the routine; stepOut comes back to the caller, past its call.
    client.request("stepIn", {{"threadId", 1}});
    EXPECT_EQ(stopped().value("reason", ""), "step");
    EXPECT_EQ(topFrame().value("line", 0), linePrint);
    // A stepIn on a line whose call goes into code without lines (the monitor) comes back out.
    client.request("stepIn", {{"threadId", 1}});
    stopped();
    EXPECT_EQ(topFrame().value("line", 0), linePrint + 1);
    client.request("stepIn", {{"threadId", 1}, {"granularity", "instruction"}});
    stopped();
    EXPECT_EQ(topFrame().value("line", 0), lineCallB + 1);
    waitForOutput("AB");

    // By instruction, a stepIn into the monitor's ECHO lands where no source line is.
    client.request("next", {{"threadId", 1}});
    stopped();
    client.request("stepIn", {{"threadId", 1}});
    stopped();
    EXPECT_EQ(topFrame().value("line", 0), linePrint);
    client.request("stepIn", {{"threadId", 1}, {"granularity", "instruction"}});
    stopped();
    const Json inMonitor = topFrame();
    EXPECT_FALSE(inMonitor.contains("source")) << inMonitor.dump();
    EXPECT_EQ(inMonitor.value("instructionPointerReference", ""), "0xFFEF");
    client.request("stepOut", {{"threadId", 1}});
    stopped();
    EXPECT_EQ(topFrame().value("line", 0), linePrint + 1);
}

TEST_F(DapSession, VariablesShowTheRegistersAndSetVariableChangesWhatIsPrinted) {
    startSession(programLaunch(dir, false), [&] { setSourceBreakpoints({lineCallA}); });
    stopped();
    const int registers = scopeReference(client, "Registers");
    auto values = variablesByName(client, registers);
    EXPECT_EQ(values["A"], "$C1");
    EXPECT_EQ(values["X"], "$05");
    EXPECT_EQ(values["Y"], "$07");
    // As LDY #$07 left them.
    EXPECT_EQ(values["N"], "0");
    EXPECT_EQ(values["Z"], "0");
    // 'H' in the display's code, with bit 7 set as ECHO takes it.
    const Json set = client.request(
        "setVariable", {{"variablesReference", registers}, {"name", "A"}, {"value", "$C8"}});
    ASSERT_TRUE(set.value("success", false)) << set.dump();
    EXPECT_EQ(set["body"].value("value", ""), "$C8");
    EXPECT_EQ(variablesByName(client, registers)["A"], "$C8");
    // The zero page and the stack scopes hold memory; the stack holds the monitor's own.
    const int zeroPage = scopeReference(client, "Zero page");
    EXPECT_EQ(variablesByName(client, zeroPage).size(), 256u);
    client.request("continue", {{"threadId", 1}});
    waitForOutput("\n");
    EXPECT_EQ(client.output(), "HB\n");
}

TEST_F(DapSession, ReadMemoryGivesWhatTheProgramStoredAndWriteMemoryChangesIt) {
    startSession(programLaunch(dir, false), [&] { setSourceBreakpoints({lineLoadX}); });
    stopped();
    const Json result =
        client.request("evaluate", {{"expression", "result"}, {"context", "watch"}});
    const std::string reference = result["body"].value("memoryReference", "");
    ASSERT_FALSE(reference.empty()) << result.dump();
    const Json read = client.request("readMemory", {{"memoryReference", reference}, {"count", 1}});
    EXPECT_EQ(read["body"].value("address", ""), reference);
    EXPECT_EQ(fromBase64(read["body"].value("data", "")), (std::vector<std::uint8_t>{0xC1}));
    const Json byte =
        client.request("evaluate", {{"expression", "[result]"}, {"context", "hover"}});
    EXPECT_EQ(byte["body"].value("result", ""), "$C1");

    // Reading from 2 bytes below the top of memory: 2 bytes and 2 unreadable.
    const Json top = client.request("readMemory", {{"memoryReference", "0xFFFE"}, {"count", 4}});
    EXPECT_EQ(fromBase64(top["body"].value("data", "")).size(), 2u);
    EXPECT_EQ(top["body"].value("unreadableBytes", 0), 2);

    // 0x42 written over the stored byte; the RTS before it stays.
    const Json write =
        client.request("writeMemory", {{"memoryReference", reference}, {"data", "Qg=="}});
    EXPECT_TRUE(write.value("success", false)) << write.dump();
    EXPECT_EQ(write["body"].value("bytesWritten", 0), 1);
    const Json again = client.request(
        "readMemory", {{"memoryReference", reference}, {"offset", -1}, {"count", 2}});
    EXPECT_EQ(fromBase64(again["body"].value("data", "")), (std::vector<std::uint8_t>{0x60, 0x42}));
    const Json bad = client.request("readMemory", {{"memoryReference", "nowhere"}, {"count", 1}});
    EXPECT_FALSE(bad.value("success", true));
}

TEST_F(DapSession, DisassemblyAgreesWithTheDebuggersDisassembler) {
    restoreStartUpState();
    // The same bytes and names in this process, for the console's disassembler.
    const std::string image = readFile(dir.file("prog.bin"));
    for (std::size_t i = 0; i < image.size(); ++i)
        pokeMemory(static_cast<Address>(0x300 + i), static_cast<Byte>(image[i]));
    clearSymbols();
    ASSERT_FALSE(loadSymbolFile(dir.file("prog.dbg")));

    startSession(programLaunch(dir, true));
    stopped();
    const Json response = client.request(
        "disassemble",
        {{"memoryReference", "0x0300"}, {"instructionCount", 12}, {"resolveSymbols", true}});
    const Json& instructions = response["body"]["instructions"];
    ASSERT_EQ(instructions.size(), 12u) << response.dump();
    const std::vector<DisassembledLine> expected = disassembleFrom(0x300, 12);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(instructions[i].value("address", ""), reference(expected[i].address));
        EXPECT_EQ(instructions[i].value("instruction", ""), expected[i].text) << i;
        EXPECT_EQ(instructions[i].value("symbol", ""), expected[i].label) << i;
    }
    EXPECT_EQ(instructions[0].value("line", 0), lineStart);
    EXPECT_EQ(instructions[0]["location"].value("path", ""), sourcePath());

    // The console's own dis command, through the debug console, shows the same instructions.
    const Json dis = client.request("evaluate", {{"expression", "dis 300 4"}, {"context", "repl"}});
    const std::string listing = dis["body"].value("result", "");
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NE(listing.find(formatLine(expected[i])), std::string::npos) << listing;

    // Backwards from the routine: the three instructions before it, then the routine itself.
    const Address print = *findSymbol("print");
    const Json back = client.request("disassemble", {{"memoryReference", reference(print)},
                                                     {"instructionOffset", -3},
                                                     {"instructionCount", 5}});
    const Json& around = back["body"]["instructions"];
    ASSERT_EQ(around.size(), 5u) << back.dump();
    const std::vector<std::string> texts = {"LDA #$8D", "JSR print", "JMP idle", "JSR ECHO", "RTS"};
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(around[i].value("instruction", ""), texts[i]) << back.dump();
}

TEST_F(DapSession, ADataBreakpointStopsOnTheStore) {
    Json answered;
    startSession(programLaunch(dir, false), [&] {
        const Json info = client.request("dataBreakpointInfo", {{"name", "result"}});
        const std::string dataId = info["body"].value("dataId", "");
        ASSERT_FALSE(dataId.empty()) << info.dump();
        const Json set = client.request(
            "setDataBreakpoints",
            {{"breakpoints", Json::array({{{"dataId", dataId}, {"accessType", "write"}}})}});
        answered = set["body"]["breakpoints"];
    });
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_TRUE(answered[0].value("verified", false)) << answered.dump();
    const Json stop = stopped();
    EXPECT_EQ(stop.value("reason", ""), "data breakpoint");
    EXPECT_EQ(stop["hitBreakpointIds"], Json::array({answered[0]["id"]}));
    // The machine stands after the store, on the next line.
    EXPECT_EQ(topFrame().value("line", 0), lineLoadX);
}

TEST_F(DapSession, ADataBreakpointWhoseConditionFailsLetsTheProgramRunOn) {
    Json answered;
    startSession(programLaunch(dir, false), [&] {
        const Json set = client.request(
            "setDataBreakpoints",
            {{"breakpoints",
              Json::array(
                  {{{"dataId", "0x031D:1"}, {"accessType", "write"}, {"condition", "A == 00"}}})}});
        answered = set["body"]["breakpoints"];
        setSourceBreakpoints({lineIdle});
    });
    EXPECT_TRUE(answered[0].value("verified", false)) << answered.dump();
    EXPECT_EQ(stopped().value("reason", ""), "breakpoint");
    EXPECT_EQ(topFrame().value("line", 0), lineIdle);
}

TEST_F(DapSession, TheExceptionFiltersStopBeforeABrkAndAHaltingOpcode) {
    startSession(programLaunch(dir, false), [&] {
        const Json filters =
            client.request("setExceptionBreakpoints", {{"filters", {"brk", "halt"}}});
        EXPECT_TRUE(filters.value("success", false)) << filters.dump();
        setSourceBreakpoints({lineCallA});
    });
    stopped();
    // A BRK where the idle loop was, and a halting opcode (02) behind it.
    client.request("writeMemory", {{"memoryReference", "0x0316"}, {"data", "AAI="}});
    client.request("continue", {{"threadId", 1}});
    Json stop = stopped();
    EXPECT_EQ(stop.value("reason", ""), "exception");
    EXPECT_EQ(stop.value("text", ""), "BRK");
    EXPECT_EQ(topFrame().value("instructionPointerReference", ""), "0x0316");
    client.request("writeMemory", {{"memoryReference", "0x0316"}, {"data", "Ag=="}});
    client.request("continue", {{"threadId", 1}});
    stop = stopped();
    EXPECT_EQ(stop.value("reason", ""), "exception");
    EXPECT_EQ(stop.value("text", ""), "halting opcode") << stop.dump();
}

TEST_F(DapSession, FunctionAndInstructionBreakpointsWithConditionsAndHitCounts) {
    Json functions;
    Json instructions;
    startSession(programLaunch(dir, false), [&] {
        // The routine's second call only: A is $C2 there.
        functions = client.request(
            "setFunctionBreakpoints",
            {{"breakpoints", Json::array({{{"name", "print"},
                                           {"condition", "A == C2"}}})}})["body"]["breakpoints"];
        // Its third arrival at the RTS: the carriage return's call.
        instructions = client.request(
            "setInstructionBreakpoints",
            {{"breakpoints", Json::array({{{"instructionReference", "0x0300"},
                                           {"offset", 0x1C},
                                           {"hitCondition", "3"}}})}})["body"]["breakpoints"];
    });
    ASSERT_TRUE(functions[0].value("verified", false)) << functions.dump();
    ASSERT_TRUE(instructions[0].value("verified", false)) << instructions.dump();
    Json stop = stopped();
    EXPECT_EQ(stop.value("reason", ""), "function breakpoint");
    EXPECT_EQ(variablesByName(client, scopeReference(client, "Registers"))["A"], "$C2");
    client.request("continue", {{"threadId", 1}});
    stop = stopped();
    EXPECT_EQ(stop.value("reason", ""), "instruction breakpoint") << stop.dump();
    EXPECT_EQ(variablesByName(client, scopeReference(client, "Registers"))["A"], "$8D");

    const Json unknown = client.request("setFunctionBreakpoints",
                                        {{"breakpoints", Json::array({{{"name", "nowhere"}}})}});
    EXPECT_FALSE(unknown["body"]["breakpoints"][0].value("verified", true));
}

TEST_F(DapSession, PauseAndContinue) {
    startSession(programLaunch(dir, false));
    waitForOutput("\n");
    const int pause = client.send("pause", {{"threadId", 1}});
    client.response(pause);
    const Json stop = stopped();
    EXPECT_EQ(stop.value("reason", ""), "pause");
    EXPECT_LT(client.indexOfResponse(pause), client.indexOfEvent("stopped"));
    EXPECT_EQ(topFrame().value("line", 0), lineIdle);
    const Json resumed = client.request("continue", {{"threadId", 1}});
    EXPECT_TRUE(resumed.value("success", false));
    // While it runs the registers cannot be read; a second pause stops it again.
    const Json running = client.request("variables", {{"variablesReference", 1}});
    EXPECT_FALSE(running.value("success", true));
    client.request("pause", {{"threadId", 1}});
    EXPECT_EQ(stopped().value("reason", ""), "pause");
    EXPECT_EQ(topFrame().value("line", 0), lineIdle);
}

TEST_F(DapSession, TheDebugConsoleTakesTheConsolesCommands) {
    startSession(programLaunch(dir, true));
    stopped();
    const Json regs = client.request("evaluate", {{"expression", "regs"}, {"context", "repl"}});
    EXPECT_NE(regs["body"].value("result", "").find("PC=0300"), std::string::npos) << regs.dump();
    // A run command answers at once; the machine tells of its stop as of a step.
    const int step = client.send("evaluate", {{"expression", "step 2"}, {"context", "repl"}});
    EXPECT_TRUE(client.response(step).value("success", false));
    client.event("continued");
    EXPECT_EQ(stopped().value("reason", ""), "step");
    EXPECT_EQ(topFrame().value("line", 0), lineLoadX);
    const Json bad =
        client.request("evaluate", {{"expression", "frobnicate"}, {"context", "repl"}});
    EXPECT_NE(bad["body"].value("result", "").find("error:"), std::string::npos) << bad.dump();
    // Outside the console an unknown name is an error.
    const Json watch =
        client.request("evaluate", {{"expression", "frobnicate"}, {"context", "watch"}});
    EXPECT_FALSE(watch.value("success", true));
}

TEST_F(DapSession, UnknownRequestsAreAnsweredWithAnErrorThatNamesThem) {
    startSession(programLaunch(dir, true));
    const Json response = client.request("frobnicate", {{"threadId", 1}});
    EXPECT_FALSE(response.value("success", true));
    EXPECT_NE(response.value("message", "").find("frobnicate"), std::string::npos)
        << response.dump();
    // Arguments of the wrong type fail their request alone (asked while stopped, where a stack
    // trace is answered).
    stopped();
    const Json typed = client.request("stackTrace", {{"threadId", 1}, {"levels", "all"}});
    EXPECT_FALSE(typed.value("success", true));
    EXPECT_NE(typed.value("message", "").find("bad arguments"), std::string::npos) << typed.dump();
    // A source of the program's name that is a device which never ends is not read to its end.
    std::filesystem::create_directory(dir.file("elsewhere"));
    makeNotRegular(dir.file("elsewhere/prog.s"), NotRegular::endlessDevice);
    const Json lines =
        client.request("setBreakpoints", {{"source", {{"path", dir.file("elsewhere/prog.s")}}},
                                          {"breakpoints", {{{"line", 3}}}}});
    EXPECT_EQ(lines["body"]["breakpoints"][0].value("line", 0), lineStart) << lines.dump();
    // The session goes on.
    EXPECT_TRUE(client.request("threads").value("success", false));
}

TEST_F(DapSession, DisconnectEndsTheProcessWithStatusZero) {
    startSession(programLaunch(dir, false));
    const Json response = client.request("disconnect", {{"terminateDebuggee", true}});
    EXPECT_TRUE(response.value("success", false));
    EXPECT_EQ(client.waitForExit(), 0) << client.standardError();
}

TEST_F(DapSession, AClientThatVanishesMidSessionDoesNotHoldTeskUp) {
    startSession(programLaunch(dir, false));
    client.close();
    const auto status = client.waitForExit();
    ASSERT_TRUE(status.has_value()) << "tesk still runs after its client went away";
    EXPECT_EQ(*status, 2);
    EXPECT_NE(client.standardError().find("debug client"), std::string::npos)
        << client.standardError();
}

TEST_F(DapSession, ATextImageWithoutSymbolsStepsByInstruction) {
    // The program as a hex dump of our own, eight bytes a line.
    const std::string image = readFile(dir.file("prog.bin"));
    std::string dump;
    for (std::size_t i = 0; i < image.size(); ++i) {
        char text[16];
        if (i % 8 == 0) {
            std::snprintf(text, sizeof text, "%s%04X:", i ? "\n" : "",
                          static_cast<unsigned>(0x300 + i));
            dump += text;
        }
        std::snprintf(text, sizeof text, " %02X",
                      static_cast<unsigned>(static_cast<std::uint8_t>(image[i])));
        dump += text;
    }
    writeFile(dir.file("prog.txt"), dump + "\n");
    startSession({{"program", dir.file("prog.txt")}, {"start", "300"}, {"stopOnEntry", true}});
    EXPECT_EQ(stopped().value("reason", ""), "entry");
    Json frame = topFrame();
    EXPECT_FALSE(frame.contains("source")) << frame.dump();
    EXPECT_EQ(frame.value("line", -1), 0);
    EXPECT_EQ(frame.value("instructionPointerReference", ""), "0x0300");
    // No lines: next goes one instruction, over the call on the fifth.
    for (const char* expected : {"0x0302", "0x0305", "0x0307", "0x0309", "0x030C"}) {
        client.request("next", {{"threadId", 1}});
        EXPECT_EQ(stopped().value("reason", ""), "step");
        EXPECT_EQ(topFrame().value("instructionPointerReference", ""), expected);
    }
    client.request("continue", {{"threadId", 1}});
    waitForOutput("\n");
    EXPECT_EQ(client.output(), "AB\n");
}

TEST_F(DapSession, RestartLoadsTheProgramAgainAndStopsOnEntry) {
    startSession(programLaunch(dir, false), [&] { setSourceBreakpoints({lineCallA}); });
    stopped();
    const Json restart = client.request("restart", {{"arguments", programLaunch(dir, true)}});
    EXPECT_TRUE(restart.value("success", false)) << restart.dump();
    EXPECT_EQ(stopped().value("reason", ""), "entry");
    EXPECT_EQ(topFrame().value("line", 0), lineStart);
    client.request("continue", {{"threadId", 1}});
    EXPECT_EQ(stopped().value("reason", ""), "breakpoint");
}

// The launch point comes back whole: the registers with the very cycle count (a new launch would
// run the monitor again, and the count goes on), memory as loaded, no history and no calls; the
// program then runs to the same breakpoint and on to its end as the first time.
TEST_F(DapSession, RestartPutsTheLaunchPointBackAndRunsToTheSameBreakpoint) {
    Json breakpoints;
    startSession(programLaunch(dir, true),
                 [&] { breakpoints = setSourceBreakpoints({lineCallA}); });
    ASSERT_EQ(breakpoints.size(), 1u);
    const Json hit = Json::array({breakpoints[0]["id"]});
    EXPECT_EQ(stopped().value("reason", ""), "entry");
    const std::string launchPoint = consoleLine(client, "regs");
    EXPECT_EQ(launchPoint.substr(0, 7), "PC=0300") << launchPoint;

    client.request("continue", {{"threadId", 1}});
    Json stop = stopped();
    EXPECT_EQ(stop.value("reason", ""), "breakpoint");
    EXPECT_EQ(stop["hitBreakpointIds"], hit);
    EXPECT_EQ(byteAt(client, "result"), 0xC1);
    EXPECT_TRUE(client.request("writeMemory", {{"memoryReference", "0x0280"}, {"data", "Qg=="}})
                    .value("success", false));

    // The launch's own arguments, with a member of the client's own beside them.
    Json same = programLaunch(dir, true);
    same["__sessionId"] = "a client's own";
    for (int round = 0; round < 2; ++round) { // the second from the entry stop itself
        const int restart = client.send("restart", {{"arguments", same}});
        const Json answer = client.response(restart);
        EXPECT_TRUE(answer.value("success", false)) << answer.dump();
        EXPECT_EQ(stopped().value("reason", ""), "entry");
        EXPECT_LT(client.indexOfResponse(restart),
                  client.indexOfEvent("stopped", client.indexOfResponse(restart)));
        EXPECT_EQ(consoleLine(client, "regs"), launchPoint);
        EXPECT_EQ(byteAt(client, "result"), 0x00);
        EXPECT_EQ(byteAt(client, "0x0280"), 0x00);
        EXPECT_EQ(consoleLine(client, "history"), "no instruction has run yet");
        EXPECT_EQ(consoleLine(client, "where"), "#0  0300  start");
        EXPECT_EQ(topFrame().value("line", 0), lineStart);
    }

    client.request("continue", {{"threadId", 1}});
    stop = stopped();
    EXPECT_EQ(stop.value("reason", ""), "breakpoint");
    EXPECT_EQ(stop["hitBreakpointIds"], hit);
    EXPECT_EQ(topFrame().value("line", 0), lineCallA);
    EXPECT_EQ(byteAt(client, "result"), 0xC1);
    client.request("continue", {{"threadId", 1}});
    waitForOutput("\n");
    EXPECT_EQ(client.output(), "AB\n");
}

// New arguments launch afresh, and so does a program rebuilt since its launch; the fresh launch
// is the point the next restart comes back to.
TEST_F(DapSession, RestartLaunchesAfreshWithNewArgumentsOrARebuiltProgram) {
    startSession(programLaunch(dir, true));
    EXPECT_EQ(stopped().value("reason", ""), "entry");
    const std::uint64_t launched = cyclesOf(consoleLine(client, "regs"));

    Json other = programLaunch(dir, true);
    other["start"] = "300"; // the same place, by address: other arguments all the same
    EXPECT_TRUE(client.request("restart", {{"arguments", other}}).value("success", false));
    EXPECT_EQ(stopped().value("reason", ""), "entry");
    const std::string relaunched = consoleLine(client, "regs");
    EXPECT_EQ(relaunched.substr(0, 7), "PC=0300") << relaunched;
    EXPECT_GT(cyclesOf(relaunched), launched) << "the monitor ran again";

    // LDA #$C1 made LDA #$C3, as a build would write it.
    std::string image = readFile(dir.file("prog.bin"));
    ASSERT_EQ(static_cast<std::uint8_t>(image[1]), 0xC1);
    image[1] = static_cast<char>(0xC3);
    const auto written = std::filesystem::last_write_time(dir.file("prog.bin"));
    writeFile(dir.file("prog.bin"), image);
    std::filesystem::last_write_time(dir.file("prog.bin"), written + std::chrono::seconds(2));
    EXPECT_TRUE(client.request("restart", {{"arguments", other}}).value("success", false));
    EXPECT_EQ(stopped().value("reason", ""), "entry");
    EXPECT_EQ(byteAt(client, "0x0301"), 0xC3);
    const std::uint64_t rebuilt = cyclesOf(consoleLine(client, "regs"));
    EXPECT_GT(rebuilt, cyclesOf(relaunched));

    // Nothing changed since: the launch point of the rebuilt program.
    client.request("next", {{"threadId", 1}});
    stopped();
    EXPECT_TRUE(client.request("restart").value("success", false));
    EXPECT_EQ(stopped().value("reason", ""), "entry");
    EXPECT_EQ(byteAt(client, "0x0301"), 0xC3);
    EXPECT_EQ(cyclesOf(consoleLine(client, "regs")), rebuilt);
}

} // namespace
} // namespace tesk::test
